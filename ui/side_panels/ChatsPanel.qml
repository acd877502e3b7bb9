pragma ComponentBehavior: Bound

import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// The chat list of the chats tab: one ChatRow per row of the window's chat model, the open
// chat's row marked. A click asks the program to open the chat; the row turns selected only
// when the program has opened it (the window's `open_chat_id`).
Item {
    id: panel
    objectName: "chats_panel"

    // The chat list the panel shows (chats), the open chat it marks (messages).
    required property ChatsPart chats
    required property MessagesPart messages

    readonly property ListView view: list.view

    implicitWidth: 340
    implicitHeight: 50

    SideList {
        id: list
        x: 0
        y: 0
        width: panel.width
        height: panel.height
        model: panel.chats.chat_model
        scrollBarName: "Прокрутка чатов"
        delegate: chatListItem
        reuseItems: true
    }

    // A focus scope whose row holds the focus inside it: the row is what the screen reader is
    // told has the focus, so it names the chat, not only the list. Outside a list (the rows
    // made out of sight below) it takes no focus and raises nothing.
    Component {
        id: chatListItem

        SideListItem {
            id: item
            objectName: "chat_list_item"
            required property var model
            required property string kind
            required property string letter
            required property string preview
            required property string time
            required property string title
            required property string avatar
            required property int unread
            required property bool has_avatar
            required property bool muted
            readonly property string chatId: item.model.id ?? ""

            width: attached ? ListView.view.width : chatRow.minimumWidth + 12
            height: 68
            onYChanged: rows_order_later.start()
            onActivated: panel.chats.on_open_chat(item.chatId)
            onReused: chatRow.tell()

            ChatRow {
                id: chatRow
                x: 6
                focus: true
                width: Math.max(item.width - 12, minimumWidth)
                kind: item.kind
                letter: item.letter
                preview: item.preview
                time: item.time
                title: item.title
                avatar: item.avatar
                unread: item.unread
                has_avatar: item.has_avatar
                muted: item.muted
                selected: item.attached && item.chatId !== "" && item.chatId === panel.messages.open_chat_id
                onClicked: {
                    if (item.attached)
                        panel.chats.on_open_chat(item.chatId)
                }

                FocusRing {
                    target: item
                    // On the row's own box: the rows fill their slots and the list clips at its
                    // edges, so a ring drawn outside would lose its top at the first row and
                    // its bottom at the last, and lie over the neighbouring rows.
                    x: 0
                    y: 0
                    width: chatRow.width
                    height: chatRow.height
                    cornerRadius: chatRow.radius
                    gap: 0
                    visible: item.activeFocus
                }
            }
        }
    }

    // Sample rows the program hands over once after the start, one more at each turn, then
    // none: made out of sight with the list's own row, so that the first list's first frame
    // finds every component of a row made, its fonts loaded and its texts laid out before. Not
    // in the list (its count, keys and current row never see them) and not in the tree a
    // reader walks; hidden, they tell a reader nothing while they are made.
    Item {
        objectName: "chat_row_warm_up"
        visible: false
        Accessible.ignored: true

        Repeater {
            model: panel.chats.chat_row_samples
            delegate: chatListItem
        }
    }

    // The rows in sight go to the program, which loads the avatars of those (and of a few
    // more either side) alone: a list of 100 000 chats does not download 100 000 pictures.
    function tell_rows_shown() {
        const v = list.view
        if (v === null || v.count === 0)
            return
        const first = Math.max(0, v.indexAt(1, v.contentY + 1))
        const bottom = v.indexAt(1, v.contentY + v.height - 1)
        // Rows the model has just written are laid out at the next frame: until then a view's
        // height of rows (68 px each) from the first.
        const last = bottom >= 0 ? bottom : Math.min(v.count - 1, first + Math.ceil(v.height / 68))
        panel.chats.on_chat_rows_shown(first, last)
    }
    // Once for all the moves of a scroll or a change, after them.
    Timer {
        id: rows_shown_later
        interval: 0
        onTriggered: panel.tell_rows_shown()
    }
    Connections {
        target: list.view
        function onContentYChanged() {
            rows_shown_later.restart()
        }
        function onHeightChanged() {
            rows_shown_later.restart()
        }
        function onCountChanged() {
            rows_shown_later.restart()
        }
    }

    // The list is one keyboard stop while it has rows (SideList: an empty list would hold a
    // focus nobody sees and a reader is told nothing of): Up and Down move the current row
    // (the list scrolls to keep it in view), Enter or Space opens its chat. The row of the
    // open chat is current when the list is reached.
    Binding {
        target: list.view
        property: "keyNavigationWraps"
        value: false
    }
    // The open chat's row is made current while the list is away from the focus (when the
    // panel is made, when the focus leaves it, and when a chat is opened another way): Tab
    // then lands on that row at once. Made current on the way in, the row the arrows last
    // stood on would take the focus first and a reader would hear it before the open chat's
    // row. The row is found in the model: a panel just made (the chats tab chosen as a chat
    // opens from elsewhere) has not made its rows yet.
    function current_to_open_chat() {
        const open = panel.messages.open_chat_id
        const model = panel.chats.chat_model
        const at = open !== "" && model !== null ? model.index_of("id", open) : -1
        if (at >= 0)
            list.view.currentIndex = at
    }
    Component.onCompleted: panel.current_to_open_chat()
    Connections {
        target: list.view
        function onActiveFocusChanged() {
            panel.current_to_open_chat()
        }
    }
    Connections {
        target: panel.messages
        function onOpen_chat_idChanged() {
            if (!list.view.activeFocus)
                panel.current_to_open_chat()
        }
    }
    // Rows moved (a chat went to the top): they are read, and Tab passes them, in the order
    // they are drawn.
    function put_rows_in_order() {
        if (list.view)
            KeyboardNav.readingOrder(list.view.contentItem)
    }
    // Once for all the rows a change moved, after they have all moved.
    Timer {
        id: rows_order_later
        interval: 0
        onTriggered: panel.put_rows_in_order()
    }
    // The view moves its rows as a frame is made, and the timer's turn comes only after that
    // frame: rows put in order then are stacked again in a frame of their own, one more for
    // every change while messages keep coming. Moved by the frame's layout, they are put in
    // order before it is drawn.
    Connections {
        target: panel.Window.window
        enabled: rows_order_later.running
        function onAfterAnimating() {
            rows_order_later.stop()
            panel.put_rows_in_order()
        }
    }

    Accessible.role: Accessible.List
    Accessible.name: "Чаты"
}
