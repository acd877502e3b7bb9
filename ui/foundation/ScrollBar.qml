import QtQuick
import Zazi.Foundation

// The scroll bar of the program's lists and grids, laid over the edge of a Flickable: a thin
// bar that thickens while the pointer is on it, a thumb that can be dragged, and an arrow at
// each end that moves the view by 10 px. It shows only while the content is longer than the
// view. Its colours are the style's own light or dark pair (StylePalette), chosen by the
// colour theme's dark flag: the bar keeps the toolkit's look on either kind of page.
//
// Sizes move over 150 ms with an ease-out curve and colours linearly. Qt 6.4's style has no
// switch that turns such animations off, so they always run.
//
// Neither this bar nor its list tells a screen reader which way it scrolls: Qt 6.4's
// accessibility state has no vertical or horizontal flag, its AT-SPI bridge builds the state
// set from that state alone and sends no object attributes, so even the toolkit's own
// scroll bars (the message list's) reach AT-SPI without VERTICAL or HORIZONTAL. The bar's
// name says it instead, with the list it moves: «Прокрутка чатов».
Item {
    id: bar

    // The view the bar scrolls.
    required property Flickable flickable
    property int orientation: Qt.Vertical
    // The other axis shows its bar as well: the track gives up the shared corner.
    property bool otherShown: false
    // What a reader calls the bar: the list or page it moves, and the way when it is not the
    // usual one (a reader is told of no orientation, above).
    property string accessibleName: ""

    readonly property bool vertical: orientation === Qt.Vertical
    readonly property real visibleLength: vertical ? flickable.height : flickable.width
    readonly property real contentLength: vertical ? flickable.contentHeight : flickable.contentWidth
    readonly property real maximumScroll: Math.max(0, contentLength - visibleLength)
    // How far the view is scrolled from the start (0 … maximumScroll).
    readonly property real scroll: vertical ? flickable.contentY - flickable.originY
                                            : flickable.contentX - flickable.originX
    readonly property bool needed: maximumScroll > 0
    readonly property bool pressed: thumbTouch.pressed || startArrow.pressed || endArrow.pressed
    readonly property bool engaged: hoverZone.containsMouse || pressed
    readonly property real length: vertical ? height : width
    // The length between the two arrow areas.
    readonly property real track: Math.max(0, length - 2 * arrowLength - (otherShown ? 14 : 0))
    readonly property real thumbLength: needed ? Math.max(16, track * visibleLength / (visibleLength + maximumScroll)) : 0
    // The thumb as drawn: its length moves to `thumbLength` over 150 ms like the thickness.
    property real shownThumbLength: thumbLength
    Behavior on shownThumbLength {
        NumberAnimation { duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
    }
    readonly property real thumbStart: arrowLength + (maximumScroll > 0 && track > shownThumbLength
                                                      ? scroll / maximumScroll * (track - shownThumbLength) : 0)
    readonly property real arrowLength: 16
    readonly property int arrowStep: 10
    readonly property real thickness: barThickness

    property real barThickness: engaged ? 6 : 2
    Behavior on barThickness {
        NumberAnimation { duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
    }

    visible: needed
    // The strip along the view's edge that answers the pointer.
    width: vertical ? 12 : flickable.width - (otherShown ? 14 : 0)
    height: vertical ? flickable.height - (otherShown ? 14 : 0) : 12
    x: vertical ? flickable.x + flickable.width - width : flickable.x
    y: vertical ? flickable.y : flickable.y + flickable.height - height

    Accessible.role: Accessible.ScrollBar
    Accessible.name: bar.accessibleName
    // Answers through the foundation's own interface (accessibility.h): Qt Quick calls every
    // scroll bar focusable, but Tab never stops on one.
    readonly property bool ownAccessibleInterface: AccessibleItems.installed

    function scrollTo(s) {
        const clamped = Math.max(0, Math.min(s, bar.maximumScroll))
        if (bar.vertical)
            bar.flickable.contentY = bar.flickable.originY + clamped
        else
            bar.flickable.contentX = bar.flickable.originX + clamped
    }
    function stepBack() { bar.scrollTo(bar.scroll - bar.arrowStep) }
    function stepForward() { bar.scrollTo(bar.scroll + bar.arrowStep) }

    MouseArea {
        id: hoverZone
        objectName: "scroll_bar_hover"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }

    Rectangle {
        id: groove
        objectName: "scroll_bar_groove"
        x: bar.vertical ? bar.width - bar.barThickness : 0
        y: bar.vertical ? 0 : bar.height - bar.barThickness
        width: bar.vertical ? bar.barThickness : bar.width
        height: bar.vertical ? bar.height : bar.barThickness
        color: bar.engaged ? (StylePalette.dark ? "#2C2C2C" : "#F0F0F0") : "transparent"
        Behavior on color { ColorAnimation { duration: 150 } }
    }

    Rectangle {
        id: thumb
        objectName: "scroll_bar_thumb"
        visible: bar.needed
        x: bar.vertical ? bar.width - bar.barThickness : bar.thumbStart
        y: bar.vertical ? bar.thumbStart : bar.height - bar.barThickness
        width: bar.vertical ? bar.barThickness : bar.shownThumbLength
        height: bar.vertical ? bar.shownThumbLength : bar.barThickness
        radius: bar.barThickness / 2
        color: StylePalette.dark ? (thumbTouch.pressed ? "#C9FFFFFF" : "#14FFFFFF")
                                 : (thumbTouch.pressed ? "#99000000" : "#73000000")
        Behavior on color { ColorAnimation { duration: 150 } }
    }

    // The thumb's grip is the whole width of the strip, so a thin bar is still easy to take.
    // A bar inside another scrolling view keeps its drag: that view would otherwise take it
    // over as its own scroll once the pointer moved a few pixels.
    MouseArea {
        id: thumbTouch
        objectName: "scroll_bar_thumb_touch"
        preventStealing: true
        x: bar.vertical ? 0 : thumb.x
        y: bar.vertical ? thumb.y : 0
        width: bar.vertical ? bar.width : thumb.width
        height: bar.vertical ? thumb.height : bar.height
        property real pressPosition: 0
        property real pressScroll: 0
        onPressed: (mouse) => {
            pressPosition = bar.vertical ? mapToItem(bar, mouse.x, mouse.y).y : mapToItem(bar, mouse.x, mouse.y).x
            pressScroll = bar.scroll
        }
        onPositionChanged: (mouse) => {
            if (!pressed)
                return
            const p = mapToItem(bar, mouse.x, mouse.y)
            const moved = (bar.vertical ? p.y : p.x) - pressPosition
            const room = bar.track - bar.thumbLength
            if (room > 0)
                bar.scrollTo(pressScroll + moved * bar.maximumScroll / room)
        }
    }

    // An arrow area at one end of the strip, as wide as the strip, with its chevron drawn
    // over the bar's line.
    component Arrow: MouseArea {
        id: arrow
        property bool vertical: true
        // The arrow at the start (up or left) or at the end (down or right).
        property bool atStart: true
        property real barThickness: 2
        opacity: 0

        // A chevron of 8 × 6 px (6 × 8 across the axis), 6 × 4 while pressed.
        Canvas {
            // The chevron's size moves over 150 ms as the bar's sizes do.
            property real across: arrow.pressed ? 6 : 8
            property real along: arrow.pressed ? 4 : 6
            Behavior on across {
                NumberAnimation { duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
            }
            Behavior on along {
                NumberAnimation { duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
            }
            readonly property color ink: StylePalette.dark ? "#C9FFFFFF" : "#99000000"
            width: arrow.vertical ? across : along
            height: arrow.vertical ? along : across
            // Centred on the thick bar's line, but never past the strip's outer edge: the
            // strip sits at its view's edge, and a pixel beyond it lands on the neighbour.
            x: arrow.vertical ? Math.min(arrow.width - 3 - width / 2, arrow.width - width) : (arrow.width - width) / 2
            y: arrow.vertical ? (arrow.height - height) / 2 : Math.min(arrow.height - 3 - height / 2, arrow.height - height)
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onInkChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.strokeStyle = ink
                ctx.lineWidth = 1.2
                ctx.beginPath()
                const w = width, h = height
                if (arrow.vertical) {
                    if (arrow.atStart) { ctx.moveTo(0, h); ctx.lineTo(w / 2, 0); ctx.lineTo(w, h) }
                    else { ctx.moveTo(0, 0); ctx.lineTo(w / 2, h); ctx.lineTo(w, 0) }
                } else {
                    if (arrow.atStart) { ctx.moveTo(w, 0); ctx.lineTo(0, h / 2); ctx.lineTo(w, h) }
                    else { ctx.moveTo(0, 0); ctx.lineTo(w, h / 2); ctx.lineTo(0, h) }
                }
                ctx.stroke()
            }
        }
    }

    Arrow {
        id: startArrow
        objectName: "scroll_bar_start_arrow"
        vertical: bar.vertical
        atStart: true
        x: 0
        y: 0
        width: bar.vertical ? bar.width : bar.arrowLength
        height: bar.vertical ? bar.arrowLength : bar.height
        opacity: bar.engaged ? 1 : 0
        onClicked: bar.stepBack()
    }
    Arrow {
        id: endArrow
        objectName: "scroll_bar_end_arrow"
        vertical: bar.vertical
        atStart: false
        x: bar.vertical ? 0 : bar.width - bar.arrowLength
        y: bar.vertical ? bar.height - bar.arrowLength : 0
        width: bar.vertical ? bar.width : bar.arrowLength
        height: bar.vertical ? bar.arrowLength : bar.height
        opacity: bar.engaged ? 1 : 0
        onClicked: bar.stepForward()
    }
}
