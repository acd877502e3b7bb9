import QtQuick
import QtQuick.Layouts
import Zazi.Foundation
import Zazi.Bubble

// A voice message: the play button, then a thin progress track over the line "Голосовое "
// and the duration (position / duration while it plays). At least 250 px wide.
RowLayout {
    id: voice
    objectName: "BubbleVoice"

    required property string message_id
    required property string voice_label
    required property real voice_progress
    required property bool voice_playing
    required property bool is_downloading
    readonly property real minimumWidth: 250

    signal toggle_voice(string message_id)

    spacing: 10

    PlayButton {
        objectName: "voicePlay"
        Layout.preferredWidth: 42
        Layout.preferredHeight: 42
        Layout.alignment: Qt.AlignTop
        busy: voice.is_downloading
        playing: voice.voice_playing
        onClicked: voice.toggle_voice(voice.message_id)
        // Reached by the arrows from its focused message (MessageListRow); Enter or Space
        // presses it.
        readonly property bool roving: true
        BubbleFocusRing {}
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        spacing: 5

        Rectangle {
            id: track
            objectName: "voiceTrack"
            Layout.fillWidth: true
            Layout.preferredHeight: 4
            radius: 2
            color: ThemeColors.border

            Rectangle {
                objectName: "voiceFill"
                width: track.width * BubbleFormat.unit(voice.voice_progress)
                height: 4
                radius: 2
                color: ThemeColors.accent
            }
        }

        Text {
            id: line
            objectName: "voiceLine"
            Layout.fillWidth: true
            text: "Голосовое " + voice.voice_label
            textFormat: Text.PlainText
            font.family: Fonts.text
            font.pixelSize: 11
            color: ThemeColors.textSecondary
            Accessible.role: Accessible.StaticText
            Accessible.name: line.text
        }
    }
}
