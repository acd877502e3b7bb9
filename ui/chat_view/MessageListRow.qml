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

    required property MessagesPart messages
    required property AccountPart account
    required property ChatViewPart chat_view
    // The row's number in the list.
    required property int index
    // The row data under the name the program's readers of a row use.
    readonly property var row: row_item.model
    // The row's number in the window's message model (oldest first): a list showing the
    // model newest first counts its rows from the other end.
    readonly property int model_row: {
        const view = row_item.ListView.view
        const rows = view !== null ? view.model as NewestFirstRows : null
        return rows !== null ? rows.count - 1 - row_item.index : row_item.index
    }

    // A row of the list to a screen reader (its name the spoken label), reached by the arrows.
    Accessible.role: Accessible.ListItem
    accessible_label: ChatViewRules.rowLabel(row_item.kind, row_item.outgoing, row_item.sender_name,
                                             row_item.time_text, row_item.kind_word,
                                             row_item.has_poll ? row_item.poll_question : "", row_item.text)
    max_bubble_width: row_item.width * 0.72
    // A row of the first screen of a chat just opened shows its message after the frame that
    // shows the chat, standing at its estimated height meanwhile: making every bubble of the
    // screen (blocks, texts, chips) in that one frame is what made opening a rich chat slow.
    // The list's model makes them a few at a time between the next frames. Asked once, when
    // the row is made (a call, which no change brings back): a row made later shows its
    // message at once, and so does a service line, which costs little.
    content_waits: {
        const view = row_item.ListView.view
        const rows = view !== null ? view.model as NewestFirstRows : null
        return rows !== null && row_item.kind !== "system" && rows.rows_arriving()
    }
    Component.onCompleted: {
        const view = row_item.ListView.view
        const rows = view !== null ? view.model as NewestFirstRows : null
        if (row_item.content_waits && rows !== null)
            rows.show_content_later(row_item)
        row_item.keep_reading_order()
        row_item.take_jump_focus()
    }
    // A row made or moved while the list stands still (made later, or come into view as the
    // rows below shrink or go) joins the list's children last: the rows are put back in the
    // order they are drawn, the order a screen reader reads them.
    onYChanged: row_item.keep_reading_order()
    function keep_reading_order() {
        if (row_item.ListView.view !== null && row_item.parent !== null)
            KeyboardNav.readingOrderLater(row_item.parent)
    }
    text_size: row_item.account.message_font_size

    function open_menu(x, y) {
        row_item.chat_view.message_menu_requested(row_item.model_row, x, y, false)
    }

    // The frame the message is drawn in (the bubble's body, the service line's pill), found
    // once the content is made: the focus ring goes round it and a menu opened by keys opens
    // at it. A test's own content has none; then it is the row itself.
    readonly property Item frame: row_item.frame_of(row_item.content_item)
    function frame_of(item) {
        const children = item ? item.children : []
        for (let i = 0; i < children.length; ++i) {
            const name = children[i].objectName
            if (name === "bubbleBody" || name === "systemPill")
                return children[i]
        }
        return null
    }
    // The menu key or Shift+F10: the message menu at the message's frame, below the top of
    // the list when the frame begins above it.
    function open_menu_by_keys() {
        // Strictly against null, as every object-typed value (see MessageItem's height).
        const f = row_item.frame !== null ? row_item.frame : row_item
        const at = f.mapToItem(null, 12, 12)
        const view = row_item.ListView.view
        const top = view ? view.mapToItem(null, 0, 12).y : at.y
        row_item.chat_view.message_menu_requested(row_item.model_row, at.x, Math.max(at.y, top), true)
    }

    // The list is the keyboard stop; inside its focus scope the current row holds the focus,
    // so a screen reader follows the message the arrows reach (the list moves the current row
    // and keeps it in view).
    focus: row_item.ListView.view !== null && row_item.ListView.isCurrentItem
    // Given the focus (back from its menu) the row becomes the current one.
    onActiveFocusChanged: {
        const view = row_item.ListView.view
        if (row_item.activeFocus && view && view.currentIndex !== row_item.index)
            view.currentIndex = row_item.index
    }
    // The place among the message's controls of the one that has the focus since a press by
    // keys (-1: none). The answer to a press (a vote, a reaction) makes the controls anew, and
    // the focus on the pressed one falls to the item around it, or to the list, held by no
    // message or control: it goes back to the control at that place (or to the message when
    // none is left). Moving elsewhere ends the watch.
    property int pressed_place: -1
    // The watch is made only once a control is pressed: most rows never have one.
    // qmllint disable unqualified
    Loader {
        objectName: "message_pressed_control_watch"
        active: row_item.pressed_place >= 0
        sourceComponent: Item {
            Connections {
                target: row_item.Window
                function onActiveFocusItemChanged() {
                    const at = row_item.Window.activeFocusItem
                    const view = row_item.ListView.view
                    const place = at !== null ? KeyboardNav.placeOf(row_item, at) : -1
                    if (place >= 0)
                        row_item.pressed_place = place
                    else if (at !== null && at !== row_item
                             && (KeyboardNav.holds(row_item, at) || (at === view && view.currentItem === row_item)))
                        refocus_later.restart()
                    else
                        row_item.pressed_place = -1
                }
            }
            // Once the focus change is over: the pressed control is still being taken down.
            Timer {
                id: refocus_later
                interval: 0
                onTriggered: row_item.refocus_pressed_place()
            }
        }
    }
    // qmllint enable unqualified
    function refocus_pressed_place() {
        const place = row_item.pressed_place
        row_item.pressed_place = -1
        if (place < 0 || !KeyboardNav.focusPlace(row_item, place))
            row_item.forceActiveFocus()
    }
    // The message's own controls (photo, video, file, play, poll options, reactions, the
    // quote; each marked `roving`) are reached from it by Right, and Left and Right move along
    // them; Enter or Space presses the focused one; Left from the first one or Escape is back
    // on the message. Up and Down go on to the next message as from the message itself.
    Keys.onPressed: function (event) {
        const at = row_item.Window.activeFocusItem
        const on_control = at !== null && at !== row_item
        if (event.key === Qt.Key_Menu
                || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            event.accepted = true
            row_item.open_menu_by_keys()
        } else if (event.key === Qt.Key_Escape) {
            event.accepted = true
            if (on_control)
                row_item.forceActiveFocus()
            else
                row_item.chat_view.focus_composer_input()
        } else if (event.key === Qt.Key_Right || event.key === Qt.Key_Left) {
            const delta = event.key === Qt.Key_Right ? 1 : -1
            if (!on_control)
                event.accepted = delta > 0 && KeyboardNav.first(row_item)
            else if (!KeyboardNav.step(row_item, at, delta) && delta < 0)
                row_item.forceActiveFocus()
            event.accepted = event.accepted || on_control
        } else if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
            // The list steps from its current row: make it this message first, since the
            // focus may have come back here (from the photo viewer, a click) while the list's
            // current row was elsewhere. Not accepted: the list goes on to the next message.
            const view = row_item.ListView.view
            if (view && view.currentIndex !== row_item.index)
                view.currentIndex = row_item.index
        } else if (on_control && !event.isAutoRepeat && (event.key === Qt.Key_Space
                                                         || event.key === Qt.Key_Return
                                                         || event.key === Qt.Key_Enter)) {
            row_item.pressed_place = KeyboardNav.placeOf(row_item, at)
            // The control made anew, the focus falls meanwhile to a slot around it: no
            // reader hears the message before the control again.
            KeyboardNav.passFocusOn(at, row_item)
            event.accepted = KeyboardNav.press(at)
        }
    }

    onMenu_requested: (id, x, y) => row_item.open_menu(x, y)
    // A jump asked from the message that holds the focus (its quote pressed by keys) takes the
    // focus on to the message jumped to once that shows: the view leaves this one behind, and
    // a focus left on it would be off-screen, heard as this message and gone on from it.
    onJump_to_message: id => {
        const at = row_item.Window.activeFocusItem
        row_item.chat_view.jump_focus_id = at !== null && KeyboardNav.holds(row_item, at) ? id : ""
        row_item.messages.on_jump_to_message(id)
    }
    // Shown marked before the jump's focus is asked for it (the chat's search closes and
    // serves its choice first, the message already in the page): taken then.
    readonly property bool takes_jump_focus: row_item.highlighted && row_item.message_id !== ""
                                             && row_item.message_id === row_item.chat_view.jump_focus_id
    onTakes_jump_focusChanged: row_item.take_jump_focus()
    // The message a jump by keys went to, shown marked: it becomes the list's current row,
    // which has the focus, unless the focus has left the list meanwhile. While an overlay
    // that closed is yet to give the focus back (to the list, from the chat's search), the
    // list hands it to this row as it takes it.
    function take_jump_focus() {
        const view = row_item.ListView.view
        if (!row_item.takes_jump_focus || view === null)
            return
        // Cleared after this turn, not while the change that called this is told: clearing it
        // there would ask for this binding again in the middle of its own write.
        const chat_view = row_item.chat_view
        const id = row_item.message_id
        Qt.callLater(() => {
            if (chat_view.jump_focus_id === id)
                chat_view.jump_focus_id = ""
        })
        if (view.activeFocus) {
            view.currentIndex = row_item.index
            row_item.forceActiveFocus()
        } else if (KeyboardNav.focusComingBack(view)) {
            view.currentIndex = row_item.index
        }
    }
    onOpen_attachment: id => row_item.messages.on_attachment_open(id)
    onReact: (id, emoji) => row_item.messages.on_react(id, emoji)
    onToggle_voice: id => row_item.messages.on_voice_play_toggle(id)
    onVote: (id, option) => row_item.messages.on_poll_vote(id, option)

    // Out of a list (the rows made out of sight after the start) as wide as the list would
    // have it, from the moment it is made: a bubble made narrow and widened after re-enters its
    // own width binding, its texts having wrapped at the narrow width first.
    width: ListView.view ? ListView.view.width : row_item.chat_view.message_list_visible_width
    // A bubble learns its height when its column is first laid out, at the next polish, but
    // the list reads a new row's height at once: with the bubble's empty height it would take
    // every new row for a low one and make several screens of rows to fill its view, most of
    // them thrown away again in the same frame once the real heights are in. Until then the
    // row gives a rough height from its row data instead.
    readonly property real estimated_height: {
        const line_width = Math.max(40, row_item.chat_view.message_list_visible_width * 0.72 - 24)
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
        // Reactions: lines of 24 px chips about 44 px wide, 4 apart both ways.
        const reactions = row_item.reactions?.length ?? 0
        if (reactions > 0)
            h += 4 + 28 * Math.ceil(reactions / Math.max(1, Math.floor((line_width + 4) / 48))) - 4
        return h
    }
    implicitHeight: Math.max(0, row_item.content_laid_out ? (row_item.content_item !== null ? row_item.content_item.implicitHeight : 0)
                                                          : row_item.estimated_height)
    height: implicitHeight

    // Our interface: Qt Quick's would call the row focusable because it is a text, though the
    // row is no Tab stop of its own (the list is; the row says when it holds the focus).
    readonly property bool ownAccessibleInterface: AccessibleItems.installed

    // Round the message's frame, in the 3 px the content leaves above and below it. Made only
    // while the row holds the focus: most rows never do, and the list makes its rows in view
    // all at once when a chat opens. The ring's component reads the row by its id, which Qt
    // 6.4's qmllint reports as unqualified (as in MessageItem).
    // qmllint disable unqualified
    Loader {
        objectName: "message_focus_ring_slot"
        active: row_item.activeFocus
        sourceComponent: FocusRing {
            target: row_item
            readonly property Rectangle rounded: row_item.frame as Rectangle
            x: (row_item.frame ? row_item.frame.x : 0) - 3
            y: (row_item.frame ? row_item.frame.y : 0) - 3
            width: (row_item.frame ? row_item.frame.width : row_item.width) + 6
            height: (row_item.frame ? row_item.frame.height : row_item.height) + 6
            gap: 0
            cornerRadius: rounded ? rounded.radius + 3 : 0
        }
    }
    // qmllint enable unqualified
}
