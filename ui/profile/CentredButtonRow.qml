import QtQuick

// A row of pill buttons 38 px high, 8 px apart, centred in the row's width. Buttons that do not
// fit keep their full widths: the group then starts at the left edge and runs past the right
// one, since a squeezed or wrapped label would be unreadable.
Item {
    id: holder

    default property alias buttons: row.data
    readonly property alias row: row

    implicitHeight: 38
    implicitWidth: row.implicitWidth

    Row {
        id: row
        x: Math.max(0, (holder.width - implicitWidth) / 2)
        y: 0
        height: 38
        spacing: 8
    }
}
