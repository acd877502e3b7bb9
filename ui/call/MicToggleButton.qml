import QtQuick
import Zazi.MainWindow

// Mutes and unmutes the microphone. Its look follows `call_muted` as it is now, and a click
// asks for the opposite of that value: the button keeps no toggle of its own, so it can never
// disagree with the call. Without a window it shows the unmuted look.
CallButton {
    id: mic

    required property CallPart call
    readonly property bool muted: call !== null ? call.call_muted : false

    objectName: "mic_toggle_button"
    diameter: 60
    icon: muted ? { set: "rounded", code: "\uF48E" } : { set: "light", code: "\uE95D" }
    glyphSize: 24
    glyphColor: muted ? "#16202B" : "#FFFFFF"
    // Muted, the circle is opaque white whether hovered or not.
    circleColor: muted ? "#FFFFFF" : Qt.rgba(1, 1, 1, 0x22 / 255)
    hoverColor: muted ? "#FFFFFF" : Qt.rgba(1, 1, 1, 0x33 / 255)
    caption: muted ? "Микрофон выкл." : "Микрофон"
    label: muted ? "Включить микрофон" : "Выключить микрофон"
    onClicked: if (call !== null) call.on_call_mute_toggled(!call.call_muted)
}
