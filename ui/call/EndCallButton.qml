import QtQuick
import Zazi.MainWindow

// Hangs up a call that is no longer ringing in.
CallButton {
    required property CallPart call

    objectName: "end_call_button"
    diameter: 60
    icon: ({ set: "light", code: "\uE91D" })
    glyphSize: 26
    circleColor: "#B93A32"
    hoverColor: "#D0453C"
    caption: "Завершить"
    label: "Завершить звонок"
    onClicked: if (call !== null) call.on_call_hangup()
}
