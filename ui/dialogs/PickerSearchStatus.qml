import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// The line under an empty list: a search is running, the query is too short to search, or
// nothing was found. It reads only the mode and the busy flag, never the query itself.
Text {
    id: status
    objectName: "picker_status"

    required property ChatsPart chats

    text: status.chats.picker_busy ? "Поиск…"
        : status.chats.picker_mode === "chat" ? "Введите хотя бы 2 символа"
        : "Ничего не найдено"
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    font.family: Fonts.text
    font.pixelSize: Fonts.textPixelSize
    color: ThemeColors.textMuted
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
