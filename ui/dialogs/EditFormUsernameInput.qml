import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// The profile's public link. It checks nothing while the user types: the program checks the
// link on save and answers in the form's error line.
TextField {
    id: field
    objectName: "edit_form_username_field"

    required property AccountPart account

    placeholderText: "латиница, цифры и _"
    accessibleName: "Имя пользователя"
    onEdited: (text) => field.account.on_edit_form_username_edited(text)
    Binding on text {
        value: field.account.edit_form_username
    }
}
