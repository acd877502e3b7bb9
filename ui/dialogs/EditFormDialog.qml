
import QtQuick
import QtQuick.Layouts
import Zazi.Foundation
import Zazi.MainWindow

// The form for the own profile (name, public link, bio) or a group's or channel's title and
// description. The account keeps the fields' texts (each edit is told to it); it checks them
// on save and writes any error back. The card hugs its content, centred and at least 16 px inside the window; in
// a window too low for it the fields and the error scroll while the buttons stay in view.
Item {
    id: dialog
    objectName: "edit_form_dialog"
    // A modal dialog to assistive technology, named by what it asks or shows: the focus it
    // takes is told as its own.
    readonly property bool ownAccessibleInterface: AccessibleItems.installed
    readonly property bool accessibleModal: true
    Accessible.role: Accessible.Dialog
    Accessible.name: dialog.group ? "Название и описание" : "Мой профиль"

    required property AccountPart account
    readonly property bool group: dialog.account.edit_form_kind === "group"
    readonly property real card_width: Math.max(0, Math.min(width - 32, 420))
    readonly property real inner_width: Math.max(0, card_width - 44)
    // The card's height when nothing has to scroll.
    readonly property real natural_height: 22 + fields.implicitHeight + 10 + 38 + 22

    anchors.fill: parent

    // While it is open the dialog holds the keyboard: Tab cycles over its fields and buttons,
    // Escape closes it as "Отмена" does; Ctrl+Enter saves as "Сохранить" does (Enter in a field
    // does not; on a button it presses that button), and the focus goes back where it was when
    // it closes.
    FocusTrap {}
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            dialog.account.on_edit_form_close()
        } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                   && (event.modifiers & Qt.ControlModifier)) {
            event.accepted = true
            if (!dialog.account.edit_form_busy)
                dialog.account.on_save_edit_form()
        }
    }

    Rectangle {
        objectName: "edit_form_backdrop"
        anchors.fill: parent
        color: ThemeColors.overlay
    }
    MouseArea {
        objectName: "edit_form_backdrop_touch"
        anchors.fill: parent
        // The pointer over the dimmed window lights nothing under it.
        hoverEnabled: true
        onClicked: dialog.account.on_edit_form_close()
    }

    Rectangle {
        id: card
        objectName: "edit_form_card"
        width: dialog.card_width
        height: Math.max(0, Math.min(dialog.natural_height, dialog.height - 32))
        x: (dialog.width - width) / 2
        y: Math.max((dialog.height - height) / 2, 16)
        radius: 20
        color: ThemeColors.surface

        MouseArea {
            objectName: "edit_form_card_touch"
            anchors.fill: parent
        }

        Flickable {
            id: scroller
            objectName: "edit_form_scroller"
            x: 0
            y: 22
            width: card.width
            height: Math.max(0, card.height - 22 - 10 - 38 - 22)
            contentWidth: width
            contentHeight: fields.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height

            ColumnLayout {
                id: fields
                objectName: "edit_form_fields"
                x: 22
                width: dialog.inner_width
                spacing: 10

                // Every row takes the inner width; a field keeps its own minimum and may stand
                // out on the right in a very narrow card.
                Text {
                    objectName: "edit_form_title"
                    Layout.preferredWidth: dialog.inner_width
                    text: dialog.group ? "Название и описание" : "Мой профиль"
                    textFormat: Text.PlainText
                    font.family: Fonts.display
                    font.pixelSize: 17
                    font.weight: Font.Bold
                    color: ThemeColors.text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                EditFormLabel {
                    objectName: "edit_form_name_label"
                    Layout.preferredWidth: dialog.inner_width
                    text: dialog.group ? "Название" : "Имя"
                }
                TextField {
                    objectName: "edit_form_name_field"
                    Layout.fillWidth: false
                    Layout.preferredWidth: dialog.inner_width
                    placeholderText: dialog.group ? "Название" : "Как вас зовут"
                    accessibleName: dialog.group ? "Название" : "Имя"
                    onEdited: (text) => dialog.account.on_edit_form_name_edited(text)
                    Binding on text {
                        value: dialog.account.edit_form_name
                    }
                }
                Loader {
                    objectName: "edit_form_username_label_slot"
                    active: !dialog.group
                    visible: active
                    Layout.preferredWidth: dialog.inner_width
                    Layout.preferredHeight: implicitHeight
                    sourceComponent: EditFormUsernameField {}
                }
                Loader {
                    objectName: "edit_form_username_slot"
                    active: !dialog.group
                    visible: active
                    Layout.preferredWidth: dialog.inner_width
                    Layout.minimumWidth: item ? 160 : 0
                    Layout.preferredHeight: implicitHeight
                    sourceComponent: EditFormUsernameInput {
                        account: dialog.account // qmllint disable unqualified
                    }
                }
                EditFormLabel {
                    objectName: "edit_form_about_label"
                    Layout.preferredWidth: dialog.inner_width
                    text: dialog.group ? "Описание" : "О себе"
                }
                TextField {
                    objectName: "edit_form_about_field"
                    Layout.fillWidth: false
                    Layout.preferredWidth: dialog.inner_width
                    placeholderText: dialog.group ? "О чём эта группа" : "Пара слов о себе"
                    accessibleName: dialog.group ? "Описание" : "О себе"
                    onEdited: (text) => dialog.account.on_edit_form_bio_edited(text)
                    Binding on text {
                        value: dialog.account.edit_form_bio
                    }
                }
                Loader {
                    objectName: "edit_form_error_slot"
                    active: dialog.account.edit_form_error !== ""
                    visible: active
                    Layout.preferredWidth: dialog.inner_width
                    Layout.preferredHeight: implicitHeight
                    sourceComponent: EditFormErrorText {
                        account: dialog.account // qmllint disable unqualified
                    }
                }
            }
        }

        RowLayout {
            objectName: "edit_form_buttons"
            x: 22
            y: card.height - 22 - 38
            width: dialog.inner_width
            height: 38
            spacing: 8

            Item {
                Layout.fillWidth: true
            }
            TextButton {
                objectName: "edit_form_cancel"
                text: "Отмена"
                primary: false
                onClicked: dialog.account.on_edit_form_close()
            }
            TextButton {
                objectName: "edit_form_save"
                text: dialog.account.edit_form_busy ? "Сохранение…" : "Сохранить"
                enabled: !dialog.account.edit_form_busy
                onClicked: dialog.account.on_save_edit_form()
            }
        }
    }
}
