import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// The confirmation's middle button (a scheduled message's "Удалить"), in the warning look.
TextButton {
    id: button
    objectName: "confirm_extra"

    required property ShellPart shell

    text: button.shell.confirm_extra_text
    primary: false
    destructive: true
    onClicked: button.shell.on_scheduled_action()
}
