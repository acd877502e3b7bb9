pragma ComponentBehavior: Bound

import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// The window's rules for a focus nobody placed: where the keyboard goes when the item that had
// it went away, and where a chat opened from a profile panel leaves it. Made once by the
// window, with the parts it reads and the window's own slots it looks at; it draws nothing.
Item {
    id: placement

    required property ShellPart shell
    required property ChatsPart chats
    required property MessagesPart messages
    required property ChatViewPart chat_view
    // The window's slots and columns the rules look at.
    required property Item sign_in_slot
    required property Item chat_view_slot
    required property Item chat_column
    required property Loader chats_slot
    required property Loader contacts_slot
    required property Loader calls_slot
    required property Loader settings_slot
    // The side tabs' cells, each holding its tab's button.
    required property Repeater tab_cells

    // The focus fell to nothing (its item went away, as the older-messages button does once
    // the history is all loaded, or the sign-in form once signed in): in an open chat it goes
    // on to the composer, elsewhere to the chosen side tab, so the keyboard is never left
    // without a place. A chat opened from the side column while its panel goes (a call in
    // the history, «Написать» in a contact's profile: the chats tab shows instead) leaves it
    // where opening the chat from the chat list does, on the open chat's row. A window that
    // is not active has no focus item at all: the one it had comes back with the activation,
    // so nothing is moved meanwhile (the composer's caret would blink in a window nobody
    // looks at).
    // How many times the resting focus has been looked at again, waiting for an overlay to go.
    property int focus_looks: 0
    function keep_focus_placed() {
        const at = placement.Window.activeFocusItem
        // The sign-in slot keeps the focus its form had, with nothing in it once signed in.
        const nowhere = at === null || at === placement.Window.contentItem || at === placement.sign_in_slot
        // A chat closed under the focus (deleted or left) hides its view with the focus still
        // in it, on a header button or in the composer: a key there would act on what no one
        // sees (Enter opening the menu of the chat that is gone, typing into the hidden box).
        const hidden_chat = at !== null && placement.messages.open_chat_id === ""
                            && KeyboardNav.holds(placement.chat_view_slot, at)
        if (!placement.Window.active || !placement.shell.signed_in
                || !(nowhere || hidden_chat || placement.focus_shows_nothing(at)))
            return
        // An open overlay places the focus itself, and one that has closed gives it back where
        // it was once it has gone, if that is still there: looked at again then. A focus put
        // behind an overlay meanwhile would be taken for where to go back to.
        if (KeyboardNav.overlayHolds(placement.Window.contentItem)) {
            if (placement.focus_looks < 20) {
                placement.focus_looks += 1
                keep_focus_placed_later.restart()
            }
            return
        }
        if (placement.messages.open_chat_id !== "") {
            if (!nowhere && !KeyboardNav.holds(placement.chat_column, at) && placement.focus_chat_list())
                return
            placement.chat_view.focus_composer_input()
            return
        }
        // A tab's cell holds its button alone.
        const cell = placement.tab_cells.itemAt(placement.chats.current_tab)
        if (cell !== null && cell.children.length > 0)
            cell.children[0].forceActiveFocus(Qt.OtherFocusReason)
    }
    // Where the focus rests shows nothing a user sees focused or a reader is told of: a side
    // list or the message list whose last row went, or one of the window's own side-panel and
    // overlay slots whose panel or overlay went with the item that had the focus (a side tab's
    // panel left, an overlay closed whose opener went too). A list or slot inside a panel, an
    // overlay or the chat column (a long text's pieces still coming, a call screen's button
    // changing under the focus) is theirs to look after.
    function focus_shows_nothing(at) {
        const slot = at as Loader
        const list = at as ListView
        const window_list = list !== null
                && (list.objectName === "side_list_view" || list.objectName === "message_list")
        const window_slot = slot !== null
                && (slot.parent === placement.Window.contentItem || slot === placement.chats_slot
                    || slot === placement.contacts_slot || slot === placement.calls_slot
                    || slot === placement.settings_slot)
        return (window_list && list.count === 0) || (window_slot && slot.item === null)
    }
    // The chat list takes the keyboard, on the open chat's row (which it makes current as it
    // takes it); false when the chats tab does not show it or it has no rows (no stop then).
    function focus_chat_list() {
        const panel = placement.chats_slot.item as Item
        if (panel === null || !placement.chats_slot.visible)
            return false
        const stop = panel.nextItemInFocusChain(true)
        if (stop === null || !KeyboardNav.holds(panel, stop))
            return false
        stop.forceActiveFocus(Qt.TabFocusReason)
        return true
    }
    // Looked at once the focus change is over: an item going away drops the focus on the
    // window's root only for a moment when something else takes it next.
    Timer {
        id: keep_focus_placed_later
        interval: 0
        onTriggered: placement.keep_focus_placed()
    }
    Connections {
        target: placement.Window.window
        function onActiveFocusItemChanged() {
            placement.focus_looks = 0
            keep_focus_placed_later.restart()
        }
    }
    Connections {
        target: placement.messages
        function onOpen_chat_idChanged() {
            if (placement.messages.open_chat_id === "")
                keep_focus_placed_later.restart()
        }
    }
    // A chat opened from a profile panel («Написать») leaves the focus on its row in the chat
    // list, as opening it from the list does, wherever the panel was opened from: the panel
    // closes as the chat opens (just before it, in the same turn) and gives the focus there,
    // not back to what opened it (a contact's row, gone with its tab, or a side tab or the
    // composer a reader's press left it on).
    property bool profile_just_closed: false
    Timer {
        id: profile_closing_over
        interval: 0
        onTriggered: placement.profile_just_closed = false
    }
    Connections {
        target: placement.chats
        function onProfile_panel_openChanged() {
            placement.profile_just_closed = !placement.chats.profile_panel_open
            if (placement.profile_just_closed)
                profile_closing_over.restart()
        }
    }
    Connections {
        target: placement.messages
        function onOpen_chat_idChanged() {
            if (!placement.profile_just_closed || placement.messages.open_chat_id === "")
                return
            placement.profile_just_closed = false
            const panel = placement.chats_slot.item as Item
            if (panel === null || !placement.chats_slot.visible)
                return
            const stop = panel.nextItemInFocusChain(true)
            if (stop !== null && KeyboardNav.holds(panel, stop))
                KeyboardNav.giveBackTo(placement.Window.contentItem, stop)
        }
    }
}
