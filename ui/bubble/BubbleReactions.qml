import QtQuick

// The reactions under a message: one chip per reaction, packed to the left 4 px apart. The row
// asks for the width of all its chips on one line, which widens the bubble up to its cap; the
// chips that do not fit in the widest bubble go on in a next line, 4 px below, so that every
// chip is drawn inside its bubble, reached by the arrows and met by a reader. A chip wider
// than the row itself keeps to the row's width. (How many chips a message makes is bounded
// where its row is made.)
Item {
    id: reactions
    objectName: "BubbleReactions"

    required property string message_id
    // The chips as the row producer makes them: records of emoji, count and mine.
    required property var reactions

    // All the chips on one line, read from every chip's own width (never from the lines'
    // layout, which follows the width this gives).
    implicitWidth: {
        let sum = 0
        let count = 0
        const all = chips.children
        for (let i = 0; i < all.length; ++i) {
            if (all[i].objectName !== "BubbleReactionChip")
                continue
            sum += all[i].implicitWidth
            ++count
        }
        return count > 0 ? sum + 4 * (count - 1) : 0
    }
    // The widest the row may be: the bubble's cap less the body's padding (none while the list
    // has not given the bubble its cap yet).
    property real max_width: Infinity
    // The row needs its widest chip, but never more than the cap allows: a chip wider than
    // that keeps to the row's width.
    readonly property real minimumWidth: {
        let widest = 0
        const all = chips.children
        for (let i = 0; i < all.length; ++i) {
            if (all[i].objectName === "BubbleReactionChip")
                widest = Math.max(widest, all[i].implicitWidth)
        }
        return Math.max(0, Math.min(widest, reactions.max_width))
    }
    implicitHeight: Math.max(24, chips.implicitHeight)

    signal react(string message_id, string emoji)

    Flow {
        id: chips
        objectName: "reactionChips"
        width: reactions.width
        spacing: 4

        Repeater {
            model: reactions.reactions
            delegate: BubbleReactionChip {
                required property var modelData
                emoji: modelData.emoji
                count: modelData.count
                mine: modelData.mine
                max_width: chips.width // qmllint disable unqualified
                onActivated: emoji => reactions.react(reactions.message_id, emoji) // qmllint disable unqualified
            }
        }
    }
}
