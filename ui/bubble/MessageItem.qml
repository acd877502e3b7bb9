import QtQuick

// One message of the open chat, made by a list over the message model: the centred service
// line for kind "system" (exact match), otherwise the bubble. It keeps no state: every field
// it shows is a typed, required role of its row (MessageFields), handed to the bubble as the
// typed row and from there to the blocks as their own typed properties. The clicks of the
// bubble's blocks come out as the six signals. The message list's row is this item with the
// window's wiring added (chat view's MessageListRow), so there is no item between the row and
// its content.
MessageFields {
    id: message_item
    objectName: "MessageItem"

    // The list binds these to 0.72 × its width and to the chosen text size.
    property real max_bubble_width: width * 0.72
    property real text_size: 14
    // What a screen reader says for the whole message; the list composes it.
    property string accessible_label: ""
    // Shown instead of the line or the bubble when set (tests hand in a stand-in that reads
    // this item).
    property Component content_component: null
    // Whether the content has been made and laid out once (a bubble is not at once); until
    // then its height is not known.
    property bool content_laid_out: false
    // Whether the content waits (a list's row of a chat just opened, until the frame that
    // shows the chat is drawn): it is made when this turns false.
    property bool content_waits: false
    readonly property Item content_item: content.item as Item

    signal menu_requested(string message_id, real x, real y)
    signal jump_to_message(string message_id)
    signal open_attachment(string message_id)
    signal react(string message_id, string emoji)
    signal toggle_voice(string message_id)
    signal vote(string message_id, int option)

    // The content keeps its own height (its implicit one): giving it this item's height back
    // would relayout it while its height is being read, a binding loop.
    // A value of an object type is tested against null strictly (`!== null`), never with `??`,
    // `?.` or `!= null`: Qt 6.4's QML compiler, compiling to C++, turns the loose test into a
    // comparison of the pointer as a boolean with null, which never matches, so a null object
    // counts as set (the list's rows stayed empty).
    implicitHeight: Math.max(0, message_item.content_item !== null ? message_item.content_item.implicitHeight : 0)

    // The message is one node for a screen reader: this item, named by the whole label.
    Accessible.role: Accessible.StaticText
    Accessible.name: message_item.accessible_label

    // The same component stays loaded while the kind stays on the same side of "system", so
    // a changed row updates its content in place.
    Loader {
        id: content
        objectName: "message_item_slot"
        width: message_item.width
        active: !message_item.content_waits
        sourceComponent: message_item.content_component !== null ? message_item.content_component
                                                                 : (message_item.kind === "system" ? systemLine : bubble)
        onLoaded: {
            const it = content.item
            message_item.content_laid_out = Qt.binding(function () { return it.laid_out ?? true })
        }
    }

    // The two components read this item by its id, which Qt 6.4's qmllint reports as
    // unqualified; its own remedy, bound components, makes the lint fail on every file.
    // qmllint disable unqualified
    Component {
        id: systemLine
        SystemMessageLine {
            text: message_item.text
            max_bubble_width: message_item.max_bubble_width
        }
    }

    Component {
        id: bubble
        MessageBubble {
            row: message_item
            max_bubble_width: message_item.max_bubble_width
            text_size: message_item.text_size
            onMenu_requested: (id, x, y) => message_item.menu_requested(id, x, y)
            onJump_to_message: id => message_item.jump_to_message(id)
            onOpen_attachment: id => message_item.open_attachment(id)
            onReact: (id, emoji) => message_item.react(id, emoji)
            onToggle_voice: id => message_item.toggle_voice(id)
            onVote: (id, option) => message_item.vote(id, option)
        }
    }
    // qmllint enable unqualified
}
