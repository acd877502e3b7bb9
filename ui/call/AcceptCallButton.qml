import QtQuick
import Zazi.MainWindow

// Answers a ringing incoming call.
CallButton {
    required property CallPart call

    objectName: "accept_call_button"
    diameter: 68
    icon: ({ set: "light", code: "\uE91B" })
    glyphSize: 28
    circleColor: "#2F9E57"
    hoverColor: "#3FB46A"
    caption: "Принять"
    label: "Принять звонок"
    onClicked: if (call !== null) call.on_call_accept()
}
