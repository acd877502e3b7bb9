import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// Starts a voice call with the open private chat's partner.
IconButton {
    id: button
    objectName: "audio_call_button"

    required property CallPart call

    glyph: "\ue91b"
    accessibleLabel: "Аудиозвонок"
    onClicked: button.call.on_call_start(false)
}
