import QtQuick

// The reactions under a message: one chip per reaction, packed to the left 4 px apart, on as
// many lines as the bubble's width needs (each line 4 px below the one above). The row asks
// for the width of all its chips on one line, which widens the bubble up to its cap; past the
// cap the chips wrap inside the bubble instead of running past it and the window's edge. The
// least it needs is its widest chip. (How many chips a message shows is bounded where its row
// is made.)
Item {
    id: reactions
    objectName: "BubbleReactions"

    required property string message_id
    // The chips as the row producer makes them: records of emoji, count and mine.
    required property var reactions

    // Read from the chips' own widths, never from the lines' (which follow this item's width).
    implicitWidth: {
        let sum = 0
        let count = 0
        const all = chips.children
        for (let i = 0; i < all.length; ++i) {
            if (all[i].objectName !== "BubbleReactionChip")
                continue
            sum += all[i].width
            ++count
        }
        return count > 0 ? sum + 4 * (count - 1) : 0
    }
    readonly property real minimumWidth: {
        let widest = 0
        const all = chips.children
        for (let i = 0; i < all.length; ++i) {
            if (all[i].objectName === "BubbleReactionChip")
                widest = Math.max(widest, all[i].width)
        }
        return widest
    }
    implicitHeight: chips.implicitHeight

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
                onActivated: emoji => reactions.react(reactions.message_id, emoji) // qmllint disable unqualified
            }
        }
    }
}
