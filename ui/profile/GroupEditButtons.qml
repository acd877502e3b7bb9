import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// For the owner or an admin of the shown group or channel: its title and description, and its
// photo.
CentredButtonRow {
    id: bar
    objectName: "group_edit_buttons"

    required property AccountPart account
    required property ChatsPart chats

    TextButton {
        objectName: "edit_group_info_button"
        text: "Изменить название и описание"
        primary: false
        onClicked: bar.chats.on_edit_group_info()
    }
    TextButton {
        objectName: "change_group_photo_button"
        text: "Сменить фото"
        primary: false
        onClicked: bar.account.on_pick_photo()
    }
}
