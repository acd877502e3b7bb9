import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// The line under the pinned bar.
Rectangle {
    objectName: "chat_view_separator"

    required property AppWindowBase app

    implicitHeight: 1
    color: ThemeColors.border
}
