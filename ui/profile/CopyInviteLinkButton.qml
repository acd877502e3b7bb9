import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// Copies the shown group's invite link; the program puts it on the clipboard and confirms.
CentredButtonRow {
    id: holder
    objectName: "copy_invite_link_button"

    required property AppWindowBase app

    TextButton {
        objectName: "copy_invite_link_pill"
        text: "Копировать ссылку-приглашение"
        primary: false
        onClicked: holder.app.on_copy_invite_link()
    }
}
