import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// The line under the chat's title: the chat's status, or who is typing (then in the accent
// colour). The texts come from other people, so they are shown as plain text.
Text {
    id: line
    objectName: "typing_indicator"

    required property MessagesPart messages

    text: line.messages.chat_subtitle
    textFormat: Text.PlainText
    elide: Text.ElideRight
    font.family: Fonts.text
    font.pixelSize: 12
    color: line.messages.chat_typing ? ThemeColors.accent : ThemeColors.textMuted
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
