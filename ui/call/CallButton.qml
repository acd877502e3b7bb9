import QtQuick
import Zazi.Foundation

// One round call button with its caption beneath: the family the four call buttons share.
// The box is as wide as the wider of the circle and the caption's one line; the circle stays
// at the box's left edge even when a wider caption puts it off the caption's centre. Only the
// circle reacts, to the left button and to its accessible default action. A button is no Tab
// stop of its own: the call screen moves the focus over its buttons, and the one with the
// focus wears the ring around its circle and is pressed by Enter or Space. It keeps no state
// of its own but the pointer's hover. The focus the screen gives the button rests on its
// circle, the accessible button, so that a screen reader names the button it reaches.
FocusScope {
    id: box

    property real diameter: 60
    // The icon as one value, its set ("light" or "rounded") and code together, so a change
    // of both (the microphone muted) never draws a mix of the old and the new.
    property var icon: ({ set: "light", code: "" })
    property real glyphSize: 24
    property color glyphColor: "#FFFFFF"
    property color circleColor: "#FFFFFF"
    property color hoverColor: circleColor
    property string caption: ""
    property string label: ""
    readonly property bool hovered: touch.containsMouse

    signal clicked()

    Keys.onPressed: (event) => {
        if (!event.isAutoRepeat && (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                                    || event.key === Qt.Key_Enter)) {
            event.accepted = true
            box.clicked()
        }
    }

    implicitWidth: Math.max(diameter, captionText.implicitWidth)
    implicitHeight: diameter + 8 + captionText.implicitHeight

    Rectangle {
        id: circle
        objectName: "circle"
        width: box.diameter
        height: box.diameter
        radius: box.diameter / 2
        focus: true
        // Hover alone changes the colour; a held press does not.
        color: box.hovered ? box.hoverColor : box.circleColor

        // An icon glyph as IconGlyph draws one: 1.15 × size wide, at least size high,
        // centred in the circle, the character and font from the icon table.
        Text {
            objectName: "glyph"
            readonly property string glyph: box.icon.code
            readonly property bool roundedSet: box.icon.set === "rounded"
            width: box.glyphSize * 1.15
            height: Math.max(implicitHeight, box.glyphSize)
            x: (box.diameter - width) / 2
            y: (box.diameter - height) / 2
            text: Glyphs.character(box.icon.set, box.icon.code)
            font.family: Glyphs.family(box.icon.set, box.icon.code)
            font.pixelSize: Math.max(1, Math.round(box.glyphSize))
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            color: box.glyphColor
            Accessible.ignored: true
        }

        MouseArea {
            id: touch
            objectName: "touch"
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: box.clicked()
        }

        FocusRing {
            target: box
            x: -4
            y: -4
            width: box.diameter + 8
            height: box.diameter + 8
            radius: (box.diameter + 8) / 2
            border.color: "#FFFFFF"
        }

        Accessible.role: Accessible.Button
        Accessible.name: box.label
        Accessible.onPressAction: box.clicked()
    }

    Text {
        id: captionText
        objectName: "caption"
        y: box.diameter + 8
        width: box.width
        height: Math.max(0, box.height - y)
        text: box.caption
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignTop
        font.family: Fonts.text
        font.pixelSize: Fonts.textPixelSize
        color: "#B7C3CC"
        Accessible.role: Accessible.StaticText
        Accessible.name: box.caption
    }
}
