import QtQuick
import Zazi.Foundation

// A single-line input whose owner reads and writes `value` and hears `edited` for every change
// of the text that did not come through `value`: typing, paste, cut, undo, clearing, and an
// assistive technology writing into it. Edits are told apart from the owner's own writes by
// comparing with `value`, which holds whichever way the text changed.
TextInput {
    id: input

    property string value: ""

    signal edited(string text)

    text: value
    onTextChanged: {
        if (text !== value) {
            value = text
            edited(text)
        }
    }

    // Answers assistive technology through the foundation's own interface: masked text
    // stays masked there and the disabled state is reported (see accessibility.h).
    readonly property bool ownAccessibleInterface: AccessibleItems.installed

    // Its keys step over whole characters, also over a mask's dots (see whole_characters.h).
    Component.onCompleted: WholeCharacters.watch(input)

    selectByMouse: true
    cursorDelegate: Caret {}
    clip: true
    Accessible.role: Accessible.EditableText
    Accessible.editable: !readOnly
    Accessible.readOnly: readOnly
}
