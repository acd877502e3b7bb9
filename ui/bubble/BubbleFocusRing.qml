import QtQuick
import Zazi.Foundation

// The focus ring of a control inside a message (2 px out), made only while the control holds
// the focus: a list opening a chat makes every row in view at once, and their controls are
// rarely focused.
Loader {
    id: slot
    objectName: "focusRingSlot"

    // The control whose focus it shows; its parent by default.
    property Item target: parent

    active: slot.target !== null && slot.target.activeFocus
    sourceComponent: FocusRing {
        target: slot.target // qmllint disable unqualified
        gap: 2
    }
}
