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

    property var message: ({})
    property real max_bubble_width: 0
    property real text_size: 14

    signal menu_requested(var row, real x, real y)
    signal jump_to_message(string message_id)
    signal open_attachment(string message_id)
    signal react(string message_id, string emoji)
    signal toggle_voice(string message_id)
    signal vote(string message_id, int option)

    readonly property string kind: bubble.message?.kind ?? ""
    readonly property bool outgoing: bubble.message?.outgoing ?? false
    readonly property bool sending: bubble.message?.sending ?? false
    readonly property bool hasPoll: bubble.message?.has_poll ?? false

    // The thirteen conditions, in block order.
    readonly property bool showAvatar: bubble.message?.show_sender_avatar ?? false
    readonly property bool showName: !bubble.outgoing && (bubble.message?.sender_name ?? "") !== ""
    readonly property bool showForward: (bubble.message?.forwarded_from ?? "") !== ""
    readonly property bool showReply: (bubble.message?.reply_author ?? "") !== ""
    readonly property bool showImage: bubble.kind === "image" || bubble.kind === "sticker" || bubble.kind === "gif"
    readonly property bool showVideo: bubble.kind === "video" || bubble.kind === "video_note"
    readonly property bool showVoice: bubble.kind === "voice"
    readonly property bool showFile: bubble.kind === "file"
    readonly property bool showPoll: bubble.hasPoll
    // Kinds with a block of their own show it instead of the kind line.
    readonly property bool showKindLine: (bubble.message?.kind_word ?? "") !== ""
                                         && !bubble.showImage && !bubble.showVideo && !bubble.showVoice
                                         && !bubble.showFile && !bubble.hasPoll
    readonly property bool showText: (bubble.message?.text ?? "") !== ""
    readonly property bool showReactions: (bubble.message?.reactions?.length ?? 0) > 0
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
            message: bubble.message // qmllint disable unqualified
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
        border.width: (bubble.message?.highlighted ?? false) ? 2 : 0
        border.color: ThemeColors.accent

        // Under every block: only the right button ends here (the blocks take the left one).
        MouseArea {
            id: touch
            objectName: "bubbleTouch"
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            onReleased: mouse => {
                const p = touch.mapToItem(null, mouse.x, mouse.y)
                bubble.menu_requested(bubble.message, p.x, p.y)
            }
        }

        // The blocks' components read the bubble by its id, which Qt 6.4's qmllint reports as
        // unqualified; its own remedy, bound components, makes the lint fail on every file.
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
                sourceComponent: BubbleSenderName { message: bubble.message } // qmllint disable unqualified
            }
            Loader {
                id: forwarded
                active: bubble.showForward
                visible: active
                Layout.fillWidth: true
                sourceComponent: BubbleForwardedHeader { message: bubble.message } // qmllint disable unqualified
            }
            Loader {
                id: replyQuote
                active: bubble.showReply
                visible: active
                Layout.fillWidth: true
                sourceComponent: BubbleReplyQuote {
                    message: bubble.message // qmllint disable unqualified
                    onJump_to_message: id => bubble.jump_to_message(id) // qmllint disable unqualified
                }
            }
            Loader {
                id: image
                active: bubble.showImage
                visible: active
                sourceComponent: BubbleImage {
                    message: bubble.message // qmllint disable unqualified
                    onOpen_attachment: id => bubble.open_attachment(id) // qmllint disable unqualified
                }
            }
            Loader {
                id: video
                active: bubble.showVideo
                visible: active
                sourceComponent: BubbleVideo {
                    message: bubble.message // qmllint disable unqualified
                    onOpen_attachment: id => bubble.open_attachment(id) // qmllint disable unqualified
                }
            }
            Loader {
                id: voice
                active: bubble.showVoice
                visible: active
                Layout.fillWidth: true
                sourceComponent: BubbleVoice {
                    message: bubble.message // qmllint disable unqualified
                    onToggle_voice: id => bubble.toggle_voice(id) // qmllint disable unqualified
                }
            }
            Loader {
                id: file
                active: bubble.showFile
                visible: active
                Layout.fillWidth: true
                sourceComponent: BubbleFile {
                    message: bubble.message // qmllint disable unqualified
                    onOpen_attachment: id => bubble.open_attachment(id) // qmllint disable unqualified
                }
            }
            Loader {
                id: poll
                active: bubble.showPoll
                visible: active
                Layout.fillWidth: true
                sourceComponent: BubblePoll {
                    message: bubble.message // qmllint disable unqualified
                    onVote: (id, option) => bubble.vote(id, option) // qmllint disable unqualified
                }
            }
            Loader {
                id: kindLine
                active: bubble.showKindLine
                visible: active
                Layout.fillWidth: true
                sourceComponent: BubbleKindLine { message: bubble.message } // qmllint disable unqualified
            }
            Loader {
                id: messageText
                active: bubble.showText
                visible: active
                Layout.fillWidth: true
                sourceComponent: BubbleMessageText {
                    message: bubble.message // qmllint disable unqualified
                    text_size: bubble.text_size // qmllint disable unqualified
                }
            }
            Loader {
                id: reactions
                active: bubble.showReactions
                visible: active
                Layout.fillWidth: true
                sourceComponent: BubbleReactions {
                    message: bubble.message // qmllint disable unqualified
                    onReact: (id, emoji) => bubble.react(id, emoji) // qmllint disable unqualified
                }
            }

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
                    text: ((bubble.message?.edited ?? false) ? "изменено · " : "")
                          + (bubble.message?.time_text ?? "")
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
                    message: bubble.message
                }
            }
        }
    }
}
