import QtQuick
import Zazi.Foundation

// A small label above a field of the edit form.
Text {
    textFormat: Text.PlainText
    font.family: Fonts.text
    font.pixelSize: 12
    color: ThemeColors.textSecondary
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
