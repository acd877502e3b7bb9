import QtQuick
import Zazi.Foundation

// A video or round video: a dark frame (a circle for a round video) with a translucent play
// button in its middle and the kind and duration near the bottom. No preview picture. Any
// click on it opens the file; while it is being fetched the button shows "…".
Rectangle {
    id: frame
    objectName: "BubbleVideo"

    required property string message_id
    required property string kind
    // The row's duration label: the producer's length text for every media kind.
    required property string voice_label
    required property int media_width
    required property int media_height
    required property bool is_downloading
    readonly property bool round: frame.kind === "video_note"
    readonly property string duration: frame.voice_label
    readonly property real minimumWidth: implicitWidth

    signal open_attachment(string message_id)

    function activate() {
        frame.open_attachment(frame.message_id)
    }

    // At most this wide (0: no limit): a wider box is scaled down whole.
    property real max_width: 0
    readonly property real fit: frame.max_width > 0 && frame.media_width > frame.max_width
                                ? frame.max_width / frame.media_width : 1
    implicitWidth: Math.floor(frame.media_width * frame.fit)
    implicitHeight: Math.floor(frame.media_height * frame.fit)
    radius: frame.round ? width * 0.5 : 10
    // The same in every theme: a video frame, not a surface.
    color: "#1F2430"

    Accessible.role: Accessible.Button
    Accessible.name: (frame.round ? "Видеокружок " : "Видео ") + frame.duration
    Accessible.onPressAction: frame.activate()

    // Reached by the arrows from its focused message (MessageListRow); Enter or Space presses it.
    readonly property bool roving: true
    BubbleFocusRing {}

    PlayButton {
        id: play
        objectName: "videoPlay"
        size: 54
        x: (frame.width - 54) * 0.5
        y: (frame.height - 54) * 0.5
        colour: Qt.rgba(0, 0, 0, 153 / 255)
        glyphColor: "#FFFFFF"
        busy: frame.is_downloading
        playing: false
        onClicked: frame.activate()
        // It does what the frame does, and the frame is the button a screen reader is shown
        // and the keys reach: not a second one inside it.
        Accessible.ignored: true
    }

    Text {
        id: overlay
        objectName: "videoLine"
        x: frame.round ? (frame.width - width) * 0.5 : 12
        y: frame.height - height - (frame.round ? 22 : 10)
        text: (frame.round ? "Кружок " : "Видео ") + frame.duration
        textFormat: Text.PlainText
        font.family: Fonts.text
        font.pixelSize: 11
        color: "#FFFFFF"
        Accessible.role: Accessible.StaticText
        Accessible.name: overlay.text
    }

    MouseArea {
        objectName: "videoTouch"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: frame.activate()
    }
}
