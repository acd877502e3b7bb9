import QtQuick

// A row of pill buttons 38 px high, 8 px apart, centred in the row's width. Buttons that do not
// fit side by side go one under the other, each centred, 8 px apart; a button wider than the
// row on its own is narrowed to the row (its label elides) rather than leave the card.
Item {
    id: holder

    default property alias buttons: row.data
    readonly property alias row: row

    // The buttons shown, and their widths side by side with the gaps between them.
    readonly property int shownCount: {
        let count = 0
        for (let i = 0; i < row.children.length; ++i)
            count += row.children[i].visible ? 1 : 0
        return count
    }
    readonly property real sideBySideWidth: {
        let total = 0
        for (let i = 0; i < row.children.length; ++i)
            total += row.children[i].visible ? row.children[i].implicitWidth : 0
        return total + Math.max(0, holder.shownCount - 1) * row.columnSpacing
    }
    readonly property bool stacked: holder.width > 0 && sideBySideWidth > holder.width

    implicitHeight: row.implicitHeight
    implicitWidth: sideBySideWidth

    Grid {
        id: row
        x: Math.max(0, (holder.width - width) / 2)
        y: 0
        columns: holder.stacked ? 1 : Math.max(1, holder.shownCount)
        columnSpacing: 8
        rowSpacing: 8
        horizontalItemAlignment: Grid.AlignHCenter

        // Each button keeps its natural width unless the row is narrower.
        function fit() {
            for (let i = 0; i < row.children.length; ++i) {
                const b = row.children[i]
                b.width = Qt.binding(function () { return Math.min(b.implicitWidth, holder.width) })
            }
        }
        onChildrenChanged: fit()
        Component.onCompleted: fit()
    }
}
