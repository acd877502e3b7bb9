import QtQuick
import QtQuick.Layouts
import Zazi.Foundation

// The confirmation code form of both code stages: the two-step code of the account, and the
// code of a chosen confirmation method. The code is typed in plain sight: it is short-lived
// and copied from another screen, and a mistyped digit must be visible to be fixed. It still
// stays out of the program's traces (the window callback marks it secret).
ColumnLayout {
    id: form
    objectName: "code_entry_form"

    // The authentication screen that shows the form; null once it is gone.
    property var screen: null
    readonly property bool busy: screen ? screen.busy : false
    readonly property string stage: screen ? screen.stage : ""
    readonly property string codePrompt: screen ? screen.code_prompt : ""

    // Sends the field's text unchanged, even an empty one; the handler trims it.
    function submit() {
        if (form.screen)
            form.screen.submit_login_code(code.text)
    }

    spacing: 10

    // The code is what the user types next: the field has the focus as soon as it shows.
    Component.onCompleted: code.forceActiveFocus()

    Text {
        objectName: "code_prompt"
        Layout.fillWidth: true
        text: form.codePrompt !== "" ? form.codePrompt
            : form.stage === "2fa" ? "Введите код двухфакторной аутентификации"
            : "Введите код подтверждения"
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignTop
        font.family: Fonts.text
        font.pixelSize: Fonts.textPixelSize
        color: ThemeColors.text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    FormField {
        id: code
        objectName: "code_field"
        Layout.fillWidth: true
        placeholderText: "Код"
        accessibleLabel: "Код подтверждения"
        enabled: !form.busy
        onAccepted: form.submit()
    }
    TextButton {
        objectName: "code_submit"
        Layout.fillWidth: true
        text: form.busy ? "Проверка…" : "Подтвердить"
        enabled: !form.busy && code.text !== ""
        onClicked: form.submit()
    }
    TextButton {
        objectName: "code_back"
        Layout.fillWidth: true
        text: "Назад"
        primary: false
        onClicked: if (form.screen) form.screen.back_to_sign_in()
    }
}
