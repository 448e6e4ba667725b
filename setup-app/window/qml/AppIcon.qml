import QtQuick

// The application's icon: a blue keycap carrying the Myanmar letter RA.
Item {
    id: icon
    required property color keycapBlue
    required property string myanmarFont

    Rectangle {
        anchors.fill: parent
        radius: width * 0.22
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.lighter(icon.keycapBlue, 1.35) }
            GradientStop { position: 1.0; color: icon.keycapBlue }
        }
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: parent.width * 0.12
        radius: width * 0.18
        color: "transparent"
        border.color: Qt.rgba(1, 1, 1, 0.45)
        border.width: 2
    }
    Text {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -parent.height * 0.03
        text: "ရ"
        color: "white"
        font.family: icon.myanmarFont
        font.pixelSize: parent.height * 0.5
        font.bold: true
    }
}
