import QtQuick

// One message of the open chat, made by a list over the message model: the centred service
// line for kind "system" (exact match), otherwise the bubble. It keeps no state: every field
// it shows is a typed role of its row, as the row producer makes it, handed down to the line
// or the bubble and from there to the blocks. A role the model lacks fails the item's making
// (its properties are required) instead of showing an empty block. The clicks of the bubble's
// blocks come out as the six signals. The message list's row is this item with the window's
// wiring added (chat view's MessageListRow), so there is no item between the row and its
// content.
Item {
    id: message_item
    objectName: "MessageItem"

    // The row data (the message model's role object); the message's id is read from it, as
    // `id` cannot name a property.
    required property var model
    readonly property string message_id: message_item.model?.id ?? ""
    // The roles the line, the bubble and its blocks show.
    required property string kind
    required property string kind_word
    required property bool outgoing
    required property bool sending
    required property bool read
    required property bool edited
    required property bool highlighted
    required property string sender_name
    required property string sender_letter
    required property bool show_sender_avatar
    required property bool has_sender_avatar
    required property string sender_avatar
    required property string text
    required property string time_text
    required property string forwarded_from
    required property string reply_to_id
    required property string reply_author
    required property string reply_text
    required property bool has_media
    required property string media
    required property int media_width
    required property int media_height
    required property string file_name
    required property string file_ext
    required property string file_size
    required property string voice_label
    required property real voice_progress
    required property bool voice_playing
    required property bool is_downloading
    required property bool has_poll
    required property string poll_question
    required property string poll_summary
    required property bool poll_closed
    // Lists of plain records (text, share, chosen; emoji, count, mine).
    required property var poll_options
    required property var reactions

    // The list binds these to 0.72 × its width and to the chosen text size.
    property real max_bubble_width: width * 0.72
    property real text_size: 14
    // What a screen reader says for the whole message; the list composes it.
    property string accessible_label: ""
    // Shown instead of the line or the bubble when set (tests hand in a stand-in that reads
    // this item).
    property Component content_component: null
    // Whether the content has been laid out once (a bubble is not at once); until then its
    // height is not known.
    property bool content_laid_out: true
    readonly property Item content_item: content.item as Item

    signal menu_requested(string message_id, real x, real y)
    signal jump_to_message(string message_id)
    signal open_attachment(string message_id)
    signal react(string message_id, string emoji)
    signal toggle_voice(string message_id)
    signal vote(string message_id, int option)

    // The content keeps its own height (its implicit one): giving it this item's height back
    // would relayout it while its height is being read, a binding loop.
    implicitHeight: Math.max(0, message_item.content_item?.implicitHeight ?? 0)

    // The message is one node for a screen reader: this item, named by the whole label.
    Accessible.role: Accessible.StaticText
    Accessible.name: message_item.accessible_label

    // The same component stays loaded while the kind stays on the same side of "system", so
    // a changed row updates its content in place.
    Loader {
        id: content
        objectName: "message_item_slot"
        width: message_item.width
        sourceComponent: message_item.content_component ?? (message_item.kind === "system" ? systemLine : bubble)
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
            message_id: message_item.message_id
            kind: message_item.kind
            kind_word: message_item.kind_word
            outgoing: message_item.outgoing
            sending: message_item.sending
            read: message_item.read
            edited: message_item.edited
            highlighted: message_item.highlighted
            sender_name: message_item.sender_name
            sender_letter: message_item.sender_letter
            show_sender_avatar: message_item.show_sender_avatar
            has_sender_avatar: message_item.has_sender_avatar
            sender_avatar: message_item.sender_avatar
            text: message_item.text
            time_text: message_item.time_text
            forwarded_from: message_item.forwarded_from
            reply_to_id: message_item.reply_to_id
            reply_author: message_item.reply_author
            reply_text: message_item.reply_text
            has_media: message_item.has_media
            media: message_item.media
            media_width: message_item.media_width
            media_height: message_item.media_height
            file_name: message_item.file_name
            file_ext: message_item.file_ext
            file_size: message_item.file_size
            voice_label: message_item.voice_label
            voice_progress: message_item.voice_progress
            voice_playing: message_item.voice_playing
            is_downloading: message_item.is_downloading
            has_poll: message_item.has_poll
            poll_question: message_item.poll_question
            poll_summary: message_item.poll_summary
            poll_closed: message_item.poll_closed
            poll_options: message_item.poll_options
            reactions: message_item.reactions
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
