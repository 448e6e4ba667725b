import QtQuick
import QtQuick.Shapes

// A filled microphone on a 16 x 16 grid, scaled to the item.
Item {
    id: symbol
    property color color: "white"
    implicitWidth: 16
    implicitHeight: 16

    Shape {
        width: 16
        height: 16
        scale: Math.min(symbol.width, symbol.height) / 16
        transformOrigin: Item.TopLeft
        antialiasing: true

        // The capsule.
        ShapePath {
            strokeColor: "transparent"
            fillColor: symbol.color
            PathSvg {
                path: "M 5.25 3.75 A 2.75 2.75 0 0 1 10.75 3.75 L 10.75 7.75 " +
                      "A 2.75 2.75 0 0 1 5.25 7.75 Z"
            }
        }
        // The holder and the stand.
        ShapePath {
            strokeColor: symbol.color
            strokeWidth: 1.6
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathSvg {
                path: "M 3.25 7.5 A 4.75 4.75 0 0 0 12.75 7.5 M 8 12.25 L 8 14.75 " +
                      "M 5.5 14.75 L 10.5 14.75"
            }
        }
    }
}
