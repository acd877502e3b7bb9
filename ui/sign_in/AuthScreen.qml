import QtQuick
import QtQuick.Layouts
import Zazi.Foundation

// The sign-in card: the logo, the subtitle, exactly one form and the message line. It only
// chooses what to show: the program drives it through the properties below, and the forms'
// requests leave through its callbacks unchanged.
Rectangle {
    id: auth
    objectName: "auth_screen"

    // Sign-in stage set by the program: empty (credentials), "challenge-select", "2fa" or
    // "challenge-code".
    property string stage: ""
    // Which credentials form shows: empty (sign-in), "register" or "forgot". The card's owner
    // sets it; the forms' links ask for another form through form_requested.
    property string form_mode: ""
    property bool busy: false
    property string message: ""
    property string code_prompt: ""
    property var login_methods: null
    // The height the window offers the card.
    property real available_height: height

    signal login(string email, string password)
    signal register(string name, string email, string password)
    signal forgot_password(string email)
    signal select_login_method(string method_id)
    signal submit_login_code(string code)
    signal back_to_sign_in()
    // A form's link asks for another credentials form (a value of form_mode).
    signal form_requested(string mode)

    // Every cell of the column is as tall at its minimum as it wants to be, so the column's
    // minimum is its preferred height: the card keeps that height in a shorter window (and
    // runs past its bottom edge) rather than squeezing the forms.
    readonly property real preferred_height: column.implicitHeight + 64
    readonly property real minimum_height: preferred_height

    width: 400
    implicitWidth: 400
    height: Math.max(minimum_height, Math.min(preferred_height, available_height))
    radius: 20
    color: ThemeColors.surface
    border.width: 1
    border.color: ThemeColors.border

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 32
        spacing: 14

        Text {
            objectName: "auth_logo"
            Layout.fillWidth: true
            text: "ZAZADERO"
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.family: Fonts.display
            font.pixelSize: 26
            font.weight: Font.Bold
            color: ThemeColors.accent
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "auth_subtitle"
            Layout.fillWidth: true
            text: "Вход в аккаунт · Zazi для Windows 7, 8, 10"
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.family: Fonts.text
            font.pixelSize: Fonts.textPixelSize
            color: ThemeColors.textSecondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        // Each form is created when its condition becomes true and destroyed when it stops
        // holding, so what was typed into it goes with it. An absent form takes no cell.
        // The forms reach the card by its id from inside their components: plain QML, which
        // Qt 6.4's qmllint reports as unqualified; its own remedy, bound components, makes
        // a Loader refuse them at run time, so the lines carry a lint note instead.
        Loader {
            objectName: "slot_login_form"
            Layout.fillWidth: true
            active: auth.stage === "" && auth.form_mode === ""
            visible: active
            sourceComponent: LoginForm { screen: auth } // qmllint disable unqualified
        }
        Loader {
            objectName: "slot_registration_form"
            Layout.fillWidth: true
            active: auth.stage === "" && auth.form_mode === "register"
            visible: active
            sourceComponent: RegistrationForm { screen: auth } // qmllint disable unqualified
        }
        Loader {
            objectName: "slot_recovery_form"
            Layout.fillWidth: true
            active: auth.stage === "" && auth.form_mode === "forgot"
            visible: active
            sourceComponent: PasswordRecoveryForm { screen: auth } // qmllint disable unqualified
        }
        Loader {
            objectName: "slot_method_choice_form"
            Layout.fillWidth: true
            active: auth.stage === "challenge-select"
            visible: active
            sourceComponent: SecondFactorChoice { screen: auth } // qmllint disable unqualified
        }
        Loader {
            objectName: "slot_code_entry_form"
            Layout.fillWidth: true
            active: auth.stage === "2fa" || auth.stage === "challenge-code"
            visible: active
            sourceComponent: CodeEntryForm { screen: auth } // qmllint disable unqualified
        }
        Loader {
            objectName: "slot_auth_message"
            Layout.fillWidth: true
            active: auth.message !== ""
            visible: active
            sourceComponent: AuthMessageText {
                objectName: "auth_message_text"
                message: auth.message // qmllint disable unqualified
            }
        }
    }
}
