import QtQuick
import QtQuick.Layouts

// One how-to row: a symbol in a 20-wide box, then the text, wrapping.
RowLayout {
    id: row
    property string symbol
    property string text
    property color keycapBlue
    property int fontSize: 12
    property string fontFamily: ""

    Layout.fillWidth: true
    spacing: 10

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
    Text {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        text: row.text
        wrapMode: Text.Wrap
        font.pixelSize: row.fontSize
        // Only rows with Burmese letters name a family; the others keep the default one.
        Component.onCompleted: if (row.fontFamily.length > 0) font.family = row.fontFamily
    }
}
