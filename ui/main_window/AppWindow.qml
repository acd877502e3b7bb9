import QtQuick
import QtQuick.Window

// The program's only window. Its screens and panels join as their subsystems are built.
Window {
    id: root
    objectName: "app_window"
    title: "Zazadero Zazi"
    width: 1100
    height: 720
    minimumWidth: 760
    minimumHeight: 480
    color: "#ffffff"
    visible: false

    Text {
        objectName: "window_title_text"
        anchors.centerIn: parent
        text: root.title
        textFormat: Text.PlainText
        font.pixelSize: 24
        color: "#1f2430"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
