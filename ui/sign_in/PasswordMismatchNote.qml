import QtQuick
import Zazi.Foundation

// Shown under the registration form's password fields while the repeated password differs.
Text {
    text: "Пароли не совпадают"
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    horizontalAlignment: Text.AlignLeft
    font.family: Fonts.text
    font.pixelSize: 12
    color: ThemeColors.danger
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
