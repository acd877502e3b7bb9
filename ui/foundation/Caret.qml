import QtQuick
import Zazi.Foundation

// The caret of a text input (its `cursorDelegate`; the input places and sizes it). It blinks
// at the platform's rate while the user types or moves it, and after `blinkTimeout` ms without
// either it stays lit, as desktop toolkits do: a window left with the focus in a field then has
// nothing to redraw and does not wake. It shows while the input's `cursorVisible` holds (the
// input has the focus in an active window); a change of the caret's place or of the text's
// length wakes the blink.
Rectangle {
    id: caret
    objectName: "caret"

    readonly property TextInput input: caret.parent as TextInput
    readonly property bool shown: caret.input !== null && caret.input.cursorVisible
    readonly property int position: caret.input !== null ? caret.input.cursorPosition : 0
    readonly property int textLength: caret.input !== null ? caret.input.length : 0
    property int blinkTimeout: 10000
    // Blinking now (false once it has stayed still for the timeout).
    readonly property bool blinking: blink.running
    property bool lit: true

    function wake() {
        caret.lit = true
        // A flash time of 0 is the platform's "do not blink".
        if (KeyboardNav.caretFlashTime() > 0) {
            blink.restart()
            still.restart()
        }
    }

    width: 1
    color: caret.input !== null ? caret.input.color : "transparent"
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
        interval: Math.max(KeyboardNav.caretFlashTime() / 2, 1)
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
