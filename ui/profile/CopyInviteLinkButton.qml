import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// Copies the shown group's invite link; the program puts it on the clipboard and confirms.
CentredButtonRow {
    id: holder
    objectName: "copy_invite_link_button"

    required property ChatsPart chats

    TextButton {
        objectName: "copy_invite_link_pill"
        text: "Копировать ссылку-приглашение"
        primary: false
        onClicked: holder.chats.on_copy_invite_link()
    }
}
