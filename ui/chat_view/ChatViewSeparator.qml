import QtQuick
import Zazi.Foundation

// The line under the pinned bar.
Rectangle {
    objectName: "chat_view_separator"

    implicitHeight: 1
    color: ThemeColors.border
}
