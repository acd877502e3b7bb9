import QtQuick
import Zazi.Foundation

// The bold heading above a card of the settings page.
Text {
    textFormat: Text.PlainText
    wrapMode: Text.NoWrap
    font.family: Fonts.text
    font.pixelSize: 14
    font.weight: Font.Bold
    color: ThemeColors.textSecondary
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
