import QtQuick
import Zazi.Foundation

// An on/off row of the settings page: icon, bold title, an optional caption under it and the
// switch at the right end, always 58 px high. The row knows nothing of settings: the page
// gives it the state to show and takes `toggled` to the program.
Item {
    id: row

    property string title: ""
    property string caption: ""
    property string icon: ""
    // The glyph comes from the rounded icon set instead of the light one.
    property bool hugeicons_font: false
    property bool checked: false
    // The text column's width: what the paddings (2 × 16), the icon (23), the switch (44) and
    // the two gaps (2 × 14) leave.
    readonly property real textWidth: Math.max(0, width - 127)

    signal toggled(bool wanted)

    height: 58
    implicitHeight: 58

    IconGlyph {
        objectName: "settings_row_icon"
        x: 16
        y: 0
        height: 58
        size: 20
        glyph: row.icon
        roundedSet: row.hugeicons_font
        color: ThemeColors.accent
    }

    Column {
        objectName: "settings_row_text"
        x: 53
        width: row.textWidth
        y: (58 - height) / 2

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
        y: 17
        checked: row.checked
        label: row.title
        onToggled: (wanted) => row.toggled(wanted)
    }
}
