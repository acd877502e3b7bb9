import QtQuick
import Zazi.Foundation

// A service message ("X joined", a title change, …): a small centred pill with the text in
// 12 px, wrapping when it is wider than the pill may be. No avatar, time, mark or menu.
Item {
    id: line
    objectName: "SystemMessageLine"

    // The service text.
    required property string text
    property real max_bubble_width: 0

    // The pill hugs its text, up to the room across the list and the bubble limit; the
    // padding (24) always stays, so an empty text still gives a 24 px pill.
    readonly property real pillWidth: Math.max(24, Math.min(label.implicitWidth + 24, line.width - 12,
                                                             line.max_bubble_width))

    implicitHeight: 6 + 4 + label.height + 4 + 6

    Rectangle {
        id: pill
        objectName: "systemPill"
        // Never left of the row's 6 px margin, however narrow the list.
        x: 6 + Math.max(line.width - 12 - width, 0) * 0.5
        y: 6
        width: line.pillWidth
        height: line.height - 12
        radius: 11
        color: ThemeColors.controlBackground

        Text {
            id: label
            objectName: "systemText"
            x: 12
            y: 4
            width: pill.width - 24
            text: line.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.family: Fonts.text
            font.pixelSize: 12
            color: ThemeColors.textSecondary
            // The message item around the line is the message's one node, and a service
            // line's label is this text: a second node of the same name would read it twice.
            Accessible.ignored: true
        }
    }
}
