import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// The confirmation's middle button (a scheduled message's "Удалить"), in the warning look.
TextButton {
    id: button
    objectName: "confirm_extra"

    required property AppWindowBase app

    text: button.app.confirm_extra_text
    primary: false
    destructive: true
    activeFocusOnTab: false
    onClicked: button.app.on_scheduled_action()
}
