import QtQuick
import QtQuick.Layouts
import Zazi.Foundation
import Zazi.MainWindow
import Zazi.ChatView

// The strip over the message list with the open chat's pinned message: a click jumps to it,
// the round button unpins it for the own user only. The button lies above the strip's click
// area, so unpinning never also jumps. By keys the strip and its button are Tab stops of their
// own, in that order after the chat header's buttons; Enter or Space on the strip jumps as a
// click does.
Rectangle {
    id: bar
    objectName: "pinned_messages_bar"

    required property MessagesPart messages

    function jump() {
        bar.messages.on_jump_to_message(bar.messages.pinned_message_id)
    }

    implicitHeight: 46
    color: ThemeColors.surface
    Accessible.role: Accessible.Button
    Accessible.name: "Закреплённое сообщение: " + bar.messages.pinned_preview
    Accessible.onPressAction: bar.jump()

    activeFocusOnTab: true
    Keys.onPressed: (event) => {
        if (event.isAutoRepeat || (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)))
            return
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            bar.jump()
        }
    }

    MouseArea {
        objectName: "pinned_bar_touch"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: bar.jump()
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 10

        Rectangle {
            objectName: "pinned_accent_line"
            Layout.preferredWidth: 3
            Layout.minimumWidth: 3
            Layout.maximumWidth: 3
            Layout.preferredHeight: 30
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 8
            radius: 1
            color: ThemeColors.accent
        }
        Column {
            objectName: "pinned_text_column"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter

            Text {
                objectName: "pinned_title"
                text: ChatViewRules.pinnedTitle(bar.messages.pinned_count)
                textFormat: Text.PlainText
                font.family: Fonts.text
                font.pixelSize: 12
                font.weight: Font.Bold
                color: ThemeColors.accent
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "pinned_preview"
                width: parent.width
                text: bar.messages.pinned_preview
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.family: Fonts.text
                font.pixelSize: 12
                color: ThemeColors.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        IconButton {
            objectName: "unpin_button"
            size: 32
            iconSize: 14
            roundedSet: true
            glyph: "\uf659"
            accessibleLabel: "Открепить у меня"
            onClicked: bar.messages.on_unpin_message(bar.messages.pinned_message_id)
        }
    }

    // Inside the strip's box: it spans the column between the header and the message list,
    // which a ring drawn outside would cover.
    FocusRing {
        gap: -2
    }
}
