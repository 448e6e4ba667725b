import QtQuick
import QtQuick.Window

// The setup app's single window: 460 wide, as tall as its content, not resizable. The C++ side
// keeps its size and its size hints equal to the content's (setup_window.cpp), so the window
// manager never holds it at a stale size.
Window {
    id: window
    required property QtObject view
    required property color keycapBlue
    // The desktop's colour scheme's colours; replaced when the desktop changes scheme.
    required property var theme
    required property string myanmarFont

    title: "Ruvelo"
    objectName: "main"
    color: theme.background
    width: 460
    visible: false

    // The keyboard focus is always on a control: on the main one when the window opens, and again
    // when the control that had it goes away with a change of state (Install, Uninstall), so that
    // Tab and a screen reader never lose the window.
    onActiveFocusItemChanged: {
        if (activeFocusItem === null || activeFocusItem === contentItem)
            Qt.callLater(content.focusMainControl)
    }

    SetupView {
        id: content
        objectName: "content"
        width: window.width
        view: window.view
        keycapBlue: window.keycapBlue
        theme: window.theme
        myanmarFont: window.myanmarFont
    }
}
