import QtQuick
import Zazi.Foundation

// An on/off row of the settings page: icon, bold title, an optional caption under it and the
// switch at the right end. The row is 58 px high while its title and caption fit there (two
// caption lines at most in the page's column); a longer caption (the read-receipts
// explanation wraps to three lines in 189 px) makes the row as tall as its text plus a margin
// above and below, so the text never spills over the rows around it. The icon, the text and
// the switch stay centred in whatever height the row has. The row knows nothing of settings:
// the page gives it the state to show and takes `toggled` to the program.
Item {
    id: row

    property string title: ""
    property string caption: ""
    property string icon: ""
    // The glyph comes from the rounded icon set instead of the light one.
    property bool hugeicons_font: false
    // A named picture of the icon table, for a row whose code draws another picture elsewhere.
    property string iconName: ""
    property bool checked: false
    // The text column's width: what the paddings (2 × 16), the icon (23), the switch (44) and
    // the two gaps (2 × 14) leave.
    readonly property real textWidth: Math.max(0, width - 127)

    signal toggled(bool wanted)

    // The margin above and below the text of a row that had to grow.
    readonly property real grownMargin: 8

    height: textColumn.height <= 58 ? 58 : textColumn.height + 2 * grownMargin
    implicitHeight: height

    IconGlyph {
        objectName: "settings_row_icon"
        x: 16
        y: 0
        height: row.height
        size: 20
        glyph: row.icon
        named: row.iconName
        roundedSet: row.hugeicons_font
        color: ThemeColors.accent
    }

    Column {
        id: textColumn
        objectName: "settings_row_text"
        x: 53
        width: row.textWidth
        y: (row.height - height) / 2

        Text {
            objectName: "settings_row_title"
            width: row.textWidth
            text: row.title
            textFormat: Text.PlainText
            wrapMode: Text.NoWrap
            font.family: Fonts.text
            font.pixelSize: 14
            font.weight: Font.Bold
            color: ThemeColors.text
            Accessible.role: Accessible.StaticText
            Accessible.name: row.title
        }

        Loader {
            objectName: "settings_row_caption_slot"
            active: row.caption !== ""
            visible: active
            width: row.textWidth
            sourceComponent: Text {
                objectName: "settings_row_caption"
                width: row.textWidth // qmllint disable unqualified
                text: row.caption // qmllint disable unqualified
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.family: Fonts.text
                font.pixelSize: 12
                color: ThemeColors.textMuted
                Accessible.role: Accessible.StaticText
                Accessible.name: row.caption // qmllint disable unqualified
            }
        }
    }

    SettingsSwitch {
        objectName: "settings_switch"
        x: row.width - 60
        y: (row.height - 24) / 2
        checked: row.checked
        label: row.title
        onToggled: (wanted) => row.toggled(wanted)
    }
}
