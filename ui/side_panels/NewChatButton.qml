import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// The plus button of the chats tab's header: opens the new-chat menu (one at a time).
IconButton {
    id: button
    objectName: "new_chat_button"

    // The window itself (not only its program interface): the menu is opened by the
    // window, which keeps the one open menu.
    required property AppWindow app

    glyph: "\uf4fe"
    roundedSet: true
    iconSize: 18
    size: 36
    accessibleLabel: "Новый чат, группа или канал"
    onClicked: button.app.open_new_chat_menu()
}
