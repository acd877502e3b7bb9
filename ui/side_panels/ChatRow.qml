import QtQuick
import QtQuick.Layouts
import Zazi.Foundation

// One chat of the chat list: avatar, a first line with the kind mark, title, mute mark and
// time, a second line with the last message's preview and the unread pill. The open chat's
// row is tinted, the row under the pointer lighter. A click (or the assistive default
// action) raises `clicked`; the row itself changes nothing.
Rectangle {
    id: row
    objectName: "chat_row"

    // The chat, as the chat list model's row has it. `avatar` is an image-store key.
    property string kind: ""
    property string letter: ""
    property string preview: ""
    property string time: ""
    property string title: ""
    property string avatar: ""
    property int unread: 0
    property bool has_avatar: false
    property bool muted: false
    // The row's chat is the open chat.
    property bool selected: false

    signal clicked()

    readonly property bool hovered: touch.containsMouse
    readonly property string accessibleLabel: row.title
        + (row.unread > 0 ? ", непрочитанных: " + row.unread : "") + ". " + row.preview
    readonly property bool channel: row.kind === "channel"
    readonly property bool group: row.kind === "group"

    // The narrowest the row can be: paddings, avatar, spacing and the wider line's minimum
    // (marks, pill and time whole, title and preview down to their ellipsis).
    readonly property real minimumWidth: 10 + 48 + 12 + Math.max(firstLineMinimum, secondLineMinimum) + 10
    readonly property real firstLineMinimum: {
        const cells = [Math.min(ellipsis.width, titleText.implicitWidth), timeText.implicitWidth]
        if (row.channel) cells.push(channelMark.width)
        if (row.group) cells.push(groupMark.width)
        if (row.muted) cells.push(mutedMark.width)
        return cells.reduce((a, b) => a + b, 0) + 6 * (cells.length - 1)
    }
    readonly property real secondLineMinimum: Math.min(ellipsis.width, previewText.implicitWidth)
        + (row.unread > 0 ? 6 + badge.width : 0)

    implicitHeight: 68
    height: 68
    radius: 12
    color: row.selected ? ThemeColors.controlBackground
         : row.hovered ? ThemeColors.hover : "transparent"

    TextMetrics {
        id: ellipsis
        text: "…"
        font: titleText.font
    }

    MouseArea {
        id: touch
        objectName: "chat_row_touch"
        x: 0
        y: 0
        width: row.width
        height: row.height
        hoverEnabled: true
        onClicked: row.clicked()
    }

    Avatar {
        objectName: "chat_row_avatar"
        x: 10
        y: (68 - size) / 2
        size: 48
        initials: row.letter
        photo: row.avatar
        hasPhoto: row.has_avatar
    }

    // The two lines, centred as one block in the row's height.
    Item {
        objectName: "chat_row_text_column"
        x: 70
        y: 0
        width: Math.max(0, row.width - 80)
        height: 68

        ColumnLayout {
            x: 0
            width: parent.width
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3

            RowLayout {
                objectName: "chat_row_first_line"
                Layout.fillWidth: true
                spacing: 6

                IconGlyph {
                    id: channelMark
                    objectName: "chat_row_channel_mark"
                    visible: row.channel
                    glyph: "\ue961"
                    size: 14
                    color: ThemeColors.textSecondary
                    Layout.preferredWidth: width
                    Layout.fillHeight: true
                    Layout.minimumHeight: 14
                }
                IconGlyph {
                    id: groupMark
                    objectName: "chat_row_group_mark"
                    visible: row.group
                    glyph: "\ue95b"
                    size: 14
                    color: ThemeColors.textSecondary
                    Layout.preferredWidth: width
                    Layout.fillHeight: true
                    Layout.minimumHeight: 14
                }
                TextLabel {
                    id: titleText
                    objectName: "chat_row_title"
                    Layout.fillWidth: true
                    Layout.minimumWidth: Math.min(ellipsis.width, implicitWidth)
                    text: row.title
                    elide: Text.ElideRight
                    font.weight: Font.Bold
                    color: ThemeColors.text
                }
                IconGlyph {
                    id: mutedMark
                    objectName: "chat_row_muted_mark"
                    visible: row.muted
                    glyph: "\uf630"
                    roundedSet: true
                    size: 13
                    color: ThemeColors.textMuted
                    Layout.preferredWidth: width
                    Layout.fillHeight: true
                    Layout.minimumHeight: 13
                }
                TextLabel {
                    id: timeText
                    objectName: "chat_row_time"
                    Layout.alignment: Qt.AlignTop
                    text: row.time
                    font.pixelSize: 11
                    color: ThemeColors.textMuted
                }
            }

            RowLayout {
                objectName: "chat_row_second_line"
                Layout.fillWidth: true
                spacing: 6

                TextLabel {
                    id: previewText
                    objectName: "chat_row_preview"
                    Layout.fillWidth: true
                    Layout.minimumWidth: Math.min(ellipsis.width, implicitWidth)
                    Layout.alignment: Qt.AlignTop
                    text: row.preview
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    color: ThemeColors.textSecondary
                }
                Rectangle {
                    id: badge
                    objectName: "chat_row_unread_badge"
                    visible: row.unread > 0
                    width: Math.max(20, badgeNumber.implicitWidth + 12)
                    height: 20
                    Layout.preferredWidth: width
                    Layout.minimumWidth: width
                    Layout.maximumWidth: width
                    Layout.preferredHeight: 20
                    Layout.minimumHeight: 20
                    Layout.maximumHeight: 20
                    Layout.alignment: Qt.AlignTop
                    radius: 10
                    color: row.muted ? ThemeColors.textMuted : ThemeColors.accent

                    TextLabel {
                        id: badgeNumber
                        objectName: "chat_row_unread_number"
                        x: (badge.width - width) / 2
                        y: (badge.height - height) / 2
                        text: String(row.unread)
                        font.pixelSize: 11
                        font.weight: Font.Bold
                        color: ThemeColors.onAccent
                    }
                }
            }
        }
    }

    // The name a screen reader has been told. A new message changes the preview and the
    // unread count one after the other; the name follows once for both, a turn later, so a
    // reader on the focused row hears the change once.
    // A fall of the unread count alone (the chat read, as when it is opened from this row) is
    // no news to the user on the row, who would hear the row again: while the row has the
    // focus the name keeps the count it said, and catches up when the focus leaves (a reader
    // speaks only the focused item's new name) or with the next change that is news.
    property string spokenLabel: ""
    property int spokenUnread: 0
    property string spokenRest: ""
    readonly property string restLabel: row.title + ". " + row.preview
    function tell() {
        tell_later.stop()
        row.spokenLabel = row.accessibleLabel
        row.spokenUnread = row.unread
        row.spokenRest = row.restLabel
    }
    Timer {
        id: tell_later
        interval: 0
        onTriggered: {
            if (row.activeFocus && row.unread < row.spokenUnread && row.restLabel === row.spokenRest)
                return
            row.tell()
        }
    }
    onAccessibleLabelChanged: tell_later.start()
    onActiveFocusChanged: if (!row.activeFocus && row.spokenLabel !== row.accessibleLabel) row.tell()
    Component.onCompleted: row.tell()

    // Answers through the foundation's interface: a list row says it can take the focus (the
    // list's current row holds the keyboard), offers its press first (a reader's default action
    // opens the chat) and, made beyond the list's view, says it is not on screen.
    readonly property bool ownAccessibleInterface: AccessibleItems.installed
    readonly property bool accessiblePressable: true

    Accessible.role: Accessible.ListItem
    Accessible.name: row.spokenLabel
    Accessible.selectable: true
    Accessible.selected: row.selected
    Accessible.onPressAction: row.clicked()
}
