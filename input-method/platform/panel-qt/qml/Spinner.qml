import QtQuick

// A small indeterminate progress indicator: eight spokes fading around a circle, turning while
// the spinner is visible.
Item {
    id: spinner
    property color color: "gray"
    implicitWidth: 16
    implicitHeight: 16

    Item {
        id: wheel
        anchors.fill: parent

        Repeater {
            model: 8
            Rectangle {
                required property int index
                x: (spinner.width - width) / 2
                y: 0
                width: 2
                height: spinner.height * 0.3
                radius: 1
                color: spinner.color
                opacity: 1 - index / 8
                transform: Rotation {
                    origin.x: 1
                    origin.y: spinner.height / 2
                    angle: -index * 45
                }
            }
        }

        RotationAnimation on rotation {
            running: spinner.visible
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
    }
}
