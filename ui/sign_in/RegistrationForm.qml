import QtQuick
import QtQuick.Layouts
import Zazi.Foundation

// The registration form. It checks only that the fields are filled and that the password
// was typed the same twice; the lengths the placeholders announce and the e-mail format are
// the service's to judge. No field submits on Enter.
ColumnLayout {
    id: form
    objectName: "registration_form"

    // The authentication screen that shows the form; null once it is gone.
    property var screen: null
    // The service's public web site, named in the terms line.
    property string publicDomain: "zazadero.app"
    readonly property bool busy: screen ? screen.busy : false
    readonly property bool mismatch: repeat.text !== "" && repeat.text !== password.text

    function submit() {
        if (form.screen)
            form.screen.register(name.text, email.text, password.text)
    }

    spacing: 10

    // The form takes the keyboard when it shows: the link that opened it is gone, and typing
    // goes to the name field.
    Component.onCompleted: name.forceActiveFocus()

    Text {
        objectName: "registration_title"
        Layout.fillWidth: true
        text: "Регистрация"
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignLeft
        font.family: Fonts.text
        font.pixelSize: 17
        font.weight: Font.Bold
        color: ThemeColors.text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    FormField {
        id: name
        objectName: "registration_name"
        Layout.fillWidth: true
        placeholderText: "Имя (до 30 символов)"
        accessibleLabel: "Имя"
        enabled: !form.busy
    }
    FormField {
        id: email
        objectName: "registration_email"
        Layout.fillWidth: true
        placeholderText: "Почта"
        accessibleLabel: "Почта"
        enabled: !form.busy
    }
    FormField {
        id: password
        objectName: "registration_password"
        Layout.fillWidth: true
        placeholderText: "Пароль (8–72 символа)"
        accessibleLabel: "Пароль"
        inputType: 1
        enabled: !form.busy
    }
    FormField {
        id: repeat
        objectName: "registration_repeat"
        Layout.fillWidth: true
        placeholderText: "Пароль ещё раз"
        accessibleLabel: "Повтор пароля"
        inputType: 1
        enabled: !form.busy
    }
    Loader {
        objectName: "registration_mismatch_slot"
        Layout.fillWidth: true
        active: form.mismatch
        visible: active
        sourceComponent: PasswordMismatchNote {}
    }
    TextButton {
        objectName: "registration_submit"
        Layout.fillWidth: true
        text: form.busy ? "Создание…" : "Зарегистрироваться"
        enabled: !form.busy && name.text !== "" && email.text !== "" && password.text !== ""
                 && password.text === repeat.text
        onClicked: form.submit()
    }
    Text {
        objectName: "registration_terms"
        Layout.fillWidth: true
        text: "Регистрируясь, вы принимаете Условия использования и Политику конфиденциальности на "
              + form.publicDomain + "."
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignLeft
        font.family: Fonts.text
        font.pixelSize: 11
        color: ThemeColors.textMuted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    TextButton {
        objectName: "registration_back"
        Layout.fillWidth: true
        text: "Назад ко входу"
        primary: false
        onClicked: if (form.screen) form.screen.form_requested("")
    }
}
