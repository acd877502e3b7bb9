import QtQuick

// The label over the profile's public-link field.
EditFormLabel {
    objectName: "edit_form_username_label"
    text: "Имя пользователя (@ссылка)"
}
