import QtQuick
import QtQuick.Shapes

// A cross, drawn bold, 11 points square.
Item {
    id: symbol
    property color color: "black"
    implicitWidth: 11
    implicitHeight: 11

    Shape {
        anchors.fill: parent
        antialiasing: true
        ShapePath {
            strokeColor: symbol.color
            strokeWidth: 1.8
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathSvg {
                path: "M 1.5 1.5 L " + (symbol.width - 1.5) + " " + (symbol.height - 1.5) +
                      " M " + (symbol.width - 1.5) + " 1.5 L 1.5 " + (symbol.height - 1.5)
            }
        }
    }
}
