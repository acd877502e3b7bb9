import QtQuick

// Stands in for the bubble module's message item in the row tests: the same inputs and six
// signals, and a height taken from the row's "h" role. It draws a plain pill so that rows
// show on screenshots.
Item {
    id: fixture

    property var message: ({})
    property real max_bubble_width: 0
    property real text_size: 0
    property string accessible_label: ""

    signal menu_requested(var row, real x, real y)
    signal jump_to_message(string message_id)
    signal open_attachment(string message_id)
    signal react(string message_id, string emoji)
    signal toggle_voice(string message_id)
    signal vote(string message_id, int option)

    objectName: "fixture_item_" + (message?.id ?? "")
    implicitHeight: message?.h ?? 0

    Rectangle {
        readonly property bool own: (fixture.message?.id ?? "").length % 2 === 0
        x: own ? fixture.width - width - 14 : 14
        y: 3
        width: Math.min(fixture.max_bubble_width, 220)
        height: Math.max(0, fixture.height - 6)
        radius: 16
        color: "#808A94A6"
    }
}
