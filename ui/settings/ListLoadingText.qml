import QtQuick
import Zazi.Foundation

// "Загрузка…" in a settings card while its list has no row yet.
Text {
    text: "Загрузка…"
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignTop
    wrapMode: Text.NoWrap
    font.family: Fonts.text
    font.pixelSize: 14
    color: ThemeColors.textMuted
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
