import QtQuick

// The reactions under a message: one chip per reaction, packed to the left 4 px apart on a
// single line that never wraps. The row asks for the width of all its chips, which widens the
// bubble up to its cap, and needs only its first chip within the cap: past the cap it keeps
// the bubble's width, and the chips that do not fit whole in it are left out (not drawn, not
// reached by the arrows, not met by a reader) rather than run past the bubble and the
// window's edge. The chips before them keep their places. (How many chips a message makes is
// bounded where its row is made.)
Item {
    id: reactions
    objectName: "BubbleReactions"

    required property string message_id
    // The chips as the row producer makes them: records of emoji, count and mine.
    required property var reactions

    // Read from every chip's own width, never from the line's, which leaves out the chips
    // that do not fit: a bubble sized by the chips it shows would shrink and leave out more.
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
    // The widest the row may be: the bubble's cap less the body's padding (none while the list
    // has not given the bubble its cap yet).
    property real max_width: Infinity
    // The row needs its first chip, but never more than the cap allows: past it the row keeps
    // the bubble's width and leaves the chips out instead.
    readonly property real minimumWidth: {
        const all = chips.children
        for (let i = 0; i < all.length; ++i) {
            if (all[i].objectName === "BubbleReactionChip")
                return Math.max(0, Math.min(all[i].width, reactions.max_width))
        }
        return 0
    }
    implicitHeight: 24

    // How many chips, from the first, fit whole in the row's width.
    readonly property int fitting: {
        let end = -4
        let count = 0
        const all = chips.children
        for (let i = 0; i < all.length; ++i) {
            if (all[i].objectName !== "BubbleReactionChip")
                continue
            end += 4 + all[i].width
            if (end > reactions.width)
                break
            ++count
        }
        return count
    }

    signal react(string message_id, string emoji)

    Row {
        id: chips
        objectName: "reactionChips"
        spacing: 4

        Repeater {
            model: reactions.reactions
            delegate: BubbleReactionChip {
                required property var modelData
                required property int index
                emoji: modelData.emoji
                count: modelData.count
                mine: modelData.mine
                fits: index < reactions.fitting // qmllint disable unqualified
                onActivated: emoji => reactions.react(reactions.message_id, emoji) // qmllint disable unqualified
            }
        }
    }
}
