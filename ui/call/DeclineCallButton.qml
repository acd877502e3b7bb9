import QtQuick
import Zazi.MainWindow

// Turns a ringing incoming call down.
CallButton {
    required property CallPart call

    objectName: "decline_call_button"
    diameter: 68
    icon: ({ set: "light", code: "\uE91D" })
    glyphSize: 28
    circleColor: "#B93A32"
    hoverColor: "#D0453C"
    caption: "Отклонить"
    label: "Отклонить звонок"
    // A click during the window's teardown finds no window and does nothing.
    onClicked: if (call !== null) call.on_call_hangup()
}
