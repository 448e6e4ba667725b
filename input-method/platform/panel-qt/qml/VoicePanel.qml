import QtQuick
import QtQuick.Layouts

// The voice panel: a 420-point card with the header (badge, title and subtitle, the phase's
// control, the close button) and, when there is a preview, the text section below a divider.
// The card sits `margin` points inside the window; the margin holds its shadow. An `opaque` panel
// (for a desktop that does not composite windows) has no margin and no shadow: the card fills the
// window, with square corners, an opaque background and a hairline border.
Item {
    id: root
    required property QtObject panel
    required property real margin
    // The colours of the desktop's scheme, by name (card, opaqueCard, border, opaqueBorder,
    // primary, secondary, divider, shadow, accent, onAccent).
    required property var theme
    property bool opaque: false
    // The window's own background: see-through around a translucent card, the card's colour
    // under an opaque one.
    readonly property color windowColor: opaque ? theme.opaqueCard : "transparent"

    // The card's size for the current state (the animated card catches up with it).
    readonly property real fittingWidth: 420
    readonly property real fittingHeight: header.height +
                                          (panel.showsText ? textSection.implicitHeight : 0)

    readonly property color primaryColor: theme.primary
    readonly property color secondaryColor: theme.secondary

    implicitWidth: fittingWidth + 2 * margin
    implicitHeight: fittingHeight + 2 * margin

    // What a screen reader announces: the phase's title and subtitle (a message is a phase of its
    // own), once when they change, never for the preview's growth. An assistive technology hears
    // a notification when it is shown; the panel never takes the keyboard focus, so a change of
    // name alone would go unspoken.
    Item {
        id: announcer
        objectName: "announcer"
        readonly property string announcement: root.panel.phase === "idle" ? "" :
            root.panel.subtitle === "" ? root.panel.title :
            root.panel.title + ". " + root.panel.subtitle
        visible: false
        Accessible.role: Accessible.Notification
        Accessible.name: announcement
        onAnnouncementChanged: {
            visible = false
            if (announcement !== "")
                Qt.callLater(() => { announcer.visible = announcer.announcement !== "" })
        }
    }

    PanelShadow {
        visible: !root.opaque
        target: card
        color: root.theme.shadow
    }

    Rectangle {
        id: card
        objectName: "card"
        x: root.margin
        y: root.margin
        width: root.fittingWidth
        height: root.fittingHeight
        radius: root.opaque ? 0 : 16
        color: root.opaque ? root.theme.opaqueCard : root.theme.card
        border.width: 1
        border.color: root.opaque ? root.theme.opaqueBorder : root.theme.border
        clip: true

        Behavior on height {
            NumberAnimation { duration: 150; easing.type: Easing.OutQuad }
        }

        RowLayout {
            id: header
            objectName: "header"
            x: 10
            y: 0
            width: parent.width - 20
            // 64 points, or more when the title and two lines of subtitle need it: Burmese's
            // stacked syllables make its lines taller than Latin ones. Read from the texts
            // themselves, which follow a new phase at once (the layout catches up later).
            height: Math.max(64, Math.ceil(titleText.implicitHeight + 2 +
                                           subtitleText.implicitHeight) + 2)
            spacing: 12

            MicBadge {
                level: root.panel.level
                accent: root.panel.keycapBlue
                Layout.alignment: Qt.AlignVCenter
            }

            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter

                Text {
                    id: titleText
                    objectName: "title"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: root.panel.title
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: root.primaryColor
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Text {
                    id: subtitleText
                    objectName: "subtitle"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: root.panel.subtitle
                    // Burmese in lines of whole syllables (the text engine would cut them apart).
                    text: root.panel.inLines(root.panel.subtitle, font, width)
                    font.pixelSize: 11
                    color: root.secondaryColor
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                    // The width comes from the header, never from the lines laid out for it.
                    Layout.preferredWidth: 0
                }
            }

            // The flexible spacer keeps at least 4 points before the trailing controls.
            Item {
                Layout.minimumWidth: 4
                Layout.preferredWidth: 4
            }

            Rectangle {
                id: doneButton
                objectName: "doneButton"
                Accessible.role: Accessible.Button
                Accessible.name: doneLabel.text
                Accessible.onPressAction: root.panel.done()
                visible: root.panel.trailing === "done"
                implicitWidth: doneLabel.implicitWidth + 24
                implicitHeight: doneLabel.implicitHeight + 10
                radius: height / 2
                color: root.panel.keycapBlue
                Layout.alignment: Qt.AlignVCenter

                Text {
                    id: doneLabel
                    anchors.centerIn: parent
                    text: qsTr("Done")
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: root.theme.onAccent
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.panel.done()
                }
            }

            Spinner {
                objectName: "spinner"
                visible: root.panel.trailing === "spinner"
                color: root.secondaryColor
                Layout.alignment: Qt.AlignVCenter
            }

            CrossSymbol {
                objectName: "closeButton"
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Close")
                Accessible.onPressAction: root.panel.close()
                color: root.secondaryColor
                Layout.alignment: Qt.AlignVCenter

                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -6
                    onClicked: root.panel.close()
                }
            }
        }

        Item {
            id: textSection
            objectName: "textSection"
            y: header.height
            width: parent.width
            visible: root.panel.showsText
            // The last line needs no spacing under it.
            implicitHeight: divider.height + 12 + preview.implicitHeight - 4 + 12
            height: implicitHeight

            Rectangle {
                id: divider
                objectName: "divider"
                x: 12
                width: parent.width - 24
                height: 1
                color: root.theme.divider
            }

            Text {
                id: preview
                objectName: "previewText"
                // The live preview, readable as it grows; only phase changes are announced. Its
                // lines are joined with spaces where the model broke them.
                Accessible.role: Accessible.StaticText
                Accessible.name: root.panel.showsText ? text.replace(/\n/g, " ") : ""
                x: 16
                y: divider.height + 12
                width: parent.width - 32
                text: root.panel.text
                textFormat: Text.PlainText
                font: root.panel.textFont
                // The model breaks the lines (at Burmese word and syllable boundaries).
                wrapMode: Text.NoWrap
                maximumLineCount: 6
                lineHeightMode: Text.FixedHeight
                lineHeight: root.panel.textLineHeight
                horizontalAlignment: Text.AlignLeft
                color: root.primaryColor
                opacity: root.panel.textOpacity
            }
        }
    }
}
