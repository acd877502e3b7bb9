import QtQuick
import Zazi.Foundation

// The card's message line: errors and notices of the sign-in requests alike, always in the
// danger colour, wrapped to the card's content width.
Text {
    id: line

    property string message: ""

    text: message
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignTop
    font.family: Fonts.text
    font.pixelSize: Fonts.textPixelSize
    color: ThemeColors.danger
    Accessible.role: Accessible.StaticText
    Accessible.name: message
}
