import QtQuick
import Zazi.Foundation

// The profile's status line: "в сети", "был(а) …", or a group's kind and member count.
Text {
    objectName: "profile_panel_text_a"
    horizontalAlignment: Text.AlignHCenter
    textFormat: Text.PlainText
    font.family: Fonts.text
    font.pixelSize: Fonts.textPixelSize
    color: ThemeColors.textMuted
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
