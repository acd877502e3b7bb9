import QtQuick
import QtQuick.Layouts
import Zazi.Foundation
import Zazi.MainWindow

// The picker's footer: "Отмена" and the mode's confirm button, pushed to the right. While the
// picker is busy the confirm button waits, disabled, so a submit cannot start twice.
RowLayout {
    id: footer
    objectName: "picker_footer"

    required property ChatsPart chats
    required property ShellPart shell

    spacing: 8

    Item {
        Layout.fillWidth: true
    }
    TextButton {
        objectName: "picker_cancel"
        text: "Отмена"
        primary: false
        onClicked: footer.shell.on_picker_close()
    }
    TextButton {
        objectName: "picker_confirm"
        text: footer.chats.picker_busy ? "Подождите…" : footer.chats.picker_ok_text
        enabled: !footer.chats.picker_busy
        onClicked: footer.chats.on_create_chat_submit()
    }
}
