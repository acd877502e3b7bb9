import QtQuick

// The reactions under a message: one chip per reaction, packed to the left 4 px apart on a
// single line that never wraps (many reactions widen the bubble instead).
Row {
    id: reactions
    objectName: "BubbleReactions"

    property var message: ({})
    readonly property real minimumWidth: implicitWidth

    signal react(string message_id, string emoji)

    spacing: 4

    Repeater {
        model: reactions.message?.reactions ?? []
        delegate: BubbleReactionChip {
            required property var modelData
            reaction: modelData
            onActivated: emoji => reactions.react(reactions.message?.id ?? "", emoji) // qmllint disable unqualified
        }
    }
}
