import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// What the window shows instead of everything else while nobody is signed in: the window
// background with the sign-in card centred on it. It hands the window's sign-in properties
// down to the card and raises the window's sign-in callbacks with the card's arguments.
Item {
    id: shell
    objectName: "sign_in_shell"

    // The account part: the sign-in values the shell shows and the callbacks it raises.
    required property AccountPart account

    // The credentials form the card's links chose ("" the sign-in form, "register",
    // "forgot"): the shell's own, as the program never reads it; a new shell starts at the
    // sign-in form, whatever form the last one showed.
    property string form: ""

    Rectangle {
        objectName: "sign_in_backdrop"
        x: 0
        y: 0
        width: shell.width
        height: shell.height
        color: ThemeColors.background
    }

    // The card's viewport. A card that fits the window sits centred in it and nothing
    // scrolls; a taller card starts at the top and scrolls with the wheel, and the keyboard
    // focus brings the control it reaches into view. It does not follow drags: a drag inside
    // the card selects text in its fields.
    Flickable {
        id: viewport
        objectName: "sign_in_viewport"
        x: 0
        y: 0
        width: shell.width
        height: shell.height
        contentWidth: width
        contentHeight: band.height
        // No clipping: the viewport covers the whole window, and a window not sized yet
        // (0 x 0 before it is first shown) must not hide the card or swallow its clicks.
        interactive: false

        // A viewport without a size yet scrolls nothing.
        readonly property real maxContentY: height > 0 ? Math.max(0, contentHeight - height) : 0
        readonly property bool scrolls: maxContentY > 0
        // Room kept around a control scrolled into view (its focus ring included).
        readonly property real revealMargin: 12

        function scrollTo(target) {
            contentY = Math.max(0, Math.min(maxContentY, target))
        }
        // Scrolls just far enough that `item` (when it is part of the card) is fully shown.
        function reveal(item) {
            if (!scrolls)
                return
            let p = item
            while (p && p !== card)
                p = p.parent
            if (!p)
                return
            const r = item.mapToItem(viewport.contentItem, 0, 0, item.width, item.height)
            if (r.y - revealMargin < contentY)
                scrollTo(r.y - revealMargin)
            else if (r.y + r.height + revealMargin > contentY + height)
                scrollTo(r.y + r.height + revealMargin - height)
        }

        // A card that shrank (or a window that grew) never leaves blank space below it.
        onMaxContentYChanged: if (contentY > maxContentY) scrollTo(contentY)

        // Centres the card vertically; a card taller than the window starts at the top.
        Item {
            id: band
            objectName: "sign_in_band"
            x: 0
            y: Math.max(viewport.height - card.height, 0) / 2
            width: viewport.width
            height: card.height

            AuthScreen {
                id: card
                x: Math.max(shell.width - 400, 0) / 2
                y: 0
                available_height: shell.height
                stage: shell.account.auth_screen
                form_mode: shell.form
                busy: shell.account.auth_busy
                message: shell.account.auth_message
                code_prompt: shell.account.auth_code_hint
                login_methods: shell.account.auth_methods

                onForm_requested: (mode) => shell.form = mode
                onLogin: (email, password) => shell.account.on_login(email, password)
                onRegister: (name, email, password) => shell.account.on_register(name, email, password)
                onForgot_password: (email) => shell.account.on_forgot_password(email)
                onSelect_login_method: (method_id) => shell.account.on_select_login_method(method_id)
                onSubmit_login_code: (code) => shell.account.on_submit_login_code(code)
                onBack_to_sign_in: shell.account.on_sign_in_back()
            }
        }
    }

    // The item holding the keyboard focus: scrolled into view when it is in the card.
    readonly property Item focusedItem: Window.activeFocusItem
    onFocusedItemChanged: if (focusedItem) viewport.reveal(focusedItem)

    WheelHandler {
        objectName: "sign_in_wheel"
        target: null
        enabled: viewport.scrolls
        // A touchpad reports pixels; a mouse wheel reports notches of 120, each 48 px here.
        onWheel: (event) => {
            const step = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 120 * 48
            viewport.scrollTo(viewport.contentY - step)
        }
    }

    // Shows where the scrolled card is; only while it scrolls.
    Rectangle {
        objectName: "sign_in_scroll_indicator"
        visible: viewport.scrolls
        x: shell.width - 8
        y: viewport.contentHeight > 0 ? viewport.contentY * viewport.height / viewport.contentHeight : 0
        width: 4
        height: viewport.contentHeight > 0 ? viewport.height * viewport.height / viewport.contentHeight : 0
        radius: 2
        color: ThemeColors.textMuted
        opacity: 0.6
    }
}
