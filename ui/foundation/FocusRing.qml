import QtQuick
import Zazi.Foundation

// The ring a keyboard stop wears while it holds the focus: 2 px in the theme's accent, drawn
// `gap` px outside its parent's box with the parent's rounding, so it stays visible around
// filled and transparent controls alike. It takes no input and is not read aloud.
Rectangle {
    id: ring
    objectName: "focusRing"

    // The item whose focus it shows; its parent by default.
    property Item target: parent
    property real gap: 3
    // A rounded target (a Rectangle) lends the ring its rounding; any other item gives a square
    // ring unless the user sets the rounding.
    readonly property Rectangle roundedTarget: target as Rectangle
    property real cornerRadius: roundedTarget ? roundedTarget.radius : 0

    x: -gap
    y: -gap
    width: (target ? target.width : 0) + 2 * gap
    height: (target ? target.height : 0) + 2 * gap
    radius: cornerRadius > 0 ? cornerRadius + gap : 0
    color: "transparent"
    border.width: 2
    border.color: ThemeColors.accent
    visible: target !== null && target.activeFocus
    Accessible.ignored: true
}
