import QtQuick
import Zazi.Foundation
import Zazi.MainWindow
import Zazi.ChatView

// The pill over the lower right of the message list. It takes the list back to the newest
// message: after a jump into older history by reloading the latest page, otherwise by
// scrolling. With new messages below, or while away in history, it widens to say so.
Item {
    id: button
    objectName: "jump_to_latest_button"

    required property MessagesPart messages
    required property ChatViewPart chat_view
    readonly property bool detached: button.messages.has_new_below
    readonly property int count: button.messages.new_message_count
    readonly property bool wide: detached || count >= 1

    function activate() {
        if (button.detached)
            button.messages.on_jump_to_latest()
        else
            button.chat_view.scroll_message_list_to_end()
    }

    // The row's preferred width (its 14 px margins, the badge, 6, the arrow) plus 28 px, the
    // extra split evenly: 28 px each side.
    width: wide ? content.implicitWidth + 56 : 44
    height: 44
    x: button.chat_view.chat_column_width - width - 18
    y: button.chat_view.message_list_visible_height - 14 - height

    PillShadow {
        id: shadow
        objectName: "jump_shadow"
        x: -2 * shadow.blur
        y: -2 * shadow.blur
        width: button.width + 4 * shadow.blur
        height: button.height + 4 * shadow.blur
        radius: 22
        blur: 8
        color: "#33000000"
    }
    Rectangle {
        objectName: "jump_pill"
        anchors.fill: parent
        radius: 22
        color: ThemeColors.accent

        Row {
            id: content
            objectName: "jump_content"
            x: button.wide ? 28 : (parent.width - width) / 2
            height: 44
            spacing: 6

            Text {
                objectName: "new_messages_badge"
                visible: button.wide
                height: 44
                verticalAlignment: Text.AlignVCenter
                text: ChatViewRules.badgeText(button.count)
                textFormat: Text.PlainText
                font.family: Fonts.text
                font.pixelSize: 12
                font.weight: Font.Bold
                color: ThemeColors.onAccent
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "jump_arrow"
                height: 44
                verticalAlignment: Text.AlignVCenter
                text: "↓"
                textFormat: Text.PlainText
                font.family: Fonts.text
                font.pixelSize: 18
                font.weight: Font.Bold
                color: ThemeColors.onAccent
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
    MouseArea {
        objectName: "jump_touch"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.activate()
    }

    // A Tab stop while it shows, after the message list it stands over: Enter or Space presses
    // it. Gone once the list is back at its end, it leaves the focus to the composer (the chat
    // view's rule for a stop that goes).
    activeFocusOnTab: true
    Keys.onPressed: function (event) {
        if (!event.isAutoRepeat && (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                                    || event.key === Qt.Key_Enter)) {
            event.accepted = true
            button.activate()
        }
    }
    FocusRing {
        cornerRadius: 22
    }

    Accessible.role: Accessible.Button
    Accessible.name: ChatViewRules.jumpLabel(button.count)
    Accessible.onPressAction: button.activate()
}
