import QtQuick
import Zazi.Foundation

// "Переслано от …": the original author of a forwarded message. Elided, so it never makes
// the bubble wider than its other content.
Text {
    id: header
    objectName: "BubbleForwardedHeader"

    required property string forwarded_from
    readonly property real minimumWidth: ellipsis.advanceWidth

    text: "Переслано от " + header.forwarded_from
    textFormat: Text.PlainText
    elide: Text.ElideRight
    font.family: Fonts.text
    font.pixelSize: 12
    color: ThemeColors.accent
    Accessible.role: Accessible.StaticText
    Accessible.name: header.text

    TextMetrics {
        id: ellipsis
        font: header.font
        text: "…"
    }
}
