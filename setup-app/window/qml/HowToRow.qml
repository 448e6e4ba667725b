import QtQuick
import QtQuick.Layouts

// One how-to row: a symbol in a 20-wide box, then the text, wrapping at spaces.
//
// Each word is laid out on its own. Within one sentence the text engine gives a dotted circle and
// the Burmese mark after it the script of the words before them (Latin), and a Latin shaper leaves
// ေ after the circle and draws ြ over the next word; a word that starts with the circle is shaped
// as Burmese, with the mark on the circle.
RowLayout {
    id: row
    property string symbol
    property string text
    property color keycapBlue
    property color textColor: "black"
    property int fontSize: 12
    property string fontFamily: ""

    Layout.fillWidth: true
    spacing: 10

    // Read as one sentence, not word by word (the words are separate items only for shaping).
    Accessible.role: Accessible.StaticText
    Accessible.name: row.text

    Item {
        Layout.preferredWidth: 20
        Layout.preferredHeight: 16
        Layout.alignment: Qt.AlignTop
        Symbol {
            anchors.centerIn: parent
            width: 16
            height: 16
            name: row.symbol
            color: row.keycapBlue
        }
    }
    Flow {
        id: words
        Layout.fillWidth: true
        Layout.preferredWidth: 0
        Layout.alignment: Qt.AlignTop
        spacing: metrics.advanceWidth(" ")
        Repeater {
            model: row.text.split(" ")
            Text {
                required property string modelData
                text: modelData
                font: metrics.font
                color: row.textColor
                // The typographic advance, so that every gap is one space wide (the item's own
                // width would add the overhang of some last letters).
                width: metrics.advanceWidth(modelData)
            }
        }
    }
    FontMetrics {
        id: metrics
        font.pixelSize: row.fontSize
        // Only rows with Burmese letters name a family; the others keep the default one.
        Component.onCompleted: if (row.fontFamily.length > 0) font.family = row.fontFamily
    }
}
