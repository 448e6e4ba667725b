import QtQuick
import QtQuick.Shapes

// The window's symbols, drawn on a 16 x 16 grid and scaled to the item: "globe", "keyboard",
// "mic.fill" and "checkmark.circle.fill".
Item {
    id: symbol
    property string name
    property color color: "black"
    implicitWidth: 16
    implicitHeight: 16

    Shape {
        width: 16
        height: 16
        scale: Math.min(symbol.width, symbol.height) / 16
        transformOrigin: Item.TopLeft
        antialiasing: true

        // Outlines.
        ShapePath {
            strokeColor: symbol.color
            strokeWidth: 1.3
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg {
                path: {
                    switch (symbol.name) {
                    case "globe":
                        return "M 1 8 A 7 7 0 1 1 15 8 A 7 7 0 1 1 1 8 Z " +
                               "M 8 1 A 3 7 0 1 1 8 15 A 3 7 0 1 1 8 1 Z " +
                               "M 1 8 L 15 8 M 2.3 4.6 L 13.7 4.6 M 2.3 11.4 L 13.7 11.4"
                    case "keyboard":
                        return "M 2.5 3.5 L 13.5 3.5 A 1.5 1.5 0 0 1 15 5 L 15 11 " +
                               "A 1.5 1.5 0 0 1 13.5 12.5 L 2.5 12.5 A 1.5 1.5 0 0 1 1 11 " +
                               "L 1 5 A 1.5 1.5 0 0 1 2.5 3.5 Z"
                    case "mic.fill":
                        return "M 3.5 7.5 A 4.5 4.5 0 0 0 12.5 7.5 M 8 12 L 8 14.5 M 5.5 14.5 L 10.5 14.5"
                    default:
                        return ""
                    }
                }
            }
        }

        // Filled parts.
        ShapePath {
            strokeColor: "transparent"
            fillColor: symbol.color
            PathSvg {
                path: {
                    switch (symbol.name) {
                    case "keyboard":
                        return "M 3 5.5 h 1.6 v 1.6 h -1.6 Z M 5.8 5.5 h 1.6 v 1.6 h -1.6 Z " +
                               "M 8.6 5.5 h 1.6 v 1.6 h -1.6 Z M 11.4 5.5 h 1.6 v 1.6 h -1.6 Z " +
                               "M 4.4 8 h 1.6 v 1.6 h -1.6 Z M 7.2 8 h 1.6 v 1.6 h -1.6 Z " +
                               "M 10 8 h 1.6 v 1.6 h -1.6 Z M 5 10.4 h 6 v 1.1 h -6 Z"
                    case "mic.fill":
                        return "M 5.5 3.5 A 2.5 2.5 0 0 1 10.5 3.5 L 10.5 7.5 " +
                               "A 2.5 2.5 0 0 1 5.5 7.5 Z"
                    case "checkmark.circle.fill":
                        return "M 0.5 8 A 7.5 7.5 0 1 1 15.5 8 A 7.5 7.5 0 1 1 0.5 8 Z"
                    default:
                        return ""
                    }
                }
            }
        }

        // The check of "checkmark.circle.fill", in white on the filled circle.
        ShapePath {
            strokeColor: symbol.name === "checkmark.circle.fill" ? "white" : "transparent"
            strokeWidth: 1.7
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: "M 4.6 8.3 L 7 10.6 L 11.4 5.6" }
        }
    }
}
