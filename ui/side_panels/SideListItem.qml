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
    // Given another row of the list after it was kept out of sight (a list that reuses its
    // rows): whatever the row holds of its own, it takes again from the new one.
    signal reused()

    // Kept for reuse, the row is out of the scene and of the tree a reader walks: the list
    // leaves it where it was, only no longer drawn, and a reader would still find it.
    property bool pooled: false
    visible: !pooled
    ListView.onPooled: item.pooled = true
    ListView.onReused: {
        item.pooled = false
        item.reused()
    }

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
