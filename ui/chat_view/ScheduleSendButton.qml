import QtQuick
import Zazi.Foundation

// Next to the send button while there is text to send: opens the menu of later send times.
// The window opens that menu (one at a time).
IconButton {
    id: button
    objectName: "schedule_send_button"

    // Asks for the menu: the window opens it, as it keeps the one open menu.
    signal menu_requested()

    function open_menu() {
        button.menu_requested()
    }

    glyph: "\ue956"
    accessibleLabel: "Отправить позже"
    onClicked: button.open_menu()
}
