import QtQuick
import QtQuick.Layouts
import Zazi.Foundation

// A poll: the question, one row per option with its result bar and share, and the footer
// with the voters and the poll's flags. At least 260 px wide. Results always show.
ColumnLayout {
    id: poll
    objectName: "BubblePoll"

    required property string message_id
    required property string poll_question
    required property string poll_summary
    required property bool poll_closed
    // The options as the row producer makes them: records of text, votes, share and chosen.
    required property var poll_options
    readonly property real minimumWidth: 260

    signal vote(string message_id, int option)

    spacing: 6

    Text {
        id: question
        objectName: "pollQuestion"
        Layout.fillWidth: true
        text: poll.poll_question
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
        model: poll.poll_options
        delegate: BubblePollOption {
            required property var modelData
            required property int index
            Layout.fillWidth: true
            text: modelData.text
            share: modelData.share
            chosen: modelData.chosen
            optionIndex: index
            closed: poll.poll_closed // qmllint disable unqualified
            ellipsisWidth: ellipsis.advanceWidth // qmllint disable unqualified
            onActivated: (option, always) => {
                if (always || !closed)
                    poll.vote(poll.message_id, option) // qmllint disable unqualified
            }
        }
    }

    Text {
        id: footer
        objectName: "pollFooter"
        Layout.fillWidth: true
        text: poll.poll_summary
        textFormat: Text.PlainText
        font.family: Fonts.text
        font.pixelSize: 11
        color: ThemeColors.textMuted
        Accessible.role: Accessible.StaticText
        Accessible.name: footer.text
    }

    // The options' text font's "…", measured once for all of them (an option's text never
    // gets narrower than it).
    TextMetrics {
        id: ellipsis
        font.family: Fonts.text
        font.pixelSize: Fonts.textPixelSize
        text: "…"
    }
}
