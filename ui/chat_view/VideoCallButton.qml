import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// Asks for a video call with the open private chat's partner.
IconButton {
    id: button
    objectName: "video_call_button"

    required property CallPart call

    glyph: "\ue95c"
    accessibleLabel: "Видеозвонок"
    onClicked: button.call.on_call_start(true)
}
