import QtQuick
import QtQuick.Layouts
import Zazi.Foundation
import Zazi.MainWindow

// Confirms switching two-step verification on or off with the code the service e-mailed. The
// code goes to the program as typed ("Подтвердить" or Enter); the program answers through the
// error line and closes the dialog. The dimmed area and "Отмена" cancel. Each opening is a new
// instance, so the field starts empty; opening moves no focus.
//
// A card taller than the window less 32 px is held to that height and its column scrolls,
// so that a long error text never pushes the buttons out of reach.
Item {
    id: dialog
    objectName: "two_factor_code_dialog"
    // A modal dialog to assistive technology, named by what it asks or shows: the focus it
    // takes is told as its own.
    readonly property bool ownAccessibleInterface: AccessibleItems.installed
    readonly property bool accessibleModal: true
    Accessible.role: Accessible.Dialog
    Accessible.name: dialog.account.two_factor_dialog_title

    // The account part: the two-step values the dialog shows and the callbacks it raises.
    required property AccountPart account

    readonly property real cardWidth: Math.min(width - 32, 380)
    readonly property bool overflowing: view.contentHeight > card.height

    function confirm() {
        dialog.account.on_confirm_2fa_change(field.text)
    }

    // While it is open it holds the keyboard: Tab cycles over its controls, Escape cancels as "Отмена" does,
    // and the focus goes back where it was when it closes.
    FocusTrap {}
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            dialog.account.on_two_factor_dialog_cancel()
        }
    }

    Rectangle {
        objectName: "two_factor_backdrop"
        x: 0
        y: 0
        width: dialog.width
        height: dialog.height
        color: ThemeColors.overlay

        MouseArea {
            objectName: "two_factor_backdrop_touch"
            anchors.fill: parent
            // The pointer over the dimmed window lights nothing under it.
            hoverEnabled: true
            onClicked: dialog.account.on_two_factor_dialog_cancel()
        }
    }

    Rectangle {
        id: card
        objectName: "two_factor_card"
        width: dialog.cardWidth
        height: Math.min(column.implicitHeight + 44, dialog.height - 32)
        x: (dialog.width - width) / 2
        y: Math.max(16, (dialog.height - height) / 2)
        radius: 18
        color: ThemeColors.surface

        MouseArea {
            objectName: "two_factor_card_touch"
            anchors.fill: parent
        }

        // The wheel scrolls the column while it does not fit: a mouse notch of 120 is 48 px, a
        // touchpad's pixels are taken as they are.
        WheelHandler {
            objectName: "two_factor_wheel"
            target: null
            enabled: dialog.overflowing
            onWheel: (event) => {
                const step = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 120 * 48
                view.contentY = Math.max(0, Math.min(view.contentHeight - view.height, view.contentY - step))
            }
        }

        Flickable {
            id: view
            objectName: "two_factor_card_view"
            x: 0
            y: 0
            width: card.width
            height: card.height
            contentWidth: width
            contentHeight: column.implicitHeight + 44
            interactive: false
            clip: dialog.overflowing
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: column
                x: 22
                y: 22
                width: card.width - 44
                spacing: 12

                Text {
                    objectName: "two_factor_title"
                    Layout.fillWidth: true
                    text: dialog.account.two_factor_dialog_title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Fonts.text
                    font.pixelSize: 17
                    font.weight: Font.Bold
                    color: ThemeColors.text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Loader {
                    Layout.fillWidth: true
                    active: dialog.account.two_factor_dialog_message !== ""
                    visible: active
                    sourceComponent: Text {
                        objectName: "two_factor_code_text_a"
                        text: dialog.account.two_factor_dialog_message // qmllint disable unqualified
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.family: Fonts.text
                        font.pixelSize: Fonts.textPixelSize
                        color: ThemeColors.textSecondary
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                TextField {
                    id: field
                    objectName: "two_factor_code_field"
                    Layout.fillWidth: true
                    placeholderText: dialog.account.two_factor_code_label
                    accessibleName: dialog.account.two_factor_code_label !== ""
                                    ? dialog.account.two_factor_code_label : "Код подтверждения"
                    onAccepted: dialog.confirm()
                }
                Loader {
                    Layout.fillWidth: true
                    active: dialog.account.two_factor_dialog_error !== ""
                    visible: active
                    sourceComponent: Text {
                        objectName: "two_factor_code_text_b"
                        text: dialog.account.two_factor_dialog_error // qmllint disable unqualified
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.family: Fonts.text
                        font.pixelSize: Fonts.textPixelSize
                        color: ThemeColors.danger
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                RowLayout {
                    objectName: "two_factor_buttons"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 38
                    spacing: 8

                    Item {
                        Layout.fillWidth: true
                    }
                    TextButton {
                        objectName: "two_factor_cancel_button"
                        text: "Отмена"
                        primary: false
                        onClicked: dialog.account.on_two_factor_dialog_cancel()
                    }
                    TextButton {
                        objectName: "two_factor_confirm_button"
                        text: "Подтвердить"
                        onClicked: dialog.confirm()
                    }
                }
            }
        }

        ScrollBar {
            objectName: "two_factor_scroll_bar"
            flickable: view
            accessibleName: "Прокрутка окна"
        }
    }
}
