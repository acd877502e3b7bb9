import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// The row over the message list that asks for the page of messages before the oldest one
// shown. The button is as wide as its label needs, centred; in a very narrow column it keeps
// that width and overflows rather than cut its label.
Item {
    id: row
    objectName: "older_messages_loader"

    required property MessagesPart messages

    implicitHeight: 50

    TextButton {
        id: button
        objectName: "older_messages_button"
        readonly property real room: row.width - 12
        width: implicitWidth
        x: Math.max(room - width, 0) / 2 + 6
        y: 6
        primary: false
        enabled: !row.messages.loading_older
        text: row.messages.loading_older ? "Загрузка…" : "Показать более ранние сообщения"
        onClicked: row.messages.on_load_older_messages()
    }
}
