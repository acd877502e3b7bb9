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

    // A request under way disables the form's fields and its button: the focus falls from the
    // control that had it to the form's slot, where a reader is told nothing, and the toolkit
    // gives it back as the control is enabled again. The answer that enables it may go on to
    // take the form away (signed in), and the reader would hear of the control a moment before
    // the window's next place. The control gives up its claim while the request runs and takes
    // the focus back a turn after it ends, if its form still shows and the focus still rests
    // on the slot (a refused sign-in).
    property Item last_control: null
    property Item waiting_control: null
    readonly property Item focus_item: auth.Window.activeFocusItem
    onFocus_itemChanged: {
        const at = auth.focus_item
        if (at !== null && at.enabled && at.parent !== column && KeyboardNav.holds(column, at))
            auth.last_control = at
    }
    onBusyChanged: {
        const control = auth.last_control
        if (!auth.busy) {
            if (auth.waiting_control !== null)
                give_back_later.restart()
            return
        }
        if (control === null || !(control.activeFocus || auth.focus_item === auth.slot_of(control)))
            return
        // The outermost claim below the slot is the one the toolkit follows back.
        let claim = null
        for (let p = control; p !== null && p.parent !== column; p = p.parent) {
            if (p.focus)
                claim = p
        }
        if (claim === null)
            return
        claim.focus = false
        auth.waiting_control = control
    }
    function slot_of(item) {
        let p = item
        while (p !== null && p.parent !== column)
            p = p.parent
        return p
    }
    Timer {
        id: give_back_later
        interval: 0
        onTriggered: {
            const control = auth.waiting_control
            auth.waiting_control = null
            if (control !== null && !auth.busy && control.enabled && control.visible
                    && auth.Window.window !== null && auth.focus_item === auth.slot_of(control))
                control.forceActiveFocus()
        }
    }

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
