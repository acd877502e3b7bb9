import QtQuick

// The reactions under a message: one chip per reaction, packed to the left 4 px apart on a
// single line that never wraps (many reactions widen the bubble instead).
Row {
    id: reactions
    objectName: "BubbleReactions"

    required property string message_id
    // The chips as the row producer makes them: records of emoji, count and mine.
    required property var reactions
    readonly property real minimumWidth: implicitWidth

    signal react(string message_id, string emoji)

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
