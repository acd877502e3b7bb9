import QtQuick
import Zazi.Foundation

// The plus button of the chats tab's header: opens the new-chat menu (one at a time).
IconButton {
    id: button
    objectName: "new_chat_button"

    // Asks for the menu: the window opens it, as it keeps the one open menu.
    signal menu_requested()

    glyph: "\uf4fe"
    roundedSet: true
    iconSize: 18
    size: 36
    accessibleLabel: "Новый чат, группа или канал"
    onClicked: button.menu_requested()
}
