import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// What the window shows instead of everything else while nobody is signed in: the window
// background with the sign-in card centred on it. It hands the window's sign-in properties
// down to the card and raises the window's sign-in callbacks with the card's arguments.
Item {
    id: shell
    objectName: "sign_in_shell"

    // The window whose sign-in properties the shell shows and whose callbacks it raises.
    required property AppWindowBase app

    // A new shell starts at the sign-in form, whatever form the last one showed.
    Component.onCompleted: shell.app.auth_form = ""

    Rectangle {
        objectName: "sign_in_backdrop"
        x: 0
        y: 0
        width: shell.width
        height: shell.height
        color: ThemeColors.background
    }

    // Centres the card vertically; a card taller than the window starts at the top.
    Item {
        objectName: "sign_in_band"
        x: 0
        y: Math.max(shell.height - card.height, 0) / 2
        width: shell.width
        height: card.height

        AuthScreen {
            id: card
            x: Math.max(shell.width - 400, 0) / 2
            y: 0
            available_height: shell.height
            stage: shell.app.auth_screen
            form_mode: shell.app.auth_form
            busy: shell.app.auth_busy
            message: shell.app.auth_message
            code_prompt: shell.app.auth_code_hint
            login_methods: shell.app.auth_methods

            onForm_requested: (mode) => shell.app.auth_form = mode
            onLogin: (email, password) => shell.app.on_login(email, password)
            onRegister: (name, email, password) => shell.app.on_register(name, email, password)
            onForgot_password: (email) => shell.app.on_forgot_password(email)
            onSelect_login_method: (method_id) => shell.app.on_select_login_method(method_id)
            onSubmit_login_code: (code) => shell.app.on_submit_login_code(code)
            onBack_to_sign_in: shell.app.on_sign_in_back()
        }
    }
}
