pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts

// The strip of quick reactions across the top of the message menu. The buttons spread over
// the whole width: the first starts at the left edge, the last ends at the right one, and the
// gaps between them are equal. The 4 px under the buttons belong to the strip.
Item {
    id: strip
    objectName: "message_menu_reactions"

    // The emoji offered, in order.
    property var emoji: []

    signal reacted(string emoji)

    // The last button, where the arrows step down from the strip to the menu's entries.
    function last_button() {
        return buttons.count > 0 ? buttons.itemAt(buttons.count - 1) : null
    }

    implicitWidth: 32 * emoji.length
    implicitHeight: 36
    Layout.minimumHeight: 36
    Layout.maximumHeight: 36

    Repeater {
        id: buttons
        model: strip.emoji
        delegate: MessageMenuReactionButton {
            required property string modelData
            required property int index
            objectName: "reaction_" + index
            emoji: modelData
            x: strip.emoji.length > 1 ? index * (strip.width - 32) / (strip.emoji.length - 1) : 0
            onClicked: strip.reacted(modelData)
        }
    }
}
