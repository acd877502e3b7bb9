import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// The line under the empty call history: loading, or no calls yet.
TextLabel {
    id: placeholder
    objectName: "calls_placeholder"

    required property ChatsPart chats

    width: 340
    horizontalAlignment: Text.AlignHCenter
    text: placeholder.chats !== null && placeholder.chats.call_log_loading ? "Загрузка…" : "Звонков пока не было"
    color: ThemeColors.textMuted
}
