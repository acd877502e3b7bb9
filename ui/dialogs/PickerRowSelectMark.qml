import QtQuick
import Zazi.Foundation

// The round selection mark of a picker row: hollow while the entry is not chosen, filled with
// a check while it is. Hollow, its ring is all that shows the row can be ticked: it is drawn in
// the muted text colour, which stands out from the card (the border colour, a hairline's, does
// not).
Rectangle {
    id: mark
    objectName: "picker_row_mark"

    property bool marked: false

    width: 22
    height: 22
    radius: 11
    border.width: 2
    border.color: marked ? ThemeColors.accent : ThemeColors.textMuted
    color: marked ? ThemeColors.accent : "transparent"

    Loader {
        objectName: "picker_row_check_slot"
        active: mark.marked
        anchors.fill: parent
        sourceComponent: Item {
            IconGlyph {
                objectName: "picker_row_check"
                glyph: "\uf26e"
                roundedSet: true
                size: 13
                height: Math.max(13, implicitHeight)
                x: (22 - width) / 2
                y: (22 - height) / 2
                color: ThemeColors.onAccent
            }
        }
    }
}
