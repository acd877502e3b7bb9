import QtQuick
import QtQuick.Layouts
import Zazi.Call
import Zazi.Foundation
import Zazi.MainWindow

// The full-window screen of a voice call, from top to bottom: the peer's avatar inside a ring
// that follows the far end's voice level, the name, the status, an optional notice and the
// round call buttons. It has no logic of its own: the call writes every value it shows, and
// its buttons raise the window's call callbacks. Its colours are fixed (no theme), and it
// takes every pointer event that misses its buttons, so nothing beneath reacts during a call.
CallBackground {
    id: screen
    objectName: "call_screen"

    required property CallPart call
    readonly property bool incoming: call.call_state === "incoming"
    readonly property bool hasPhoto: call.call_peer_has_photo
    // 150 px at silence up to the whole 200 px photo box at full level.
    readonly property real level_ring_diameter: {
        const level = call.call_level;
        return 150 + 50 * (level > 0 ? Math.min(level, 1) : 0);
    }

    anchors.fill: parent
    angle: 160

    // While the call shows, the keyboard is the screen's: no key reaches the composer, an open
    // dialog or panel, or anything else behind it, and the item that had the focus gets it
    // back when the call ends (inside the overlay still open). The screen itself holds the
    // focus first; Tab and Shift+Tab move over its buttons (which are no Tab stops of their
    // own), going round, and once a button has the focus the arrows move along the row; Enter
    // or Space presses the button with the focus, and every other key ends here.
    focus: true
    FocusTrap {
        tabCycles: false
        topmost: true
    }
    Keys.onPressed: event => {
        event.accepted = true
        const back = event.key === Qt.Key_Backtab || event.key === Qt.Key_Left || event.key === Qt.Key_Up
                     || (event.key === Qt.Key_Tab && (event.modifiers & Qt.ShiftModifier))
        const on = event.key === Qt.Key_Tab || event.key === Qt.Key_Right || event.key === Qt.Key_Down
        if (back || on)
            screen.move_focus(back ? -1 : 1, event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab)
    }
    Keys.onReleased: event => event.accepted = true

    // The buttons present, left to right.
    function present_buttons() {
        const present = []
        for (const b of [decline.item, accept.item, mic.item, end.item]) {
            if (b !== null && b.visible)
                present.push(b)
        }
        return present
    }
    function move_focus(delta, wrap) {
        const all = screen.present_buttons()
        if (all.length === 0)
            return
        let at = all.findIndex(b => b.activeFocus)
        // Tab enters the row; the arrows move only within it.
        if (at < 0 && !wrap)
            return
        if (at < 0)
            at = delta > 0 ? -1 : all.length
        let to = at + delta
        if (wrap)
            to = (to + all.length) % all.length
        if (to >= 0 && to < all.length)
            all[to].forceActiveFocus(Qt.TabFocusReason)
    }
    // A button that goes while it has the focus (an answered call swaps answer and decline for
    // mute and hang-up) leaves the focus with the screen, which a reader is told of: left to
    // the emptied button slot, the focus would rest on nothing a reader knows. Not on a button
    // at the same place: a second Enter would hang up the call just answered.
    function keep_focus() {
        const at = screen.Window.activeFocusItem
        if (at !== screen && !screen.present_buttons().some(b => KeyboardNav.holds(b, at)))
            screen.forceActiveFocus()
    }
    // Once the buttons have been swapped, not while the swap is under way.
    Timer {
        id: keep_focus_later
        interval: 0
        onTriggered: screen.keep_focus()
    }
    onIncomingChanged: keep_focus_later.restart()
    // A button slot emptied under the focus (the answer button gone as the call is answered)
    // holds the focus only until keep_focus moves it on to the screen: a reader told of the
    // slot would hear the screen twice, as the slot's and as its own.
    function pass_focus_on(slot) {
        if (slot.item !== null)
            KeyboardNav.passFocusOn(slot.item, screen)
    }

    // An incoming call is told to a screen reader once, by the focus the screen takes as it
    // appears: a dialog named by who calls. (As an alert its name would be told again when it
    // is first set, before the focus.)
    Accessible.role: screen.incoming ? Accessible.Dialog : Accessible.Pane
    Accessible.name: screen.incoming ? "Входящий звонок: " + screen.call.call_peer_name : "Звонок"
    startColor: "#16202B"
    endColor: "#0D1218"

    // Clicks, hover and the wheel end here unless a button takes them first.
    MouseArea {
        objectName: "call_input_catcher"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    ColumnLayout {
        id: column
        objectName: "call_column"
        width: screen.width
        anchors.verticalCenter: parent.verticalCenter
        spacing: 18

        Item {
            objectName: "call_photo_row"
            Layout.fillWidth: true
            Layout.minimumHeight: 200
            Layout.preferredHeight: 200
            Layout.maximumHeight: 200

            Item {
                objectName: "call_photo_box"
                x: Math.max(screen.width - 200, 0) / 2
                width: 200
                height: 200

                // Not a cell of the column: the level moves the ring alone.
                // The level comes about seven times a second, and even a steady voice's level
                // wobbles a little from one report to the next. The ring takes a new size only
                // when the level moves it by a visible amount (2 px, or onto its rest or full
                // size), in whole pixels; only then does it glide there in 150 ms, so a steady
                // voice draws nothing and a moving one at most a frame per pixel it moves.
                Rectangle {
                    id: ring
                    objectName: "call_level_ring"
                    // The size the ring goes to: the level's, once it differs visibly.
                    property int target_diameter: 150
                    property real gliding_diameter: target_diameter
                    width: Math.round(gliding_diameter)
                    height: width
                    x: (200 - width) / 2
                    y: x
                    radius: width / 2
                    color: Qt.rgba(0xA6 / 255, 0xC3 / 255, 0xD9 / 255, 51 / 255)
                    Behavior on gliding_diameter {
                        NumberAnimation { duration: 150; easing.type: Easing.Linear }
                    }
                    function follow_level() {
                        const d = Math.round(screen.level_ring_diameter);
                        if (Math.abs(d - ring.target_diameter) >= 2 || d === 150 || d === 200)
                            ring.target_diameter = d;
                    }
                    Component.onCompleted: ring.follow_level()
                    Connections {
                        target: screen
                        function onLevel_ring_diameterChanged() {
                            ring.follow_level();
                        }
                    }
                }

                Rectangle {
                    objectName: "call_avatar_circle"
                    x: 30
                    y: 30
                    width: 140
                    height: 140
                    radius: 70
                    color: screen.hasPhoto ? "transparent" : "#355B7B"

                    Loader {
                        objectName: "call_letter_slot"
                        active: !screen.hasPhoto
                        anchors.centerIn: parent
                        sourceComponent: CallScreenTextA {
                            text: screen.call.call_peer_letter // qmllint disable unqualified
                        }
                    }
                    Loader {
                        objectName: "call_photo_slot"
                        active: screen.hasPhoto
                        sourceComponent: CallPeerPhoto {
                            source: screen.call.call_peer_photo // qmllint disable unqualified
                        }
                    }
                }
            }
        }

        // Name and status are the caller's own texts: never read as markup, and neither
        // elided nor wrapped.
        Text {
            objectName: "call_title"
            Layout.fillWidth: true
            text: screen.call.call_peer_name
            textFormat: Text.PlainText
            wrapMode: Text.NoWrap
            horizontalAlignment: Text.AlignHCenter
            font.family: Fonts.display
            font.pixelSize: 26
            font.weight: Font.Bold
            color: "#FFFFFF"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Text {
            objectName: "call_status"
            Layout.fillWidth: true
            text: screen.call.call_status_text
            textFormat: Text.PlainText
            wrapMode: Text.NoWrap
            horizontalAlignment: Text.AlignHCenter
            font.family: Fonts.text
            font.pixelSize: 16
            color: "#B7C3CC"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        // Absent, the notice takes neither a cell nor the spacing around one.
        Loader {
            objectName: "call_notice_slot"
            Layout.fillWidth: true
            Layout.preferredWidth: screen.width
            active: screen.call.call_notice !== ""
            visible: active
            sourceComponent: CallScreenTextB {
                text: screen.call.call_notice // qmllint disable unqualified
            }
        }

        Item {
            objectName: "call_spacer"
            Layout.fillWidth: true
            Layout.minimumHeight: 24
            Layout.preferredHeight: 24
            Layout.maximumHeight: 24
        }

        Item {
            objectName: "call_button_row"
            Layout.fillWidth: true
            Layout.preferredHeight: buttons.height

            // The present buttons at their own widths, 48 px apart, centred as a group. They
            // are placed by bindings rather than a positioner, which would place them only at
            // the next polish: a new button is where it belongs the moment it exists, so the
            // pointer's hover never lands on it at a stale place.
            Item {
                id: buttons
                objectName: "call_buttons"
                width: screen.incoming ? decline.width + 48 + accept.width : mic.width + 48 + end.width
                height: Math.max(decline.implicitHeight, accept.implicitHeight, mic.implicitHeight,
                                 end.implicitHeight)
                x: (parent.width - width) / 2

                Loader {
                    id: decline
                    onLoaded: screen.pass_focus_on(decline)
                    objectName: "call_decline_slot"
                    height: buttons.height
                    active: screen.incoming
                    sourceComponent: DeclineCallButton {
                        call: screen.call // qmllint disable unqualified
                    }
                }
                Loader {
                    id: accept
                    onLoaded: screen.pass_focus_on(accept)
                    objectName: "call_accept_slot"
                    x: decline.width + 48
                    height: buttons.height
                    active: screen.incoming
                    sourceComponent: AcceptCallButton {
                        call: screen.call // qmllint disable unqualified
                    }
                }
                Loader {
                    id: mic
                    onLoaded: screen.pass_focus_on(mic)
                    objectName: "call_mic_slot"
                    height: buttons.height
                    active: !screen.incoming
                    sourceComponent: MicToggleButton {
                        call: screen.call // qmllint disable unqualified
                    }
                }
                Loader {
                    id: end
                    onLoaded: screen.pass_focus_on(end)
                    objectName: "call_end_slot"
                    x: mic.width + 48
                    height: buttons.height
                    active: !screen.incoming
                    sourceComponent: EndCallButton {
                        call: screen.call // qmllint disable unqualified
                    }
                }
            }
        }
    }
}
