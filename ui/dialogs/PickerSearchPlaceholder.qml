import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// The grey text inside the empty search box. It takes no pointer input: clicks reach the
// search input beneath.
Text {
    id: placeholder
    objectName: "picker_search_placeholder"

    required property ChatsPart chats

    text: placeholder.chats.picker_mode === "chat" ? "Имя, @ссылка или ID" : "Поиск"
    textFormat: Text.PlainText
    font.family: Fonts.text
    font.pixelSize: Fonts.textPixelSize
    color: ThemeColors.textMuted
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
