import QtQuick
import Zazi.Foundation

// The message's text (or a caption, or a file's comment), wrapped at the body's width. It
// breaks inside a word only when that word alone is wider than the line, so a long link
// stays readable instead of being cut off. Shown literally: no markup, no fetching.
Text {
    id: body
    objectName: "BubbleMessageText"

    // The shown text (Text's own property), handed down by the bubble.
    required text
    property real text_size: 14
    readonly property real minimumWidth: 0
    // The width the text asks of the bubble: its natural width, measured apart. A wrapped
    // text's own implicit width moves by a pixel or two with the width it is given (the toolkit
    // measures its broken lines), and the bubble, which sets that width from the wish, would
    // re-enter its own width's binding.
    readonly property real wish_width: unwrapped.implicitWidth

    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.family: Fonts.text
    font.pixelSize: Math.max(1, body.text_size)
    color: ThemeColors.text
    Accessible.role: Accessible.StaticText
    Accessible.name: body.text

    Text {
        id: unwrapped
        visible: false
        text: body.text
        textFormat: Text.PlainText
        font: body.font
        // Only measures: the text is read as its label's.
        readonly property bool accessibleHidden: true
    }
}
