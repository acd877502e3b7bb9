import QtQuick
import Zazi.Foundation

// The sender's name on top of another user's message: one line, never elided, so its full
// width is also its minimum and a long name widens the bubble.
Text {
    id: name
    objectName: "BubbleSenderName"

    required property string sender_name
    readonly property real minimumWidth: implicitWidth

    text: name.sender_name
    textFormat: Text.PlainText
    font.family: Fonts.text
    font.pixelSize: 12
    font.weight: Font.Bold
    color: ThemeColors.accent
    Accessible.role: Accessible.StaticText
    Accessible.name: name.text
}
