import QtQuick

// One message of the open chat: the centred service line for kind "system" (exact match),
// otherwise the bubble. It keeps no state; everything it shows comes from `message`, the
// row's data (a role object of the message model, or a plain map). The clicks of the
// bubble's blocks come out as the six signals. The message list does not use it: its row
// picks the service line or the bubble itself, with no item between.
Item {
    id: messageItem
    objectName: "MessageItem"

    property var message: ({})
    // The list row binds these to 0.72 × the list width and to the chosen text size.
    property real max_bubble_width: width * 0.72
    property real text_size: 14
    // Read out for the whole row; the list row composes it.
    property string accessible_label: ""

    readonly property bool is_system: (messageItem.message?.kind ?? "") === "system"

    signal menu_requested(var row, real x, real y)
    signal jump_to_message(string message_id)
    signal open_attachment(string message_id)
    signal react(string message_id, string emoji)
    signal toggle_voice(string message_id)
    signal vote(string message_id, int option)

    // The child keeps its own height (its implicit one): giving it this item's height back
    // would relayout it while its height is being read, a binding loop.
    implicitHeight: Math.max(0, (child.item as Item)?.implicitHeight ?? 0)

    Accessible.role: Accessible.Grouping
    Accessible.name: messageItem.accessible_label

    // The same component stays loaded while the kind stays on the same side of "system", so
    // a refreshed row updates the child in place.
    Loader {
        id: child
        width: messageItem.width
        sourceComponent: messageItem.is_system ? systemLine : bubble
    }

    // The two components read the item by its id, which Qt 6.4's qmllint reports as
    // unqualified; its own remedy, bound components, makes the lint fail on every file.
    Component {
        id: systemLine
        SystemMessageLine {
            message: messageItem.message // qmllint disable unqualified
            max_bubble_width: messageItem.max_bubble_width // qmllint disable unqualified
        }
    }

    Component {
        id: bubble
        MessageBubble {
            message: messageItem.message // qmllint disable unqualified
            max_bubble_width: messageItem.max_bubble_width // qmllint disable unqualified
            text_size: messageItem.text_size // qmllint disable unqualified
            onMenu_requested: (row, x, y) => messageItem.menu_requested(row, x, y) // qmllint disable unqualified
            onJump_to_message: id => messageItem.jump_to_message(id) // qmllint disable unqualified
            onOpen_attachment: id => messageItem.open_attachment(id) // qmllint disable unqualified
            onReact: (id, emoji) => messageItem.react(id, emoji) // qmllint disable unqualified
            onToggle_voice: id => messageItem.toggle_voice(id) // qmllint disable unqualified
            onVote: (id, option) => messageItem.vote(id, option) // qmllint disable unqualified
        }
    }
}
