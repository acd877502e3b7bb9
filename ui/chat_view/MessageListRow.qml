import QtQuick
import Zazi.Foundation
import Zazi.MainWindow
import Zazi.ChatView

// One row of the message list: the message item of the row's message, as wide as the list
// and as high as the item (never negative). The item gets the bubble cap (0.72 × the list
// width) and the chosen text size, and its six callbacks go to the window unchanged; the
// menu request opens the message menu over this row.
Item {
    id: row_item
    objectName: "message_list_row"

    required property AppWindowBase app
    // Set by the window's list: the row's number and its live row data (null when missing).
    property int row_index: -1
    property var row: null
    // The message item to show; tests hand in their own.
    property url item_source: ChatViewRules.messageItemUrl

    readonly property string accessible_label: ChatViewRules.rowLabel(
        row_item.row?.kind ?? "", row_item.row?.outgoing ?? false, row_item.row?.sender_name ?? "",
        row_item.row?.time_text ?? "", row_item.row?.kind_word ?? "", row_item.row?.text ?? "")

    // The window's functions that the menus add (untyped: a window without them is fine).
    readonly property var window_functions: row_item.app

    function open_menu(x, y) {
        const w = row_item.window_functions
        if (w && typeof w.open_message_menu === "function")
            w.open_message_menu(row_item.row_index, x, y)
    }

    implicitHeight: Math.max(0, (content.item as Item)?.implicitHeight ?? 0)
    height: implicitHeight

    // Our interface: Qt Quick's would call the row focusable because it is a text, though the
    // row never takes the focus.
    readonly property bool ownAccessibleInterface: AccessibleItems.installed
    Accessible.role: Accessible.StaticText
    Accessible.name: row_item.accessible_label

    Loader {
        id: content
        objectName: "message_item_slot"
        width: row_item.width
        source: row_item.item_source
        onLoaded: {
            const it = content.item
            it.message = Qt.binding(function () { return row_item.row ?? ({}) })
            it.max_bubble_width = Qt.binding(function () { return row_item.width * 0.72 })
            it.text_size = Qt.binding(function () { return row_item.app.message_font_size })
            if ("accessible_label" in it)
                it.accessible_label = Qt.binding(function () { return row_item.accessible_label })
            it.menu_requested.connect(function (r, x, y) { row_item.open_menu(x, y) })
            it.jump_to_message.connect(function (id) { row_item.app.on_jump_to_message(id) })
            it.open_attachment.connect(function (id) { row_item.app.on_attachment_open(id) })
            it.react.connect(function (id, emoji) { row_item.app.on_react(id, emoji) })
            it.toggle_voice.connect(function (id) { row_item.app.on_voice_play_toggle(id) })
            it.vote.connect(function (id, index) { row_item.app.on_poll_vote(id, index) })
        }
    }
}
