import QtQuick
import QtQuick.Layouts
import Zazi.Foundation

// The quote of the message replied to: an accent bar beside the author and the start of the
// replied text, each on one elided line. A click anywhere on it jumps to that message.
Item {
    id: quote
    objectName: "BubbleReplyQuote"

    required property string reply_to_id
    required property string reply_author
    required property string reply_text
    readonly property real minimumWidth: 9 + ellipsis.advanceWidth

    signal jump_to_message(string message_id)

    function activate() {
        quote.jump_to_message(quote.reply_to_id)
    }

    implicitWidth: 9 + Math.max(author.implicitWidth, replied.implicitWidth)
    implicitHeight: author.implicitHeight + replied.implicitHeight

    Accessible.role: Accessible.Button
    Accessible.name: "Перейти к сообщению: " + quote.reply_author
    Accessible.onPressAction: quote.activate()

    // Reached by the arrows from its focused message (MessageListRow); Enter or Space presses it.
    readonly property bool roving: true
    BubbleFocusRing {}

    RowLayout {
        anchors.fill: parent
        spacing: 6

        Rectangle {
            objectName: "replyBar"
            Layout.preferredWidth: 3
            Layout.fillHeight: true
            radius: 1
            color: ThemeColors.accent
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Text {
                id: author
                objectName: "replyAuthor"
                Layout.fillWidth: true
                text: quote.reply_author
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Fonts.text
                font.pixelSize: 12
                font.weight: Font.Bold
                color: ThemeColors.accent
                Accessible.role: Accessible.StaticText
                Accessible.name: author.text
            }
            Text {
                id: replied
                objectName: "replyText"
                Layout.fillWidth: true
                text: quote.reply_text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Fonts.text
                font.pixelSize: 12
                color: ThemeColors.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: replied.text
            }
        }
    }

    MouseArea {
        objectName: "replyTouch"
        anchors.fill: parent
        cursorShape: quote.reply_to_id !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: quote.activate()
    }

    TextMetrics {
        id: ellipsis
        font: author.font
        text: "…"
    }
}
