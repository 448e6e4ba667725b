import QtQuick

// A text link that acts as a button: the link colour, underlined while the pointer is over it or
// while it has the keyboard focus, which also draws a ring around it. Tab reaches it; Return,
// Enter and Space press it.
Text {
    id: link
    signal clicked()
    property int pixelSize: 13
    // The focus ring's colour.
    property color ringColor: color

    font.pixelSize: pixelSize
    font.underline: mouse.containsMouse || activeFocus
    activeFocusOnTab: true

    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.onPressAction: link.clicked()
    Keys.onReturnPressed: link.clicked()
    Keys.onEnterPressed: link.clicked()
    Keys.onSpacePressed: link.clicked()

    Rectangle {
        visible: link.activeFocus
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
