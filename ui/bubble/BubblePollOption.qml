import QtQuick
import QtQuick.Layouts
import Zazi.Foundation
import Zazi.Bubble

// One option of a poll: a 36 px row with the result bar under the check mark (own choices),
// the option text (elided) and its share in percent. A click votes unless the poll is
// closed; the accessible action votes in any case and leaves the decision to the program.
Rectangle {
    id: row
    objectName: "BubblePollOption"

    required property string text
    required property real share
    required property bool chosen
    required property int optionIndex
    required property bool closed
    // The width of "…" in the option's text font, which its poll measures once for all options.
    property real ellipsisWidth: 0
    readonly property string percentText: BubbleFormat.percent(row.share) + "%"

    // `always` is set for the accessible action, which does not look at `closed`.
    signal activated(int option, bool always)

    implicitWidth: 20 + (row.chosen ? 16.1 + 6 : 0) + label.implicitWidth + 6 + percent.implicitWidth
    implicitHeight: 36
    Layout.minimumHeight: 36
    Layout.maximumHeight: 36
    radius: 10
    color: ThemeColors.controlBackground

    Accessible.role: Accessible.Button
    Accessible.name: row.text + ", " + row.percentText + (row.chosen ? ", ваш выбор" : "")
    Accessible.onPressAction: row.activated(row.optionIndex, true)

    // Reached by the arrows from its focused message (MessageListRow); Enter or Space presses it.
    readonly property bool roving: true
    BubbleFocusRing {}

    Rectangle {
        objectName: "pollBar"
        width: row.width * BubbleFormat.unit(row.share)
        height: 36
        radius: 10
        color: Qt.rgba(ThemeColors.accent.r, ThemeColors.accent.g, ThemeColors.accent.b, row.chosen ? 0.35 : 0.15)
    }

    // The mark, the text and the share, placed by hand as a row 10 px in from either side
    // with 6 px between them would place them (a layout per option cost as much as the rest
    // of the option): the text takes what the mark and the share leave, and never less than
    // the ellipsis (or its whole self when shorter); cells on whole pixels.
    readonly property real markRoom: row.chosen ? 16.1 + 6 : 0

    IconGlyph {
        objectName: "BubblePollOptionMark"
        visible: row.chosen
        x: 10
        height: 36
        size: 14
        roundedSet: true
        glyph: "\uf26e"
        color: ThemeColors.accent
    }

    Text {
        id: label
        objectName: "pollOptionText"
        x: Math.round(10 + row.markRoom)
        width: Math.max(Math.min(label.implicitWidth, row.ellipsisWidth),
                        Math.round(row.width - 10 - 6 - percent.width) - label.x)
        height: 36
        text: row.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        font.family: Fonts.text
        font.pixelSize: Fonts.textPixelSize
        color: ThemeColors.text
        Accessible.role: Accessible.StaticText
        Accessible.name: label.text
    }

    Text {
        id: percent
        objectName: "pollPercent"
        x: label.x + label.width + 6
        width: Math.ceil(percent.implicitWidth)
        height: 36
        text: row.percentText
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        font.family: Fonts.text
        font.pixelSize: 12
        font.weight: Font.Bold
        color: ThemeColors.textSecondary
        Accessible.role: Accessible.StaticText
        Accessible.name: percent.text
    }

    MouseArea {
        objectName: "pollTouch"
        anchors.fill: parent
        cursorShape: row.closed ? Qt.ArrowCursor : Qt.PointingHandCursor
        onClicked: row.activated(row.optionIndex, false)
    }
}
