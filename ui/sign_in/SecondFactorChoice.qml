pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Zazi.Foundation

// The choice between the ways the service offers to confirm a sign-in, one button per
// offered method in the order given, and "Назад", which abandons the sign-in.
ColumnLayout {
    id: form
    objectName: "method_choice_form"

    // The authentication screen that shows the form; null once it is gone.
    property var screen: null
    readonly property var methods: screen ? screen.login_methods : null

    spacing: 8

    Text {
        objectName: "method_choice_explanation"
        Layout.fillWidth: true
        text: "Подтвердите вход одним из способов:"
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
    Repeater {
        objectName: "method_buttons"
        model: form.methods
        delegate: SecondFactorMethodButton {
            required property var model
            required index
            screen: form.screen
            // The method rows carry the button text as `label`; the account actions' generic
            // rows carry the same text as `title`.
            methodId: model.id !== undefined && model.id !== null ? String(model.id) : ""
            text: model.label !== undefined && model.label !== null ? String(model.label)
                : model.title !== undefined && model.title !== null ? String(model.title) : ""
        }
    }
    TextButton {
        objectName: "method_choice_back"
        Layout.fillWidth: true
        text: "Назад"
        primary: false
        onClicked: if (form.screen) form.screen.back_to_sign_in()
    }
}
