import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// The hint inside the empty composer; while files are being sent it says so instead. It
// takes no pointer input: clicks reach the input under it.
Item {
    id: hint
    objectName: "file_sending_status"

    required property MessagesPart messages

    Text {
        objectName: "composer_hint"
        x: 17
        y: (hint.height - height) / 2
        text: hint.messages.file_sending ? "Отправка файла…" : "Сообщение"
        textFormat: Text.PlainText
        font.family: Fonts.text
        font.pixelSize: Fonts.textPixelSize
        color: ThemeColors.textMuted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
