import QtQuick
import QtQuick.Layouts
import Zazi.Foundation

// The sign-in form: e-mail, password, the sign-in button and the links to the registration
// and password recovery forms. It sends the two texts exactly as typed; every check of them
// is the service's.
ColumnLayout {
    id: form
    objectName: "login_form"

    // The authentication screen that shows the form; null once it is gone.
    property var screen: null
    readonly property bool busy: screen ? screen.busy : false

    // Raises the screen's sign-in request with both texts as they are. It checks nothing
    // itself: the button's own rule guards clicks, and Enter in the password field always
    // submits.
    function submit() {
        if (form.screen)
            form.screen.login(email.text, password.text)
    }
    function show_form(mode) {
        if (form.screen)
            form.screen.form_requested(mode)
    }

    spacing: 10

    // The form takes the keyboard when it shows (at start, after a sign-out, back from another
    // form): the control that had the focus is gone, and typing goes to the e-mail field.
    Component.onCompleted: email.forceActiveFocus()

    FormField {
        id: email
        objectName: "login_email"
        Layout.fillWidth: true
        placeholderText: "Почта"
        accessibleLabel: "Почта"
        enabled: !form.busy
    }
    FormField {
        id: password
        objectName: "login_password"
        Layout.fillWidth: true
        placeholderText: "Пароль"
        accessibleLabel: "Пароль"
        inputType: 1
        enabled: !form.busy
        onAccepted: form.submit()
    }
    TextButton {
        objectName: "login_submit"
        Layout.fillWidth: true
        text: form.busy ? "Вход…" : "Войти"
        enabled: !form.busy && email.text !== "" && password.text !== ""
        onClicked: form.submit()
    }
    // Two equal-stretch links: each starts at its own width and gets half of what is left.
    Item {
        id: links
        objectName: "login_links"
        Layout.fillWidth: true
        Layout.preferredHeight: 38
        Layout.minimumHeight: 38
        Layout.maximumHeight: 38
        Layout.minimumWidth: register_link.implicitWidth + 8 + forgot_link.implicitWidth
        implicitWidth: Layout.minimumWidth
        implicitHeight: 38

        readonly property real share: Math.max(0, width - 8 - register_link.implicitWidth
                                                  - forgot_link.implicitWidth) / 2

        TextButton {
            id: register_link
            objectName: "login_register_link"
            x: 0
            width: implicitWidth + links.share
            text: "Создать аккаунт"
            primary: false
            onClicked: form.show_form("register")
        }
        TextButton {
            id: forgot_link
            objectName: "login_forgot_link"
            x: register_link.width + 8
            width: implicitWidth + links.share
            text: "Забыли пароль?"
            primary: false
            onClicked: form.show_form("forgot")
        }
    }
}
