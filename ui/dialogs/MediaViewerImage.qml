import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// The viewer's picture, fitted into the box below the buttons with its aspect kept (a small
// sticker is enlarged). It takes no clicks: a click on it reaches the backdrop and closes.
Item {
    id: box

    required property ShellPart shell

    Picture {
        objectName: "viewer_image"
        x: 24
        y: 64
        width: Math.max(0, box.width - 48)
        height: Math.max(0, box.height - 88)
        source: box.shell.viewer_image
        variant: Picture.Fit
        Accessible.role: Accessible.Graphic
        Accessible.name: "Фото"
    }
}
