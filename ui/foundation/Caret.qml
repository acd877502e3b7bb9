import QtQuick

// The caret of a text input (its `cursorDelegate`; the input places and sizes it). It blinks
// at the platform's rate while the user types or moves it, and after `blinkTimeout` ms without
// either it stays lit, as desktop toolkits do: a window left with the focus in a field then has
// nothing to redraw and does not wake. The owner binds `shown` to the input's `cursorVisible`
// (false while the input has no focus or the window is inactive), and `position` and
// `textLength` to its caret position and text length: a change of either wakes the blink.
Rectangle {
    id: caret
    objectName: "caret"

    property bool shown: false
    property int position: 0
    property int textLength: 0
    property int blinkTimeout: 10000
    // Blinking now (false once it has stayed still for the timeout).
    readonly property bool blinking: blink.running
    property bool lit: true

    function wake() {
        caret.lit = true
        // A flash time of 0 is the platform's "do not blink".
        if (Qt.styleHints.cursorFlashTime > 0) {
            blink.restart()
            still.restart()
        }
    }

    width: 1
    color: "black"
    visible: caret.shown && caret.lit
    Accessible.ignored: true

    onShownChanged: {
        if (caret.shown) {
            caret.wake()
        } else {
            blink.stop()
            still.stop()
            caret.lit = true
        }
    }
    onPositionChanged: if (caret.shown) caret.wake()
    onTextLengthChanged: if (caret.shown) caret.wake()
    Component.onCompleted: if (caret.shown) caret.wake()

    Timer {
        id: blink
        interval: Math.max(Qt.styleHints.cursorFlashTime / 2, 1)
        repeat: true
        onTriggered: caret.lit = !caret.lit
    }
    Timer {
        id: still
        interval: caret.blinkTimeout
        onTriggered: {
            blink.stop()
            caret.lit = true
        }
    }
}
