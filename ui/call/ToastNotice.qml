import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// A transient status message: a dark pill centred near the bottom of the window, drawn over
// every dialog and the call screen. Its colours are fixed (they do not follow the theme) and
// it takes no input, so a click on it reaches whatever lies beneath. The window keeps it
// while `toast_text` is set; a new text reuses this item.
Item {
    id: toast
    objectName: "toast_notice"

    required property ShellPart shell
    // The room the pill may take: 20 px on each side of the window.
    readonly property real max_pill_width: Math.max(0, toast.width - 40)

    anchors.fill: parent

    // A screen reader hears each text once, through the window's live region; the pill's
    // text is there to be found, not told again.

    Rectangle {
        id: pill
        objectName: "toast_pill"
        // A text wider than the pill allows wraps inside it rather than running past its
        // rounded ends or the window's edges: a long service error stays readable.
        width: Math.min(toast.max_pill_width, label.implicitWidth + 36)
        height: label.implicitHeight + 18
        x: (toast.width - width) / 2
        y: toast.height - height - 84
        radius: 12
        color: Qt.rgba(0x1C / 255, 0x25 / 255, 0x30 / 255, 230 / 255)

        Text {
            id: label
            objectName: "toast_text"
            // implicitWidth stays the unwrapped width while `width` caps the lines.
            width: Math.min(implicitWidth, Math.max(0, pill.width - 36))
            x: (pill.width - width) / 2
            y: (pill.height - implicitHeight) / 2
            text: toast.shell.toast_text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            // The program bounds the text it sends; this bounds what one long line wraps into.
            maximumLineCount: 4
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            font.family: Fonts.text
            font.pixelSize: Fonts.textPixelSize
            color: "#FFFFFF"
            Accessible.role: Accessible.StaticText
            Accessible.name: toast.shell.toast_text
        }
    }
}
