import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// Removes the shown member from the group whose members list opened the profile; the program
// asks for confirmation first.
CentredButtonRow {
    id: bar
    objectName: "remove_from_group_button"

    required property ChatsPart chats

    TextButton {
        objectName: "remove_from_group_pill"
        text: "Удалить из группы"
        primary: false
        destructive: true
        onClicked: bar.chats.on_remove_member()
    }
}
