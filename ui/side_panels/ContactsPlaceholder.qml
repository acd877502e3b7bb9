import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// The line under the empty contacts list: loading, or no contacts at all.
TextLabel {
    id: placeholder
    objectName: "contacts_placeholder"

    required property ChatsPart chats

    width: 340
    horizontalAlignment: Text.AlignHCenter
    text: placeholder.chats !== null && placeholder.chats.contacts_loading ? "Загрузка…" : "Контактов пока нет"
    color: ThemeColors.textMuted
}
