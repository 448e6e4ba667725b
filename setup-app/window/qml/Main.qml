import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window

// The setup app's single window: 460 wide, as tall as its content, not resizable. The C++ side
// keeps its size and its size hints equal to the content's (setup_window.cpp), so the window
// manager never holds it at a stale size. On a screen too short for the content the window takes
// the screen's free height and the content scrolls, following the keyboard focus.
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
    // Tab and a screen reader never lose the window. When the content scrolls, the focused control
    // is brought into view.
    onActiveFocusItemChanged: {
        if (activeFocusItem === null || activeFocusItem === contentItem) {
            Qt.callLater(content.focusMainControl)
            return
        }
        if (!scroller.interactive) return
        const top = activeFocusItem.mapToItem(content, 0, 0).y - 8
        const bottom = top + activeFocusItem.height + 16
        if (top < scroller.contentY) scroller.contentY = Math.max(0, top)
        else if (bottom > scroller.contentY + scroller.height)
            scroller.contentY = Math.min(bottom - scroller.height, scroller.contentHeight - scroller.height)
    }

    Flickable {
        id: scroller
        objectName: "scroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight
        // Scrolls only when the window is shorter than its content.
        interactive: contentHeight > height + 0.5
        boundsBehavior: Flickable.StopAtBounds
        clip: interactive
        ScrollBar.vertical: ScrollBar {
            objectName: "scrollBar"
            policy: scroller.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        SetupView {
            id: content
            objectName: "content"
            width: scroller.width
            height: implicitHeight
            view: window.view
            keycapBlue: window.keycapBlue
            theme: window.theme
            myanmarFont: window.myanmarFont
        }
    }
}
