import QtQuick
import QtQuick.Layouts
import Zazi.Foundation

// The kind of a message that has a word but no block of its own (a location, a call, a
// checklist, a poll without its data): a glyph and the word in bold accent type.
RowLayout {
    id: line
    objectName: "BubbleKindLine"

    required property string kind
    required property string kind_word
    readonly property real minimumWidth: implicitWidth

    spacing: 6

    IconGlyph {
        objectName: "kindGlyph"
        Layout.preferredWidth: 18.4
        Layout.fillHeight: true
        Layout.minimumHeight: 16
        size: 16
        glyph: line.kind === "call_log" ? "\ue91b" : "\ue937"
        color: ThemeColors.accent
    }

    Text {
        id: label
        objectName: "kindLabel"
        Layout.fillWidth: true
        Layout.fillHeight: true
        text: line.kind_word
        textFormat: Text.PlainText
        font.family: Fonts.text
        font.pixelSize: Fonts.textPixelSize
        font.weight: Font.Bold
        color: ThemeColors.accent
        Accessible.role: Accessible.StaticText
        Accessible.name: label.text
    }
}
