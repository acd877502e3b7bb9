import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// The name of a new group or channel. The program keeps the text: every edit is told to it
// at once and a program write (an opening empties it) shows here.
TextField {
    id: field
    objectName: "picker_name_input"

    required property ChatsPart chats

    placeholderText: field.chats.picker_mode === "channel" ? "Название канала" : "Название группы"
    accessibleName: placeholderText
    onEdited: (text) => field.chats.on_picker_name_edited(text)
    Binding on text {
        value: field.chats.picker_name
    }
}
