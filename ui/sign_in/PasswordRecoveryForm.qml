import QtQuick
import QtQuick.Layouts
import Zazi.Foundation

// The password recovery form: one e-mail address, sent as typed. The answer comes as a
// short status text, so the form itself never changes after a click.
ColumnLayout {
    id: form
    objectName: "recovery_form"

    // The authentication screen that shows the form; null once it is gone.
    property var screen: null
    readonly property bool busy: screen ? screen.busy : false

    function submit() {
        if (form.screen)
            form.screen.forgot_password(email.text)
    }

    spacing: 10

    // The form takes the keyboard when it shows: the link that opened it is gone, and typing
    // goes to the e-mail field.
    Component.onCompleted: email.forceActiveFocus()

    Text {
        objectName: "recovery_title"
        Layout.fillWidth: true
        text: "Восстановление пароля"
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignLeft
        font.family: Fonts.text
        font.pixelSize: 17
        font.weight: Font.Bold
        color: ThemeColors.text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        objectName: "recovery_explanation"
        Layout.fillWidth: true
        text: "Пришлём ссылку для нового пароля на почту аккаунта."
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignLeft
        font.family: Fonts.text
        font.pixelSize: Fonts.textPixelSize
        color: ThemeColors.textSecondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    FormField {
        id: email
        objectName: "recovery_email"
        Layout.fillWidth: true
        placeholderText: "Почта"
        accessibleLabel: "Почта"
        enabled: !form.busy
    }
    TextButton {
        objectName: "recovery_submit"
        Layout.fillWidth: true
        text: "Отправить ссылку"
        enabled: !form.busy && email.text !== ""
        onClicked: form.submit()
    }
    TextButton {
        objectName: "recovery_back"
        Layout.fillWidth: true
        text: "Назад ко входу"
        primary: false
        onClicked: if (form.screen) form.screen.form_requested("")
    }
}
