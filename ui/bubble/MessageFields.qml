import QtQuick

// The fields of one message row, as the row producer makes them: roles of the message model,
// set on the item a list makes for the row. Every one is required, so a role the model lacks
// fails the item's making instead of showing an empty block. The message item is built on
// it, and the bubble reads the row's fields through it, typed.
Item {
    id: fields

    // The row data (the message model's role object); the message's id is read from it, as
    // `id` cannot name a property.
    required property var model
    readonly property string message_id: fields.model?.id ?? ""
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
}
