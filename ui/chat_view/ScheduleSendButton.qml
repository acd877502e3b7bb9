import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// Next to the send button while there is text to send: opens the menu of later send times.
// The window opens that menu (one at a time); a window without it does nothing.
IconButton {
    id: button
    objectName: "schedule_send_button"

    required property AppWindowBase app

    // The window's functions that the menus add (untyped: a window without them is fine).
    readonly property var window_functions: button.app

    function open_menu() {
        const w = button.window_functions
        if (w && typeof w.open_schedule_menu === "function")
            w.open_schedule_menu()
    }

    glyph: "\ue956"
    accessibleLabel: "Отправить позже"
    onClicked: button.open_menu()
}
