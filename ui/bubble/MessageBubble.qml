import QtQuick
import QtQuick.Layouts
import Zazi.Foundation

// Every message that is not a service line: an optional sender avatar, then the body, a
// rounded rectangle that hugs its content up to `max_bubble_width`, at the right edge for
// own messages and the left edge for others. The body stacks the blocks whose conditions
// hold, in a fixed order, then the meta line (time, marks). A right-button release anywhere
// over the body asks for the message menu; the blocks handle their own left clicks.
Item {
    id: bubble
    objectName: "MessageBubble"

    // The row's fields the bubble and its blocks show, handed down by the message item.
    required property string message_id
    required property string kind
    required property string kind_word
    required property bool outgoing
    required property bool sending
    required property bool read
    required property bool edited
    required property bool highlighted
    required property string sender_name
    required property string sender_letter
    required property bool show_sender_avatar
    required property bool has_sender_avatar
    required property string sender_avatar
    required property string text
    required property string time_text
    required property string forwarded_from
    required property string reply_to_id
    required property string reply_author
    required property string reply_text
    required property bool has_media
    required property string media
    required property int media_width
    required property int media_height
    required property string file_name
    required property string file_ext
    required property string file_size
    required property string voice_label
    required property real voice_progress
    required property bool voice_playing
    required property bool is_downloading
    required property bool has_poll
    required property string poll_question
    required property string poll_summary
    required property bool poll_closed
    required property var poll_options
    required property var reactions
    property real max_bubble_width: 0
    property real text_size: 14

    signal menu_requested(string message_id, real x, real y)
    signal jump_to_message(string message_id)
    signal open_attachment(string message_id)
    signal react(string message_id, string emoji)
    signal toggle_voice(string message_id)
    signal vote(string message_id, int option)

    // The thirteen conditions, in block order.
    readonly property bool showAvatar: bubble.show_sender_avatar
    readonly property bool showName: !bubble.outgoing && bubble.sender_name !== ""
    readonly property bool showForward: bubble.forwarded_from !== ""
    readonly property bool showReply: bubble.reply_author !== ""
    readonly property bool showImage: bubble.kind === "image" || bubble.kind === "sticker" || bubble.kind === "gif"
    readonly property bool showVideo: bubble.kind === "video" || bubble.kind === "video_note"
    readonly property bool showVoice: bubble.kind === "voice"
    readonly property bool showFile: bubble.kind === "file"
    readonly property bool showPoll: bubble.has_poll
    // Kinds with a block of their own show it instead of the kind line.
    readonly property bool showKindLine: bubble.kind_word !== ""
                                         && !bubble.showImage && !bubble.showVideo && !bubble.showVoice
                                         && !bubble.showFile && !bubble.has_poll
    readonly property bool showText: bubble.text !== ""
    readonly property bool showReactions: (bubble.reactions?.length ?? 0) > 0
    readonly property bool showDelivery: bubble.outgoing && !bubble.sending

    // Widths of the content column, as its cells ask for them. The body is kept to whole
    // pixels (its content's wish rounded up, the cap rounded down), as the column's layout
    // places its cells on whole pixels anyway. The voice, file and poll
    // blocks count with their fixed minimums (250, 230, 260), which therefore also hold the
    // body open in lists too narrow for them: the block never reaches outside its body.
    readonly property var blocks: [senderName, forwarded, replyQuote, image, video, voice, file,
                                   poll, kindLine, messageText, reactions]
    readonly property real contentPreferred: {
        let w = meta.implicitWidth
        for (const b of bubble.blocks)
            if (b.active && b.item)
                w = Math.max(w, b.item.implicitWidth)
        return w
    }
    readonly property real contentMinimum: {
        let w = meta.implicitWidth
        for (const b of bubble.blocks)
            if (b.active && b.item)
                w = Math.max(w, b.item.minimumWidth)
        return w
    }
    readonly property real bodyWidth: Math.max(Math.min(Math.ceil(bubble.contentPreferred + 24),
                                                        Math.floor(bubble.max_bubble_width)),
                                               Math.ceil(bubble.contentMinimum + 24))
    readonly property real bodyHeight: content.implicitHeight + 18

    implicitHeight: 3 + Math.max(bubble.showAvatar ? 32 : 0, bubble.bodyHeight) + 3
    // Whether the column has been laid out once, at a polish after the bubble was made (it
    // gives itself a first height from the blocks it has while it is made): its height is only
    // known from then on.
    property bool laid_out: false
    property bool made: false
    Component.onCompleted: bubble.made = true

    // The blocks' components read the bubble by its id, which Qt 6.4's qmllint reports as
    // unqualified; its own remedy, bound components, makes the lint fail on every file.
    // qmllint disable unqualified
    Loader {
        id: avatar
        objectName: "senderAvatarSlot"
        active: bubble.showAvatar
        visible: bubble.showAvatar
        x: 14
        y: 3
        width: 32
        height: bubble.height - 6
        sourceComponent: BubbleSenderAvatar {
            has_sender_avatar: bubble.has_sender_avatar
            sender_avatar: bubble.sender_avatar
            sender_letter: bubble.sender_letter
        }
    }

    Rectangle {
        id: body
        objectName: "bubbleBody"
        x: bubble.outgoing ? bubble.width - 14 - width : (bubble.showAvatar ? 14 + 32 + 8 : 14)
        y: 3
        width: bubble.bodyWidth
        height: bubble.height - 6
        radius: 16
        color: bubble.kind === "sticker" ? "transparent"
             : bubble.outgoing ? ThemeColors.bubbleOutgoing : ThemeColors.bubbleIncoming
        border.width: bubble.highlighted ? 2 : 0
        border.color: ThemeColors.accent

        // Under every block: only the right button ends here (the blocks take the left one).
        MouseArea {
            id: touch
            objectName: "bubbleTouch"
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            onReleased: mouse => {
                const p = touch.mapToItem(null, mouse.x, mouse.y)
                bubble.menu_requested(bubble.message_id, p.x, p.y)
            }
        }

        ColumnLayout {
            id: content
            objectName: "bubbleContent"
            x: 12
            y: 9
            width: body.width - 24
            height: body.height - 18
            spacing: 4
            onImplicitHeightChanged: if (bubble.made) bubble.laid_out = true

            Loader {
                id: senderName
                active: bubble.showName
                visible: active
                Layout.fillWidth: true
                sourceComponent: BubbleSenderName { sender_name: bubble.sender_name }
            }
            Loader {
                id: forwarded
                active: bubble.showForward
                visible: active
                Layout.fillWidth: true
                sourceComponent: BubbleForwardedHeader { forwarded_from: bubble.forwarded_from }
            }
            Loader {
                id: replyQuote
                active: bubble.showReply
                visible: active
                Layout.fillWidth: true
                sourceComponent: BubbleReplyQuote {
                    reply_to_id: bubble.reply_to_id
                    reply_author: bubble.reply_author
                    reply_text: bubble.reply_text
                    onJump_to_message: id => bubble.jump_to_message(id)
                }
            }
            Loader {
                id: image
                active: bubble.showImage
                visible: active
                sourceComponent: BubbleImage {
                    message_id: bubble.message_id
                    kind: bubble.kind
                    has_media: bubble.has_media
                    media: bubble.media
                    media_width: bubble.media_width
                    media_height: bubble.media_height
                    onOpen_attachment: id => bubble.open_attachment(id)
                }
            }
            Loader {
                id: video
                active: bubble.showVideo
                visible: active
                sourceComponent: BubbleVideo {
                    message_id: bubble.message_id
                    kind: bubble.kind
                    voice_label: bubble.voice_label
                    media_width: bubble.media_width
                    media_height: bubble.media_height
                    is_downloading: bubble.is_downloading
                    onOpen_attachment: id => bubble.open_attachment(id)
                }
            }
            Loader {
                id: voice
                active: bubble.showVoice
                visible: active
                Layout.fillWidth: true
                sourceComponent: BubbleVoice {
                    message_id: bubble.message_id
                    voice_label: bubble.voice_label
                    voice_progress: bubble.voice_progress
                    voice_playing: bubble.voice_playing
                    is_downloading: bubble.is_downloading
                    onToggle_voice: id => bubble.toggle_voice(id)
                }
            }
            Loader {
                id: file
                active: bubble.showFile
                visible: active
                Layout.fillWidth: true
                sourceComponent: BubbleFile {
                    message_id: bubble.message_id
                    file_name: bubble.file_name
                    file_ext: bubble.file_ext
                    file_size: bubble.file_size
                    is_downloading: bubble.is_downloading
                    onOpen_attachment: id => bubble.open_attachment(id)
                }
            }
            Loader {
                id: poll
                active: bubble.showPoll
                visible: active
                Layout.fillWidth: true
                sourceComponent: BubblePoll {
                    message_id: bubble.message_id
                    poll_question: bubble.poll_question
                    poll_summary: bubble.poll_summary
                    poll_closed: bubble.poll_closed
                    poll_options: bubble.poll_options
                    onVote: (id, option) => bubble.vote(id, option)
                }
            }
            Loader {
                id: kindLine
                active: bubble.showKindLine
                visible: active
                Layout.fillWidth: true
                sourceComponent: BubbleKindLine {
                    kind: bubble.kind
                    kind_word: bubble.kind_word
                }
            }
            Loader {
                id: messageText
                active: bubble.showText
                visible: active
                Layout.fillWidth: true
                sourceComponent: BubbleMessageText {
                    text: bubble.text
                    text_size: bubble.text_size
                }
            }
            Loader {
                id: reactions
                active: bubble.showReactions
                visible: active
                Layout.fillWidth: true
                sourceComponent: BubbleReactions {
                    message_id: bubble.message_id
                    reactions: bubble.reactions
                    onReact: (id, emoji) => bubble.react(id, emoji)
                }
            }
            // qmllint enable unqualified

            // The meta line, packed to the right edge of the body.
            Item {
                id: meta
                objectName: "bubbleMeta"
                Layout.fillWidth: true
                implicitWidth: metaText.implicitWidth + (bubble.showDelivery ? 4 + 13.8 : 0)
                implicitHeight: Math.max(metaText.implicitHeight, bubble.showDelivery ? 12 : 0)

                Text {
                    id: metaText
                    objectName: "bubbleMetaText"
                    x: meta.width - meta.implicitWidth
                    height: meta.height
                    text: (bubble.edited ? "изменено · " : "") + bubble.time_text
                          + (bubble.sending ? " · отправка…" : "")
                    textFormat: Text.PlainText
                    font.family: Fonts.text
                    font.pixelSize: 10
                    color: ThemeColors.textMuted
                    Accessible.role: Accessible.StaticText
                    Accessible.name: metaText.text
                }

                BubbleDeliveryStatus {
                    x: meta.width - 13.8
                    height: Math.max(meta.height, 12)
                    visible: bubble.showDelivery
                    read: bubble.read
                }
            }
        }
    }
}
