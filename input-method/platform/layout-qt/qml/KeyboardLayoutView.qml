import QtQuick
import QtQuick.Layouts

// The keyboard layout window: a title bar to drag it by with the layer toggle and the close
// button, the keyboard in the shown layer, a key to the marks, and the hard cases with their keys.
Rectangle {
    id: root
    required property QtObject layout

    // One key's width: small enough that the window fits a small laptop screen (1366 x 768) with
    // room above it for the text being typed.
    readonly property real unit: 38
    readonly property real gap: 4
    // The colours of the desktop's scheme (background, key, blankKey, keyBorder, typedFirstKey,
    // primary, secondary, accent, onAccent).
    readonly property var theme: layout.theme

    implicitWidth: content.implicitWidth + 32
    implicitHeight: content.implicitHeight + 24
    color: theme.background
    border.width: 1
    border.color: theme.keyBorder
    radius: 10

    // Drag the window by its background; the window manager moves it.
    DragHandler {
        target: null
        onActiveChanged: if (active) root.Window.window.startSystemMove()
    }
    // While the pointer is over the window, show the Shift layer as long as Shift is held.
    HoverHandler {
        id: hover
    }
    Timer {
        interval: 100
        repeat: true
        running: hover.hovered
        onTriggered: root.layout.pollShift()
        onRunningChanged: if (!running) root.layout.pollShift()
    }

    ColumnLayout {
        id: content
        x: 16
        y: 10
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            Text {
                Accessible.role: Accessible.Heading
                Accessible.name: text
                text: qsTr("Ruvelo keyboard layout")
                color: root.theme.primary
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                objectName: "shiftToggle"
                Accessible.role: Accessible.CheckBox
                Accessible.name: shiftLabel.text
                Accessible.checkable: true
                Accessible.checked: root.layout.shifted
                Accessible.onToggleAction: root.layout.shiftLocked = !root.layout.shiftLocked
                Accessible.onPressAction: root.layout.shiftLocked = !root.layout.shiftLocked
                implicitWidth: shiftLabel.implicitWidth + 20
                implicitHeight: 26
                radius: 6
                color: root.layout.shifted ? root.theme.accent : root.theme.key
                border.width: 1
                border.color: root.theme.keyBorder
                Text {
                    id: shiftLabel
                    anchors.centerIn: parent
                    text: "Shift"
                    color: root.layout.shifted ? root.theme.onAccent : root.theme.primary
                    font.pixelSize: 12
                }
                TapHandler {
                    onTapped: root.layout.shiftLocked = !root.layout.shiftLocked
                }
            }
            Rectangle {
                objectName: "closeButton"
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Close")
                Accessible.onPressAction: root.layout.close()
                implicitWidth: 26
                implicitHeight: 26
                radius: 13
                color: closeTap.pressed ? root.theme.keyBorder : "transparent"
                Text {
                    anchors.centerIn: parent
                    text: "\u2715"
                    color: root.theme.secondary
                    font.pixelSize: 14
                }
                TapHandler {
                    id: closeTap
                    onTapped: root.layout.close()
                }
            }
        }

        Column {
            spacing: root.gap
            Repeater {
                model: root.layout.rows
                Row {
                    required property var modelData
                    spacing: root.gap
                    KeyCapItem {
                        visible: modelData.leadingWidth > 0
                        width: modelData.leadingWidth * root.unit - root.gap
                        height: root.unit
                        legend: modelData.leading
                        blank: true
                        theme: root.theme
                    }
                    Repeater {
                        model: modelData.keys
                        KeyCapItem {
                            required property var modelData
                            width: modelData.width * root.unit - root.gap
                            height: root.unit
                            legend: modelData.legend
                            text: root.layout.shifted ? modelData.shifted : modelData.plain
                            otherText: root.layout.shifted ? modelData.plain : modelData.shifted
                            typedFirst: root.layout.shifted ? modelData.shiftedTypedFirst
                                                            : modelData.plainTypedFirst
                            theme: root.theme
                        }
                    }
                    KeyCapItem {
                        visible: modelData.trailingWidth > 0
                        width: modelData.trailingWidth * root.unit - root.gap
                        height: root.unit
                        legend: modelData.trailing
                        blank: true
                        theme: root.theme
                    }
                }
            }
            KeyCapItem {
                x: 3.75 * root.unit
                width: 6.25 * root.unit - root.gap
                height: root.unit * 0.8
                legend: "Space"
                blank: true
                theme: root.theme
            }
        }

        // The legend: a small key tinted as the keys typed first are, with one of their marks.
        Row {
            spacing: 8
            Rectangle {
                objectName: "legendSwatch"
                width: 30
                height: 24
                radius: 5
                anchors.verticalCenter: parent.verticalCenter
                color: root.theme.typedFirstKey
                border.width: 1
                border.color: root.theme.accent
                Text {
                    anchors.centerIn: parent
                    text: "\u25CC\u1031"
                    color: root.theme.primary
                    font.family: "Noto Sans Myanmar"
                    font.pixelSize: 13
                }
            }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Typed before its consonant; Ruvelo puts it in the right order.")
                color: root.theme.secondary
                font.pixelSize: 12
            }
        }

        Text {
            Accessible.role: Accessible.Heading
            Accessible.name: text
            text: qsTr("How to type")
            color: root.theme.primary
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        GridLayout {
            columns: 3
            columnSpacing: 16
            rowSpacing: 4
            Repeater {
                model: root.layout.howTo
                delegate: Text {
                    required property var modelData
                    required property int index
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.row: index
                    Layout.column: 0
                    Layout.preferredHeight: 28
                    verticalAlignment: Text.AlignVCenter
                    // A Burmese word's last marks reach past its advance: room before the keys.
                    rightPadding: 6
                    text: modelData.title
                    color: root.theme.secondary
                    font.family: "Noto Sans Myanmar"
                    font.pixelSize: 12
                }
            }
            Repeater {
                model: root.layout.howTo
                delegate: Row {
                    required property var modelData
                    required property int index
                    Layout.row: index
                    Layout.column: 1
                    spacing: 4
                    Repeater {
                        model: modelData.keys
                        Rectangle {
                            required property var modelData
                            Accessible.role: Accessible.StaticText
                            Accessible.name: strokeKeys.text + "  " + strokeLabel.text
                            implicitWidth: stroke.implicitWidth + 12
                            implicitHeight: 24
                            radius: 5
                            color: root.theme.key
                            border.color: root.theme.keyBorder
                            // The key and the Burmese it types in separate texts: in one, the
                            // dotted circle of a lone mark would take the key's Latin script and
                            // ေ or ြ would be drawn after it, not on it.
                            Row {
                                id: stroke
                                anchors.centerIn: parent
                                spacing: 6
                                Text {
                                    id: strokeKeys
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: (modelData.shift ? "Shift+" : "") + modelData.legend
                                    color: root.theme.primary
                                    font.pixelSize: 12
                                }
                                Text {
                                    id: strokeLabel
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: modelData.label
                                    color: root.theme.primary
                                    font.family: "Noto Sans Myanmar"
                                    font.pixelSize: 12
                                }
                            }
                        }
                    }
                }
            }
            Repeater {
                model: root.layout.howTo
                delegate: Text {
                    required property var modelData
                    required property int index
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.text
                    Layout.row: index
                    Layout.column: 2
                    Layout.preferredHeight: 28
                    verticalAlignment: Text.AlignVCenter
                    text: "\u2192  " + modelData.text
                    color: root.theme.primary
                    font.family: "Noto Sans Myanmar"
                    font.pixelSize: 16
                }
            }
        }
    }
}
