import QtQuick

// One key cap: the US legend in the corner, the layer's text large in the middle, the other
// layer's text small; a key typed before its consonant is tinted and says so.
Rectangle {
    id: cap
    property string legend: ""
    property string text: ""
    property string otherText: ""
    property bool typedFirst: false
    property bool blank: false  // a key the layout leaves alone (Tab, Shift, ...)
    property var theme

    // A screen reader reads a key as its US legend and the text it types in the layer shown, then
    // the other layer's text.
    Accessible.role: Accessible.StaticText
    Accessible.name: blank || text === "" ? legend : legend + " " + text
    Accessible.description: blank ? "" : otherText

    radius: 6
    color: blank ? theme.blankKey : (typedFirst ? theme.typedFirstKey : theme.key)
    border.width: 1
    border.color: typedFirst ? theme.accent : theme.keyBorder

    Text {
        x: 5
        y: 3
        text: cap.legend
        color: cap.theme.secondary
        font.pixelSize: cap.blank ? 11 : 10
    }
    Text {
        visible: !cap.blank
        anchors.right: parent.right
        anchors.rightMargin: 5
        y: 2
        text: cap.otherText
        color: cap.theme.secondary
        font.family: "Noto Sans Myanmar"
        font.pixelSize: 11
    }
    Text {
        visible: !cap.blank
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: 4
        width: parent.width - 4
        horizontalAlignment: Text.AlignHCenter
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 9
        text: cap.text
        color: cap.theme.primary
        font.family: "Noto Sans Myanmar"
        font.pixelSize: 18
    }
}
