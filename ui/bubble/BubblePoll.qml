import QtQuick
import QtQuick.Layouts
import Zazi.Foundation

// A poll: the question, one row per option with its result bar and share, and the footer
// with the voters and the poll's flags. At least 260 px wide. Results always show.
ColumnLayout {
    id: poll
    objectName: "BubblePoll"

    property var message: ({})
    readonly property real minimumWidth: 260

    signal vote(string message_id, int option)

    spacing: 6

    Text {
        id: question
        objectName: "pollQuestion"
        Layout.fillWidth: true
        text: poll.message?.poll_question ?? ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: Fonts.text
        font.pixelSize: Fonts.textPixelSize
        font.weight: Font.Bold
        color: ThemeColors.text
        Accessible.role: Accessible.StaticText
        Accessible.name: question.text
    }

    Repeater {
        model: poll.message?.poll_options ?? []
        delegate: BubblePollOption {
            required property var modelData
            required property int index
            Layout.fillWidth: true
            option: modelData
            optionIndex: index
            closed: poll.message?.poll_closed ?? false // qmllint disable unqualified
            onActivated: (option, always) => {
                if (always || !closed)
                    poll.vote(poll.message?.id ?? "", option) // qmllint disable unqualified
            }
        }
    }

    Text {
        id: footer
        objectName: "pollFooter"
        Layout.fillWidth: true
        text: poll.message?.poll_summary ?? ""
        textFormat: Text.PlainText
        font.family: Fonts.text
        font.pixelSize: 11
        color: ThemeColors.textMuted
        Accessible.role: Accessible.StaticText
        Accessible.name: footer.text
    }
}
