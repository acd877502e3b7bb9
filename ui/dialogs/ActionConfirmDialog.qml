
import QtQuick
import QtQuick.Layouts
import Zazi.Foundation
import Zazi.MainWindow

// The question before an action that cannot be taken back: "Отмена" and the confirm button,
// with a middle button when the program asks for one (a scheduled message: send now or
// delete). The backdrop answers as "Отмена". The card hugs the question, centred; a question
// too long for the window scrolls above the buttons, which stay inside the window.
Item {
    id: dialog
    objectName: "action_confirm_dialog"
    // A modal dialog to assistive technology, named by what it asks or shows: the focus it
    // takes is told as its own.
    readonly property bool ownAccessibleInterface: AccessibleItems.installed
    readonly property bool accessibleModal: true
    Accessible.role: Accessible.Dialog
    Accessible.name: dialog.shell.confirm_text

    required property ShellPart shell
    readonly property bool has_extra: dialog.shell.confirm_extra_text !== ""
    readonly property real card_width: Math.max(0, Math.min(width - 32, 380))
    readonly property real inner_width: Math.max(0, card_width - 44)
    readonly property real natural_height: 22 + question.implicitHeight + 16 + 38 + 22

    anchors.fill: parent

    // While it is open the dialog holds the keyboard: Tab cycles over its buttons, Escape
    // answers as "Отмена" does and Enter as the confirm button does (on a button, Enter presses
    // that button), and the focus goes back where it was when it closes. The dialog itself
    // takes the focus first, so its question is what a screen reader reads on opening.
    // Its answer cannot be taken back, so Enter and Space answer only when pressed for it: a
    // key held from before (the menu entry that asked, a call button) repeats unheard, and for
    // a moment after the call screen over it goes, a press meant for the call is not taken
    // for an answer (FocusTrap's freshKeysOnly).
    FocusTrap {
        initial: dialog
        freshKeysOnly: true
    }
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            dialog.shell.on_confirm_dialog_result(false)
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            dialog.shell.on_confirm_dialog_result(true)
        }
    }

    Rectangle {
        objectName: "confirm_backdrop"
        anchors.fill: parent
        color: ThemeColors.overlay
    }
    MouseArea {
        objectName: "confirm_backdrop_touch"
        anchors.fill: parent
        // The pointer over the dimmed window lights nothing under it.
        hoverEnabled: true
        onClicked: dialog.shell.on_confirm_dialog_result(false)
    }

    Rectangle {
        id: card
        objectName: "confirm_card"
        width: dialog.card_width
        height: Math.max(0, Math.min(dialog.natural_height, dialog.height - 32))
        x: (dialog.width - width) / 2
        y: Math.max((dialog.height - height) / 2, 16)
        radius: 18
        color: ThemeColors.surface

        MouseArea {
            objectName: "confirm_card_touch"
            anchors.fill: parent
        }

        Flickable {
            objectName: "confirm_scroller"
            x: 22
            y: 22
            width: dialog.inner_width
            height: Math.max(0, card.height - 22 - 16 - 38 - 22)
            contentWidth: width
            contentHeight: question.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height

            Text {
                id: question
                objectName: "confirm_question"
                width: dialog.inner_width
                text: dialog.shell.confirm_text
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.family: Fonts.text
                font.pixelSize: 15
                color: ThemeColors.text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        // Right-aligned; buttons wider together than the card's inside run out to the left,
        // so the confirm button stays in place.
        RowLayout {
            objectName: "confirm_buttons"
            width: Math.max(dialog.inner_width, implicitWidth)
            x: 22 + dialog.inner_width - width
            y: card.height - 22 - 38
            height: 38
            spacing: 8

            Item {
                Layout.fillWidth: true
            }
            TextButton {
                objectName: "confirm_cancel"
                text: "Отмена"
                primary: false
                onClicked: dialog.shell.on_confirm_dialog_result(false)
            }
            Loader {
                objectName: "confirm_extra_slot"
                active: dialog.has_extra
                visible: active
                Layout.preferredWidth: Math.ceil(implicitWidth)
                Layout.minimumWidth: Math.ceil(implicitWidth)
                Layout.preferredHeight: 38
                sourceComponent: ConfirmDialogExtraButton {
                    shell: dialog.shell // qmllint disable unqualified
                }
            }
            TextButton {
                objectName: "confirm_ok"
                text: dialog.shell.confirm_ok_text
                destructive: !dialog.has_extra
                onClicked: dialog.shell.on_confirm_dialog_result(true)
            }
        }
    }
}
