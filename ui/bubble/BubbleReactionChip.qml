import QtQuick
import Zazi.Foundation
import Zazi.Bubble

// One reaction: a 24 px pill with the emoji and the count, filled with the accent when the
// own user reacted so. A click asks to react with that emoji; the row refresh shows the rest.
Rectangle {
    id: chip
    objectName: "BubbleReactionChip"

    required property string emoji
    required property int count
    required property bool mine
    readonly property string countText: BubbleFormat.count(chip.count)
    // The widest its row lets it be: a chip wider than a whole line (a long text sent as a
    // reaction) keeps to the line and cuts its texts off at its end.
    property real max_width: Infinity

    signal activated(string emoji)

    implicitWidth: 8 + emoji.implicitWidth + 4 + count.implicitWidth + 8
    width: chip.max_width > 0 ? Math.min(chip.implicitWidth, chip.max_width) : chip.implicitWidth
    height: 24
    radius: 12
    clip: chip.width < chip.implicitWidth
    color: chip.mine ? ThemeColors.accent : ThemeColors.controlBackground

    Accessible.role: Accessible.Button
    Accessible.name: "Реакция " + chip.emoji + ", " + chip.countText
    Accessible.onPressAction: chip.activated(chip.emoji)

    // Reached by the arrows from its focused message (MessageListRow); Enter or Space presses it.
    readonly property bool roving: true
    BubbleFocusRing {}

    // Drawn from a shared picture: laying out a colour emoji as text decodes its glyph again
    // each time (EmojiLabel).
    EmojiLabel {
        id: emoji
        objectName: "chipEmoji"
        x: 8
        height: 24
        text: chip.emoji
        family: Fonts.text
        pixelSize: 13
        color: chip.mine ? ThemeColors.onAccent : ThemeColors.text
        Accessible.role: Accessible.StaticText
        Accessible.name: emoji.text
    }

    Text {
        id: count
        objectName: "chipCount"
        x: 8 + emoji.implicitWidth + 4
        height: 24
        verticalAlignment: Text.AlignVCenter
        text: chip.countText
        textFormat: Text.PlainText
        font.family: Fonts.text
        font.pixelSize: 11
        font.weight: Font.Bold
        color: chip.mine ? ThemeColors.onAccent : ThemeColors.textSecondary
        Accessible.role: Accessible.StaticText
        Accessible.name: count.text
    }

    MouseArea {
        objectName: "chipTouch"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.activated(chip.emoji)
    }
}
