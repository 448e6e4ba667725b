import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The window's content: icon, title, status or primary action, what provides Ruvelo, message, a
// leftover home copy to remove, how-to rows and footer.
Item {
    id: root
    required property QtObject view
    required property color keycapBlue
    // The colours of the desktop's scheme, by name (background, primary, secondary, divider,
    // status, link, accent, onAccent).
    required property var theme
    required property string myanmarFont

    readonly property color primary: theme.primary
    readonly property color secondary: theme.secondary
    readonly property color statusGreen: theme.status
    readonly property int calloutSize: 12
    readonly property int footnoteSize: 10
    readonly property int padding: 28
    // The how-to rows' line height: Burmese sentences need room for their stacked syllables; a
    // Latin sentence with one Burmese mark in it keeps the Latin height.
    readonly property bool burmeseTexts: /[\u1000-\u109F]/.test(view.switchHowTo)
    readonly property int howToLineHeight: Math.ceil(calloutSize * (burmeseTexts ? 1.9 : 1.6))

    implicitHeight: stack.implicitHeight + 2 * padding

    // Gives the keyboard focus to the window's main control: the primary button, or "Open
    // Keyboard Settings" once Ruvelo is on.
    function focusMainControl() {
        if (primary.visible)
            primary.forceActiveFocus(Qt.OtherFocusReason)
        else
            openSettings.takeQuietFocus()
    }

    ColumnLayout {
        id: stack
        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
        spacing: 18

        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 96
            Layout.preferredHeight: 96
            keycapBlue: root.keycapBlue
            myanmarFont: root.myanmarFont
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 4
            Text {
                objectName: "title"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.alignment: Qt.AlignHCenter
                text: "Ruvelo"
                font.pixelSize: 26
                font.bold: true
                color: root.primary
            }
            Text {
                objectName: "subtitle"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.alignment: Qt.AlignHCenter
                text: root.view.subtitle
                font.family: root.myanmarFont
                font.pixelSize: 13
                color: root.secondary
            }
        }

        ColumnLayout {
            objectName: "readyStatus"
            visible: root.view.ready
            Accessible.role: Accessible.StaticText
            Accessible.name: readyLabel.text
            Layout.alignment: Qt.AlignHCenter
            spacing: 10
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 6
                Symbol {
                    name: "checkmark.circle.fill"
                    color: root.statusGreen
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                }
                Text {
                    id: readyLabel
                    objectName: "readyLabel"
                    text: qsTr("Ruvelo is on")
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: root.statusGreen
                }
            }
            LinkButton {
                id: openSettings
                objectName: "openSettingsButton"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Open Keyboard Settings")
                color: root.theme.link
                pixelSize: 13
                onClicked: root.view.openInputSettings()
            }
        }

        Button {
            id: primary
            objectName: "primaryButton"
            visible: !root.view.ready
            Layout.fillWidth: true
            text: root.view.primaryTitle
            enabled: !root.view.busy
            font.pixelSize: 14
            font.weight: Font.DemiBold
            topPadding: 6
            bottomPadding: 6
            Accessible.name: text
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            background: Rectangle {
                radius: 6
                color: primary.down ? Qt.darker(root.keycapBlue, 1.15) : root.keycapBlue
                opacity: primary.enabled ? 1.0 : 0.45
                // The keyboard focus: a ring outside the button, in the link colour.
                Rectangle {
                    visible: primary.visualFocus
                    anchors.fill: parent
                    anchors.margins: -4
                    radius: 9
                    color: "transparent"
                    border.width: 2
                    border.color: root.theme.link
                }
            }
            contentItem: Text {
                text: primary.text
                font: primary.font
                color: root.theme.onAccent
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: root.view.install()
        }

        Text {
            objectName: "primaryNote"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            visible: !root.view.ready
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Adds Ruvelo to your input menu. Nothing is sent anywhere.")
            font.pixelSize: root.footnoteSize
            color: root.secondary
        }

        Text {
            objectName: "packageNote"
            Accessible.role: Accessible.StaticText
            Accessible.name: root.view.packageNote
            visible: root.view.systemProvided
            Layout.fillWidth: true
            // The width comes from the column, never from the lines laid out for it.
            Layout.preferredWidth: 0
            // Burmese in lines of whole syllables (the text engine would cut them apart).
            text: root.view.inLines(root.view.packageNote, font, width)
            font.pixelSize: root.footnoteSize
            color: root.secondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }

        Text {
            objectName: "frameworkNote"
            Accessible.role: Accessible.StaticText
            Accessible.name: root.view.frameworkNote
            Layout.fillWidth: true
            // The width comes from the column, never from the lines laid out for it.
            Layout.preferredWidth: 0
            // Burmese in lines of whole syllables (the text engine would cut them apart).
            text: root.view.inLines(root.view.frameworkNote, font, width)
            font.pixelSize: root.footnoteSize
            color: root.secondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }

        Text {
            objectName: "problem"
            Accessible.role: Accessible.StaticText
            Accessible.name: root.view.problem
            // The message already says it right after an install.
            visible: root.view.problem !== "" && root.view.problem !== root.view.message
            Layout.fillWidth: true
            // The width comes from the column, never from the lines laid out for it.
            Layout.preferredWidth: 0
            // Burmese in lines of whole syllables (the text engine would cut them apart).
            text: root.view.inLines(root.view.problem, font, width)
            font.pixelSize: root.calloutSize
            color: root.primary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }

        Text {
            objectName: "message"
            Accessible.role: Accessible.StaticText
            Accessible.name: root.view.message
            visible: root.view.hasMessage
            Layout.fillWidth: true
            // The width comes from the column, never from the lines laid out for it.
            Layout.preferredWidth: 0
            // Burmese in lines of whole syllables (the text engine would cut them apart).
            text: root.view.inLines(root.view.message, font, width)
            font.pixelSize: root.calloutSize
            color: root.primary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }

        ColumnLayout {
            objectName: "leftoverCopy"
            visible: root.view.leftoverCopy
            Layout.fillWidth: true
            spacing: 6
            Text {
                objectName: "leftoverNote"
                Accessible.role: Accessible.StaticText
                Accessible.name: root.view.leftoverNote
                Layout.fillWidth: true
                // The width comes from the column, never from the lines laid out for it.
                Layout.preferredWidth: 0
                // Burmese in lines of whole syllables (the text engine would cut them apart).
                text: root.view.inLines(root.view.leftoverNote, font, width)
                font.pixelSize: root.calloutSize
                color: root.primary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
            LinkButton {
                objectName: "removeLeftoverButton"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Remove the Copy in Your Home Folder")
                color: root.theme.link
                pixelSize: root.calloutSize
                onClicked: root.view.removeLeftoverCopy()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: root.theme.divider
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            HowToRow {
                objectName: "switchHowTo"
                symbol: "globe"
                text: root.view.switchHowTo
                keycapBlue: root.keycapBlue
                textColor: root.primary
                fontSize: root.calloutSize
                lineHeight: root.howToLineHeight
            }
            HowToRow {
                objectName: "layoutHowTo"
                symbol: "keyboard"
                text: root.view.layoutHowTo
                keycapBlue: root.keycapBlue
                textColor: root.primary
                fontSize: root.calloutSize
                lineHeight: root.howToLineHeight
                fontFamily: root.myanmarFont
            }
            HowToRow {
                objectName: "voiceHowTo"
                symbol: "mic.fill"
                text: root.view.voiceHowTo
                keycapBlue: root.keycapBlue
                textColor: root.primary
                fontSize: root.calloutSize
                lineHeight: root.howToLineHeight
            }
        }

        Text {
            objectName: "voiceModel"
            Accessible.role: Accessible.StaticText
            Accessible.name: root.view.voiceModel
            visible: root.view.voiceModel !== ""
            Layout.fillWidth: true
            // The width comes from the column, never from the lines laid out for it.
            Layout.preferredWidth: 0
            // Burmese in lines of whole syllables (the text engine would cut them apart).
            text: root.view.inLines(root.view.voiceModel, font, width)
            font.pixelSize: root.footnoteSize
            color: root.secondary
            wrapMode: Text.WordWrap
        }

        // The footer: each link a separate word group, a dot between them.
        RowLayout {
            objectName: "footer"
            Layout.fillWidth: true
            spacing: 10
            LinkButton {
                objectName: "uninstallButton"
                visible: root.view.canRemove
                text: root.view.removeTitle
                color: root.theme.link
                pixelSize: 13
                onClicked: root.view.uninstall()
            }
            Text {
                objectName: "footerSeparator"
                visible: root.view.canRemove
                text: "\u00B7"
                font.pixelSize: 13
                color: root.secondary
                Accessible.ignored: true
            }
            LinkButton {
                objectName: "keyboardLayoutLink"
                text: qsTr("Show Keyboard Layout")
                color: root.theme.link
                pixelSize: 13
                onClicked: root.view.showKeyboardLayout()
            }
            Item { Layout.fillWidth: true }
            LinkButton {
                objectName: "productLink"
                text: root.view.productHost
                color: root.theme.link
                pixelSize: root.footnoteSize
                onClicked: root.view.openProductPage()
            }
        }
    }
}
