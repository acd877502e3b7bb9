import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// The hint line under the search box: the mode's advice, or a search's or submit's outcome.
Text {
    id: hint
    objectName: "picker_hint"

    required property ChatsPart chats

    text: hint.chats.picker_hint
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    font.family: Fonts.text
    font.pixelSize: 12
    color: ThemeColors.textMuted
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
