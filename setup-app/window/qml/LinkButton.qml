import QtQuick

// A text link that acts as a button: the link colour, underlined while the pointer is over it or
// while it has the keyboard focus, which also draws a ring around it. Tab reaches it; Return,
// Enter and Space press it. Focus the window gives it by itself (takeQuietFocus) shows no ring
// until the keyboard moves the focus, as a button's focus does.
Text {
    id: link
    signal clicked()
    property int pixelSize: 13
    // The focus ring's colour.
    property color ringColor: color
    // The focus was given by the window, not moved by the keyboard.
    property bool quietFocus: false
    readonly property bool focusShown: activeFocus && !quietFocus

    function takeQuietFocus() {
        quietFocus = true
        forceActiveFocus(Qt.OtherFocusReason)
    }

    onActiveFocusChanged: if (!activeFocus) quietFocus = false
    font.pixelSize: pixelSize
    font.underline: mouse.containsMouse || focusShown
    activeFocusOnTab: true

    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.onPressAction: link.clicked()
    Keys.onReturnPressed: link.clicked()
    Keys.onEnterPressed: link.clicked()
    Keys.onSpacePressed: link.clicked()

    Rectangle {
        visible: link.focusShown
        anchors.fill: parent
        anchors.margins: -3
        radius: 4
        color: "transparent"
        border.width: 2
        border.color: link.ringColor
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: link.clicked()
    }
}
