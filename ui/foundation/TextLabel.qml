import QtQuick
import Zazi.Foundation

// A one-line text in the body font that shows outside data safely (never as rich text) and
// answers assistive technology with its own text.
Text {
    textFormat: Text.PlainText
    font.family: Fonts.text
    font.pixelSize: Fonts.textPixelSize
    color: ThemeColors.text
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
