import QtQuick
import Zazi.Foundation
import Zazi.MainWindow
import Zazi.Bubble
import Zazi.ChatView

// One row of the message list, the list's delegate itself: the message item (the service
// line or the bubble, chosen by the row's kind, fed the row's typed roles) as wide as the
// list and as high as its content (never negative), with the window's wiring added: the
// bubble cap (0.72 × the list width), the chosen text size, the spoken label, and the six
// callbacks sent to the window unchanged; the menu request opens the message menu over this
// row.
MessageItem {
    id: row_item
    objectName: "message_list_row"

    required property AppWindowBase app
    // The row's number in the list.
    required property int index
    // The row data under the name the program's readers of a row use.
    readonly property var row: row_item.model

    accessible_label: ChatViewRules.rowLabel(row_item.kind, row_item.outgoing, row_item.sender_name,
                                             row_item.time_text, row_item.kind_word, row_item.text)
    max_bubble_width: row_item.width * 0.72
    text_size: row_item.app.message_font_size

    // The window's functions that the menus add (untyped: a window without them is fine).
    readonly property var window_functions: row_item.app

    function open_menu(x, y) {
        const w = row_item.window_functions
        if (w && typeof w.open_message_menu === "function")
            w.open_message_menu(row_item.index, x, y)
    }

    onMenu_requested: (id, x, y) => row_item.open_menu(x, y)
    onJump_to_message: id => row_item.app.on_jump_to_message(id)
    onOpen_attachment: id => row_item.app.on_attachment_open(id)
    onReact: (id, emoji) => row_item.app.on_react(id, emoji)
    onToggle_voice: id => row_item.app.on_voice_play_toggle(id)
    onVote: (id, option) => row_item.app.on_poll_vote(id, option)

    width: ListView.view ? ListView.view.width : 0
    // A bubble learns its height when its column is first laid out, at the next polish, but
    // the list reads a new row's height at once: with the bubble's empty height it would take
    // every new row for a low one and make several screens of rows to fill its view, most of
    // them thrown away again in the same frame once the real heights are in. Until then the
    // row gives a rough height from its row data instead.
    readonly property real estimated_height: {
        const line_width = Math.max(40, row_item.app.message_list_visible_width * 0.72 - 24)
        const k = row_item.kind
        const media = k === "image" || k === "sticker" || k === "gif" || k === "video" || k === "video_note"
        let h = 6 + 18 + 14
        if (!row_item.outgoing && row_item.sender_name !== "") h += 4 + 16
        if (row_item.forwarded_from !== "") h += 4 + 16
        if (row_item.reply_author !== "") h += 4 + 38
        if (media) h += 4 + row_item.media_height
        else if (k === "voice") h += 4 + 42
        else if (k === "file") h += 4 + 44
        else if (row_item.kind_word !== "" && !row_item.has_poll) h += 4 + 18
        if (row_item.has_poll) h += 4 + 56 + 40 * (row_item.poll_options?.length ?? 0)
        const text = row_item.text
        if (text !== "")
            h += 4 + 18 * (text.split("\n").length + Math.floor(text.length * 7 / line_width))
        if ((row_item.reactions?.length ?? 0) > 0) h += 4 + 24
        return h
    }
    implicitHeight: Math.max(0, row_item.content_laid_out ? (row_item.content_item?.implicitHeight ?? 0)
                                                          : row_item.estimated_height)
    height: implicitHeight

    // Our interface: Qt Quick's would call the row focusable because it is a text, though the
    // row never takes the focus.
    readonly property bool ownAccessibleInterface: AccessibleItems.installed
}
