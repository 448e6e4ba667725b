import QtQuick

// A text link that acts as a button.
Text {
    id: link
    signal clicked()
    property int pixelSize: 13
    font.pixelSize: pixelSize
    font.underline: mouse.containsMouse
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: link.clicked()
    }
}
