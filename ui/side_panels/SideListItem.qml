import QtQuick

// The focus scope a side list's row sits in (chats, contacts, calls). Inside the list's focus
// scope the current row holds the focus, so a screen reader follows the row the arrows reach
// and is told of the entry, not the list. The new current row takes the focus from the old one
// in one step: a binding would first take it from the old row, leaving it with the list, which
// a reader then names before every row. Enter or Space raises `activated`, as a click does.
FocusScope {
    id: item

    required property int index

    // The list is gone while the panel is torn down: then the row matches nothing and raises
    // nothing.
    readonly property bool attached: ListView.view !== null

    signal activated()

    ListView.onIsCurrentItemChanged: if (ListView.isCurrentItem) item.focus = true
    Component.onCompleted: if (attached && ListView.isCurrentItem) item.focus = true
    // A row given the focus another way (assistive technology's "set focus") becomes the
    // current row, so the arrows go on from it.
    onActiveFocusChanged: if (activeFocus && attached && !ListView.isCurrentItem) ListView.view.currentIndex = index
    Keys.onPressed: function (event) {
        if (!event.isAutoRepeat && item.attached
                && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
            event.accepted = true
            item.activated()
        }
    }
}
