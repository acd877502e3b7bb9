import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// The reload button of the side header: asks the program to reload the current tab's list.
IconButton {
    id: button
    objectName: "refresh_button"

    required property ChatsPart chats

    glyph: "\uf130"
    roundedSet: true
    iconSize: 18
    size: 36
    accessibleLabel: "Обновить"
    onClicked: button.chats.on_reload_side_list()
}
