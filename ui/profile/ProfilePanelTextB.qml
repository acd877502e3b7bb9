import QtQuick
import Zazi.Foundation

// The profile's error line: why the profile could not be loaded. One line, cut when too long.
Text {
    objectName: "profile_panel_text_b"
    horizontalAlignment: Text.AlignHCenter
    textFormat: Text.PlainText
    elide: Text.ElideRight
    font.family: Fonts.text
    font.pixelSize: Fonts.textPixelSize
    color: ThemeColors.danger
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
