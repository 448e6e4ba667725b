import QtQuick

// The microphone badge: the level halo (34 points when silent, 48 at full level), the accent
// disc and a white microphone.
Item {
    id: badge
    required property real level
    required property color accent
    readonly property real haloDiameter: 34 + 14 * level

    implicitWidth: 48
    implicitHeight: 48

    Rectangle {
        objectName: "halo"
        anchors.centerIn: parent
        width: badge.haloDiameter
        height: width
        radius: width / 2
        color: Qt.rgba(badge.accent.r, badge.accent.g, badge.accent.b, 0.18)

        Behavior on width {
            NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
        }
    }

    Rectangle {
        objectName: "disc"
        anchors.centerIn: parent
        width: 30
        height: 30
        radius: 15
        color: badge.accent
    }

    MicSymbol {
        anchors.centerIn: parent
        width: 15
        height: 15
        color: "white"
    }
}
