import QtQuick
import QtQuick.Layouts
import Zazi.Foundation

// One fact of the profile panel: an icon, the value, and under it a small caption naming it.
// The panel sets the three texts and the row's size; the row only displays.
Item {
    id: row

    property string icon: ""
    property string caption: ""
    property string value: ""

    // The icon's box, then a 12 px gap, then the text column over the rest of the width.
    readonly property real iconBox: 18 * 1.15
    readonly property real textX: iconBox + 12

    implicitHeight: Math.max(iconBox, text_column.implicitHeight)
    implicitWidth: textX + text_column.implicitWidth

    IconGlyph {
        id: glyph
        objectName: "info_icon"
        // Centred in the row's height, however many lines the value takes.
        y: (row.height - row.iconBox) / 2
        width: row.iconBox
        height: row.iconBox
        size: 18
        glyph: row.icon
        color: ThemeColors.textMuted
    }
    ColumnLayout {
        id: text_column
        x: row.textX
        width: Math.max(0, row.width - row.textX)
        height: row.height
        spacing: 1

        Text {
            objectName: "info_value"
            Layout.fillWidth: true
            text: row.value
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Fonts.text
            font.pixelSize: Fonts.textPixelSize
            color: ThemeColors.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "info_caption"
            Layout.fillWidth: true
            text: row.caption
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Fonts.text
            font.pixelSize: 11
            color: ThemeColors.textMuted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
