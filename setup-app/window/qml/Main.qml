import QtQuick
import QtQuick.Window

// The setup app's single window: 460 wide, as tall as its content, not resizable.
Window {
    id: window
    required property QtObject view
    required property color keycapBlue
    required property string myanmarFont

    title: "Ruvelo"
    objectName: "main"
    color: "#ffffff"
    width: 460
    height: content.implicitHeight
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    visible: true

    SetupView {
        id: content
        width: window.width
        view: window.view
        keycapBlue: window.keycapBlue
        myanmarFont: window.myanmarFont
    }
}
