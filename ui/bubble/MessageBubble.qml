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

    // The row's fields, typed: the message item the bubble shows.
    required property MessageFields row
    property real max_bubble_width: 0
    property real text_size: 14

    signal menu_requested(string message_id, real x, real y)
    signal jump_to_message(string message_id)
    signal open_attachment(string message_id)
    signal react(string message_id, string emoji)
    signal toggle_voice(string message_id)
    signal vote(string message_id, int option)

    // The thirteen conditions, in block order.
    readonly property bool showAvatar: bubble.row.show_sender_avatar
    readonly property bool showName: !bubble.row.outgoing && bubble.row.sender_name !== ""
    readonly property bool showForward: bubble.row.forwarded_from !== ""
    readonly property bool showReply: bubble.row.reply_author !== ""
    readonly property bool showImage: bubble.row.kind === "image" || bubble.row.kind === "sticker" || bubble.row.kind === "gif"
    readonly property bool showVideo: bubble.row.kind === "video" || bubble.row.kind === "video_note"
    readonly property bool showVoice: bubble.row.kind === "voice"
    readonly property bool showFile: bubble.row.kind === "file"
    readonly property bool showPoll: bubble.row.has_poll
    // Kinds with a block of their own show it instead of the kind line.
    readonly property bool showKindLine: bubble.row.kind_word !== ""
                                         && !bubble.showImage && !bubble.showVideo && !bubble.showVoice
                                         && !bubble.showFile && !bubble.row.has_poll
    readonly property bool showText: bubble.row.text !== ""
    readonly property bool showReactions: (bubble.row.reactions?.length ?? 0) > 0
    readonly property bool showDelivery: bubble.row.outgoing && !bubble.row.sending

    // The body's width from the content column's cells, as they ask for it: the widest
    // wish, capped, but never below the widest minimum. The body is kept to whole pixels
    // (its content's wish rounded up, the cap rounded down), as the column's layout places
    // its cells on whole pixels anyway. The voice, file and poll blocks count with their
    // fixed minimums (250, 230, 260), which therefore also hold the body open in lists too
    // narrow for them: the block never reaches outside its body. One binding with an indexed
    // loop: it runs again each time a block is made or changes its width (a dozen times per
    // bubble as a chat opens), and JavaScript's iterators cost more than the rest of it.
    readonly property var blocks: [senderName, forwarded, replyQuote, kindBlock, messageText, reactions]
    readonly property real bodyWidth: {
        let preferred = meta.implicitWidth
        let minimum = meta.implicitWidth
        const blocks = bubble.blocks
        for (let i = 0; i < blocks.length; ++i) {
            const item = blocks[i].active ? blocks[i].item : null
            if (item) {
                // The text's wish is its unwrapped width (BubbleMessageText.wish_width).
                const wish = item.wish_width
                preferred = Math.max(preferred, wish !== undefined ? wish : item.implicitWidth)
                minimum = Math.max(minimum, item.minimumWidth)
            }
        }
        return Math.max(Math.min(Math.ceil(preferred + 24), Math.floor(bubble.max_bubble_width)),
                        Math.ceil(minimum + 24))
    }
    readonly property real bodyHeight: content.implicitHeight + 18
    // The room a picture or video may take: the row beside the margins (and the avatar) less
    // the body's padding. Their boxes (up to 320 px) suit a normal window; in the narrowest
    // the frame shrinks to this, keeping its shape, rather than reach past the row and hide
    // the time under the list's edge.
    readonly property real mediaRoom: Math.floor(bubble.width - 28 - (bubble.showAvatar ? 40 : 0) - 24)

    implicitHeight: 3 + Math.max(bubble.showAvatar ? 32 : 0, bubble.bodyHeight) + 3
    // Whether the column has been laid out once, at a polish after the bubble was made (it
    // gives itself a first height from the blocks it has while it is made): its height is only
    // known from then on. Its height changing, or its meta line given its width, tells.
    property bool laid_out: false
    property bool made: false
    Component.onCompleted: {
        bubble.made = true
        // A column laid out while it was made (its width came before its blocks finished)
        // has its height already.
        if (meta.width > 0) bubble.laid_out = true
    }

    // The blocks' components read the bubble by its id, which Qt 6.4's qmllint reports as
    // unqualified; its own remedy, bound components, makes the lint fail on every file.
    // qmllint disable unqualified

    // The kind blocks, one of which the column's kind slot makes.
    readonly property Component kindComponent: bubble.showImage ? imageBlock
                                             : bubble.showVideo ? videoBlock
                                             : bubble.showVoice ? voiceBlock
                                             : bubble.showFile ? fileBlock
                                             : bubble.showPoll ? pollBlock
                                             : bubble.showKindLine ? kindLineBlock : null
    Component {
        id: imageBlock
        BubbleImage {
            message_id: bubble.row.message_id
            kind: bubble.row.kind
            has_media: bubble.row.has_media
            media: bubble.row.media
            media_width: bubble.row.media_width
            media_height: bubble.row.media_height
            max_width: bubble.mediaRoom
            onOpen_attachment: id => bubble.open_attachment(id)
        }
    }
    Component {
        id: videoBlock
        BubbleVideo {
            message_id: bubble.row.message_id
            kind: bubble.row.kind
            voice_label: bubble.row.voice_label
            media_width: bubble.row.media_width
            media_height: bubble.row.media_height
            max_width: bubble.mediaRoom
            is_downloading: bubble.row.is_downloading
            onOpen_attachment: id => bubble.open_attachment(id)
        }
    }
    Component {
        id: voiceBlock
        BubbleVoice {
            message_id: bubble.row.message_id
            voice_label: bubble.row.voice_label
            voice_progress: bubble.row.voice_progress
            voice_playing: bubble.row.voice_playing
            is_downloading: bubble.row.is_downloading
            onToggle_voice: id => bubble.toggle_voice(id)
        }
    }
    Component {
        id: fileBlock
        BubbleFile {
            message_id: bubble.row.message_id
            file_name: bubble.row.file_name
            file_ext: bubble.row.file_ext
            file_size: bubble.row.file_size
            is_downloading: bubble.row.is_downloading
            onOpen_attachment: id => bubble.open_attachment(id)
        }
    }
    Component {
        id: pollBlock
        BubblePoll {
            message_id: bubble.row.message_id
            poll_question: bubble.row.poll_question
            poll_summary: bubble.row.poll_summary
            poll_closed: bubble.row.poll_closed
            poll_options: bubble.row.poll_options
            onVote: (id, option) => bubble.vote(id, option)
        }
    }
    Component {
        id: kindLineBlock
        BubbleKindLine {
            kind: bubble.row.kind
            kind_word: bubble.row.kind_word
        }
    }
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
            has_sender_avatar: bubble.row.has_sender_avatar
            sender_avatar: bubble.row.sender_avatar
            sender_letter: bubble.row.sender_letter
        }
    }

    Rectangle {
        id: body
        objectName: "bubbleBody"
        x: bubble.row.outgoing ? bubble.width - 14 - width : (bubble.showAvatar ? 14 + 32 + 8 : 14)
        y: 3
        width: bubble.bodyWidth
        height: bubble.height - 6
        radius: 16
        color: bubble.row.kind === "sticker" ? "transparent"
             : bubble.row.outgoing ? ThemeColors.bubbleOutgoing : ThemeColors.bubbleIncoming
        border.width: bubble.row.highlighted ? 2 : 0
        border.color: ThemeColors.accent

        // Under every block: only the right button ends here (the blocks take the left one).
        MouseArea {
            id: touch
            objectName: "bubbleTouch"
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            onReleased: mouse => {
                const p = touch.mapToItem(null, mouse.x, mouse.y)
                bubble.menu_requested(bubble.row.message_id, p.x, p.y)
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
                sourceComponent: BubbleSenderName { sender_name: bubble.row.sender_name }
            }
            Loader {
                id: forwarded
                active: bubble.showForward
                visible: active
                Layout.fillWidth: true
                sourceComponent: BubbleForwardedHeader { forwarded_from: bubble.row.forwarded_from }
            }
            Loader {
                id: replyQuote
                active: bubble.showReply
                visible: active
                Layout.fillWidth: true
                sourceComponent: BubbleReplyQuote {
                    reply_to_id: bubble.row.reply_to_id
                    reply_author: bubble.row.reply_author
                    reply_text: bubble.row.reply_text
                    onJump_to_message: id => bubble.jump_to_message(id)
                }
            }
            // The block of the message's kind, at most one: a photo, a video, a voice note, a
            // file, a poll, or the kind line. One slot chosen by kind, so a row makes only the
            // block it shows; a changed row keeps its block while the kind stays.
            Loader {
                id: kindBlock
                active: bubble.kindComponent !== null
                visible: active
                // Pictures and videos keep their own box; the others take the column's width.
                Layout.fillWidth: !bubble.showImage && !bubble.showVideo
                sourceComponent: bubble.kindComponent
            }
            Loader {
                id: messageText
                active: bubble.showText
                visible: active
                Layout.fillWidth: true
                sourceComponent: BubbleMessageText {
                    text: bubble.row.text
                    text_size: bubble.text_size
                }
            }
            Loader {
                id: reactions
                active: bubble.showReactions
                visible: active
                Layout.fillWidth: true
                sourceComponent: BubbleReactions {
                    message_id: bubble.row.message_id
                    reactions: bubble.row.reactions
                    max_width: bubble.max_bubble_width > 0 ? Math.floor(bubble.max_bubble_width) - 24 : Infinity
                    onReact: (id, emoji) => bubble.react(id, emoji)
                }
            }
            // qmllint enable unqualified

            // The meta line, packed to the right edge of the body.
            Item {
                id: meta
                objectName: "bubbleMeta"
                Layout.fillWidth: true
                // The column gives the meta line its width when it first lays itself out: a
                // column whose height was right from the start (a one-line text) reports no
                // change of height, and is laid out all the same.
                onWidthChanged: if (bubble.made && meta.width > 0) bubble.laid_out = true
                implicitWidth: metaText.implicitWidth + (bubble.showDelivery ? 4 + 13.8 : 0)
                implicitHeight: Math.max(metaText.implicitHeight, bubble.showDelivery ? 12 : 0)

                Text {
                    id: metaText
                    objectName: "bubbleMetaText"
                    x: meta.width - meta.implicitWidth
                    height: meta.height
                    text: (bubble.row.edited ? "изменено · " : "") + bubble.row.time_text
                          + (bubble.row.sending ? " · отправка…" : "")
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
                    read: bubble.row.read
                }
            }
        }
    }
}
