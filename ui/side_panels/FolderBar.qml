pragma ComponentBehavior: Bound

import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// The chat folder chips above the chat list, one per row of the window's folder model, the
// selected folder filled. Chips keep their natural width; when they are wider than the
// column together, the strip scrolls sideways. With few chips the strip is only as wide as
// they are with their padding.
Item {
    id: bar
    objectName: "folder_bar"

    // The chats part: the folders the bar shows and the callback it raises.
    required property ChatsPart chats

    implicitWidth: Math.min(strip.contentWidth, 340)

    // Left and Right move the focus over the chips; the strip follows the focused chip.
    Keys.onPressed: (event) => {
        const delta = event.key === Qt.Key_Left ? -1 : event.key === Qt.Key_Right ? 1 : 0
        if (delta !== 0)
            event.accepted = KeyboardNav.step(chips, null, delta)
    }
    implicitHeight: 34

    Flickable {
        id: strip
        objectName: "folder_strip"
        x: 0
        y: 0
        width: Math.min(contentWidth, bar.width)
        height: 34
        contentWidth: chips.implicitWidth + 24
        contentHeight: 34
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row {
            id: chips
            objectName: "folder_chips"
            x: 12
            y: 2
            spacing: 6

            Repeater {
                model: bar.chats.folder_model
                delegate: FolderChip {
                    required property int index
                    required property string title
                    objectName: "folder_chip_" + index
                    label: title
                    selected: index === bar.chats.selected_folder
                    onActiveFocusChanged: {
                        if (!activeFocus)
                            return
                        const left = x + chips.x - 6
                        const right = x + chips.x + width + 6
                        if (left < strip.contentX)
                            strip.contentX = Math.max(0, left)
                        else if (right > strip.contentX + strip.width)
                            strip.contentX = Math.min(strip.contentWidth - strip.width, right - strip.width)
                    }
                    onClicked: bar.chats.on_folder_selected(index)
                }
            }
        }
    }
}
