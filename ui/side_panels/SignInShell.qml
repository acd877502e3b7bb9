import QtQuick
import Zazi.Foundation
import Zazi.SignIn

// What the window shows instead of everything else while nobody is signed in: the window
// background with the sign-in card centred on it. It hands the window's sign-in properties
// down to the card and raises the window's sign-in callbacks with the card's arguments.
Item {
    id: shell
    objectName: "sign_in_shell"

    // The window (AppWindowBase) whose sign-in properties the shell shows; null once gone.
    property var app: Window.window

    function raise(name, args) {
        if (shell.app && typeof shell.app[name] === "function")
            shell.app[name].apply(shell.app, args)
    }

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
            stage: shell.app ? shell.app.auth_screen : ""
            busy: shell.app ? shell.app.auth_busy : false
            message: shell.app ? shell.app.auth_message : ""
            code_prompt: shell.app ? shell.app.auth_code_hint : ""
            login_methods: shell.app ? shell.app.auth_methods : null

            onLogin: (email, password) => shell.raise("on_login", [email, password])
            onRegister: (name, email, password) => shell.raise("on_register", [name, email, password])
            onForgot_password: (email) => shell.raise("on_forgot_password", [email])
            onSelect_login_method: (method_id) => shell.raise("on_select_login_method", [method_id])
            onSubmit_login_code: (code) => shell.raise("on_submit_login_code", [code])
            onBack_to_sign_in: shell.raise("on_sign_in_back", [])
        }
    }
}
