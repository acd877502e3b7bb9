import QtQuick
import Zazi.Foundation

// A photo, GIF or sticker: a frame of the row's media size with a grey glyph in its middle
// until the picture is there, then the picture fitted into the frame. The picture comes from
// the image store under the key the row carries; nothing is fetched from here.
Rectangle {
    id: frame
    objectName: "BubbleImage"

    required property string message_id
    required property string kind
    required property bool has_media
    required property string media
    required property int media_width
    required property int media_height
    readonly property bool sticker: frame.kind === "sticker"
    readonly property bool loaded: frame.has_media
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
    radius: 10
    color: frame.loaded || frame.sticker ? "transparent" : ThemeColors.controlBackground

    Accessible.role: Accessible.Button
    Accessible.name: frame.sticker ? "Стикер" : "Открыть фото"
    Accessible.onPressAction: frame.activate()

    // Reached by the arrows from its focused message (MessageListRow); Enter or Space presses it.
    readonly property bool roving: true
    BubbleFocusRing {}

    // One glyph per set: a glyph and a set changing as two bindings would look up a
    // mixed pair for a moment when a row turns from photo to sticker.
    IconGlyph {
        objectName: "BubbleImagePlaceholder"
        visible: !frame.loaded && !frame.sticker
        size: 32
        height: Math.max(implicitHeight, 32)
        x: (frame.width - width) * 0.5
        y: (frame.height - height) * 0.5
        glyph: "\ue934"
        color: ThemeColors.textMuted
    }
    IconGlyph {
        objectName: "BubbleImagePlaceholder"
        visible: !frame.loaded && frame.sticker
        size: 32
        height: Math.max(implicitHeight, 32)
        x: (frame.width - width) * 0.5
        y: (frame.height - height) * 0.5
        roundedSet: true
        glyph: "\uf58c"
        color: ThemeColors.textMuted
    }

    Picture {
        objectName: "BubbleImagePicture"
        visible: frame.loaded
        width: frame.width
        height: frame.height
        source: frame.loaded ? frame.media : ""
        variant: Picture.Fit
        Accessible.role: Accessible.Graphic
        Accessible.name: frame.sticker ? "Стикер" : frame.kind === "gif" ? "GIF" : "Фото"
    }

    MouseArea {
        objectName: "imageTouch"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: frame.activate()
    }
}
