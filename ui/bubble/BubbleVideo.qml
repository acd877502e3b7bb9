import QtQuick
import Zazi.Foundation

// A video or round video: a dark frame (a circle for a round video) with a translucent play
// button in its middle and the kind and duration near the bottom. No preview picture. Any
// click on it opens the file; while it is being fetched the button shows "…".
Rectangle {
    id: frame
    objectName: "BubbleVideo"

    property var message: ({})
    readonly property bool round: (frame.message?.kind ?? "") === "video_note"
    // The row's duration label (`voice_label`): the producer's length text for every media kind.
    readonly property string duration: frame.message?.voice_label ?? ""
    readonly property real minimumWidth: implicitWidth

    signal open_attachment(string message_id)

    function activate() {
        frame.open_attachment(frame.message?.id ?? "")
    }

    implicitWidth: frame.message?.media_width ?? 0
    implicitHeight: frame.message?.media_height ?? 0
    radius: frame.round ? width * 0.5 : 10
    // The same in every theme: a video frame, not a surface.
    color: "#1F2430"

    Accessible.role: Accessible.Button
    Accessible.name: (frame.round ? "Видеокружок " : "Видео ") + frame.duration
    Accessible.onPressAction: frame.activate()

    PlayButton {
        id: play
        objectName: "videoPlay"
        size: 54
        x: (frame.width - 54) * 0.5
        y: (frame.height - 54) * 0.5
        colour: Qt.rgba(0, 0, 0, 153 / 255)
        glyphColor: "#FFFFFF"
        busy: frame.message?.is_downloading ?? false
        playing: false
        onClicked: frame.activate()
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
