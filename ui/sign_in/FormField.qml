import QtQuick
import Zazi.Foundation

// A text field of the sign-in forms. The shared field leaves the label of its input node to
// its owner; the forms name every field for assistive technology, so this sets that label
// on the input node once the field exists and keeps it following `accessibleLabel`.
TextField {
    id: field

    property string accessibleLabel: ""

    function inputNode() {
        const pending = [field]
        while (pending.length > 0) {
            const item = pending.shift()
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.objectName === "input")
                    return child
                pending.push(child)
            }
        }
        return null
    }

    activeFocusOnTab: true

    Component.onCompleted: {
        const input = inputNode()
        if (input)
            input.Accessible.name = Qt.binding(function () { return field.accessibleLabel })
    }
}
