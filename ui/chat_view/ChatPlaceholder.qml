import QtQuick
import Zazi.Foundation

// What the chat column shows while no chat is open: the chats glyph above a hint, centred
// as a pair over the whole column. Narrow or short columns never push it off the top-left.
Item {
    id: placeholder
    objectName: "chat_placeholder"


    Column {
        id: pair
        objectName: "chat_placeholder_pair"
        x: 0
        y: Math.max(placeholder.height - height, 0) / 2
        width: placeholder.width
        spacing: 10

        IconGlyph {
            objectName: "chat_placeholder_glyph"
            x: Math.max(pair.width - width, 0) / 2
            size: 56
            glyph: "\ue922"
            color: ThemeColors.border
        }
        Text {
            objectName: "chat_placeholder_text"
            x: Math.max(pair.width - width, 0) / 2
            text: "Выберите чат слева"
            textFormat: Text.PlainText
            font.family: Fonts.text
            font.pixelSize: Fonts.textPixelSize
            color: ThemeColors.textMuted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
