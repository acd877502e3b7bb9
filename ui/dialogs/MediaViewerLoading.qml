import QtQuick
import Zazi.Foundation

// "Загрузка…" in the middle of the viewer while its picture loads.
Item {
    Text {
        objectName: "viewer_loading"
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2
        text: "Загрузка…"
        textFormat: Text.PlainText
        font.family: Fonts.text
        font.pixelSize: Fonts.textPixelSize
        color: "#FFFFFF"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
