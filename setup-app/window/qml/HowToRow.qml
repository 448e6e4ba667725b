import QtQuick
import QtQuick.Layouts

// One how-to row: a symbol in a 20-wide box, then the text, wrapping at spaces.
//
// Each word is laid out on its own. Within one sentence the text engine gives a dotted circle and
// the Burmese mark after it the script of the words before them (Latin), and a Latin shaper leaves
// ေ after the circle and draws ြ over the next word; a word that starts with the circle is shaped
// as Burmese, with the mark on the circle.
//
// Every line is lineHeight tall, with the words' baselines at the same height, whatever font
// draws them: a Burmese word's font has far taller ascent and descent than a Latin one, and a line
// holding one would otherwise stand taller than the others. Its marks still reach above and below
// (a Text item does not clip).
RowLayout {
    id: row
    property string symbol
    property string text
    property color keycapBlue
    property color textColor: "black"
    property int fontSize: 12
    property string fontFamily: ""
    // The distance from one line to the next, the same in every row of the window.
    property int lineHeight: Math.ceil(fontSize * 1.6)
    // Where the baseline sits in each line: a Latin x-height or a Burmese letter's body centred.
    readonly property real textBaseline: lineHeight / 2 + fontSize * 0.3

    Layout.fillWidth: true
    spacing: 10

    // Read as one sentence, not word by word (the words are separate items only for shaping).
    Accessible.role: Accessible.StaticText
    Accessible.name: row.text

    Item {
        Layout.preferredWidth: 20
        Layout.preferredHeight: row.lineHeight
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
        // The gap between words is part of each word's item: Flow's spacing would also open a gap
        // between lines.
        spacing: 0
        Repeater {
            model: row.text.split(" ")
            Item {
                required property string modelData
                // The typographic advance, so that every gap is one space wide (the text's own
                // width would add the overhang of some last letters).
                width: metrics.advanceWidth(modelData) + metrics.advanceWidth(" ")
                height: row.lineHeight
                Text {
                    y: row.textBaseline - baselineOffset
                    text: parent.modelData
                    font: metrics.font
                    color: row.textColor
                }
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
