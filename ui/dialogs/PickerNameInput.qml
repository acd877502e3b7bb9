import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// The name of a new group or channel. The window keeps the text: every edit is written back
// at once and a program write (an opening empties it) shows here.
TextField {
    id: field
    objectName: "picker_name_input"

    required property AppWindowBase app

    placeholderText: field.app.picker_mode === "channel" ? "Название канала" : "Название группы"
    accessibleName: placeholderText
    onEdited: (text) => field.app.picker_name = text
    Binding on text {
        value: field.app.picker_name
    }
}
