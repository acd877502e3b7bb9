import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// The profile's public link. It checks nothing while the user types: the program checks the
// link on save and answers in the form's error line.
TextField {
    id: field
    objectName: "edit_form_username_field"

    required property AppWindowBase app

    placeholderText: "латиница, цифры и _"
    accessibleName: "Имя пользователя"
    onEdited: (text) => field.app.edit_form_username = text
    Binding on text {
        value: field.app.edit_form_username
    }
}
