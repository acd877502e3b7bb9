pragma ComponentBehavior: Bound

import QtQuick
import Zazi.Foundation

// The scrolling list of the side panels: a vertical list view of fixed-height slots with the
// foundation's scroll bar at its right edge, shown only while the rows do not fit. The view
// keeps its position while the model's rows change (the models update row by row), and a
// new list starts at the top. The list is one keyboard stop: Up and Down move its current row,
// which the view keeps in sight; the row that holds the focus takes Enter.
Item {
    id: frame

    property alias model: view.model
    property alias delegate: view.delegate
    // Rows that leave the view are kept and given the next row that comes into it, instead of
    // being thrown away and made again (a busy account moves a chat to the top many times a
    // second). Their delegates must take everything from the row they are given.
    property alias reuseItems: view.reuseItems
    readonly property ListView view: view
    readonly property ScrollBar scrollBar: scrollBar
    // The scroll bar's name for a reader: which list it moves.
    property alias scrollBarName: scrollBar.accessibleName

    // A wheel turn that the view does not take because it is already at that end still
    // belongs to the list; only a turn without any movement goes on to the elements around.
    MouseArea {
        objectName: "side_list_wheel_end"
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: (wheel) => {
            wheel.accepted = Math.abs(wheel.angleDelta.y) > 1e-6 || Math.abs(wheel.angleDelta.x) > 1e-6
                             || Math.abs(wheel.pixelDelta.y) > 1e-6 || Math.abs(wheel.pixelDelta.x) > 1e-6
        }
    }

    ListView {
        id: view
        objectName: "side_list_view"
        x: 0
        y: 0
        width: frame.width
        height: frame.height
        clip: true
        orientation: ListView.Vertical
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        // Qt refuses to take an item out of the Tab order while it has the focus (it stays a stop
        // for good): with `activeFocus` in the binding, it is read again once the focus moves on.
        activeFocusOnTab: count > 0 || activeFocus
        keyNavigationWraps: false
        // The view lays out rows the program wrote once a frame; a quick typist's Tab can come
        // before that frame, and the row about to go would take the focus and the Enter after
        // it. Entering the list lays them out at once, so the focus lands on a row now shown.
        onActiveFocusChanged: if (activeFocus) view.forceLayout()
        spacing: 0
        // Nothing draws a highlight here, but the toolkit moves an invisible one to the current
        // row at its own pace (400 px a second), and every step of it is a frame drawn: the
        // open chat's row pushed far down by new messages elsewhere kept the window drawing for
        // as long as the move took. It goes there at once.
        highlightMoveDuration: 0
        highlightResizeDuration: 0
        // Only the rows in view (and a little beyond) exist; those scrolling in and out of view
        // tell a reader so.
        cacheBuffer: 340
        Component.onCompleted: AccessibleItems.tellRowsInView(view)
    }

    ScrollBar {
        id: scrollBar
        objectName: "side_list_scroll_bar"
        flickable: view
    }
}
