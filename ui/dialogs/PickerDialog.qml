
import QtQuick
import QtQuick.Layouts
import Zazi.Foundation
import Zazi.MainWindow

// The picker: one modal list dialog for new chats, groups and channels, adding members, the
// member list, forwarding, searching the chat, scheduled messages, blocked users and the
// privacy choices. Everything it shows is a window property the program sets; everything the
// user does goes back as a window callback.
Item {
    id: dialog
    objectName: "picker_dialog"
    // A modal dialog to assistive technology, named by what it asks or shows: the focus it
    // takes is told as its own.
    readonly property bool ownAccessibleInterface: AccessibleItems.installed
    readonly property bool accessibleModal: true
    Accessible.role: Accessible.Dialog
    Accessible.name: dialog.chats.picker_title

    required property ChatsPart chats
    required property ShellPart shell
    readonly property real card_width: Math.max(0, Math.min(width - 32, 440))
    readonly property real card_height: Math.max(0, Math.min(height - 32, 600))
    readonly property bool has_rows: dialog.chats.picker_model !== null && list.count > 0

    anchors.fill: parent

    // While it is open the dialog holds the keyboard, starting in the search: Tab cycles over
    // its fields and buttons, Escape closes it as "Отмена" does; Ctrl+Enter confirms as the
    // footer's confirm button does, so only while that button shows and takes a press (the
    // footer's buttons are Tab stops too), and the focus goes back where it was when it closes.
    FocusTrap {
        initial: search_input
    }
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            dialog.shell.on_picker_close()
        } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                   && (event.modifiers & Qt.ControlModifier)) {
            event.accepted = true
            if (dialog.chats.picker_ok_text !== "" && !dialog.chats.picker_busy)
                dialog.chats.on_create_chat_submit()
        }
    }

    Rectangle {
        objectName: "picker_backdrop"
        anchors.fill: parent
        color: ThemeColors.overlay
    }
    MouseArea {
        objectName: "picker_backdrop_touch"
        anchors.fill: parent
        // The pointer over the dimmed window lights nothing under it.
        hoverEnabled: true
        onClicked: dialog.shell.on_picker_close()
    }

    Rectangle {
        id: card
        objectName: "picker_card"
        width: dialog.card_width
        height: dialog.card_height
        x: (dialog.width - width) / 2
        y: Math.max((dialog.height - height) / 2, 16)
        radius: 20
        color: ThemeColors.surface

        // Takes every press on the card outside its controls, so none reaches the backdrop.
        MouseArea {
            objectName: "picker_card_touch"
            anchors.fill: parent
        }

        ColumnLayout {
            id: column
            objectName: "picker_column"
            x: 20
            y: 20
            width: Math.max(0, card.width - 40)
            height: Math.max(0, card.height - 40)
            spacing: 12

            // Every row takes the column's width (the name field keeps its own minimum and
            // may stand out on the right in a very narrow card).
            RowLayout {
                objectName: "picker_header"
                Layout.preferredWidth: column.width
                Layout.preferredHeight: 34
                Layout.maximumHeight: 34
                spacing: 8

                Text {
                    objectName: "picker_title"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    text: dialog.chats.picker_title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: Fonts.display
                    font.pixelSize: 17
                    font.weight: Font.Bold
                    color: ThemeColors.text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: dialog.chats.picker_title
                }
                IconButton {
                    objectName: "picker_close"
                    Layout.preferredWidth: 34
                    Layout.preferredHeight: 34
                    size: 34
                    iconSize: 16
                    glyph: "\uf659"
                    roundedSet: true
                    accessibleLabel: "Закрыть"
                    onClicked: dialog.shell.on_picker_close()
                }
            }

            Loader {
                objectName: "picker_name_slot"
                active: dialog.chats.picker_name_shown
                visible: active
                Layout.preferredWidth: column.width
                Layout.minimumWidth: item ? 160 : 0
                Layout.preferredHeight: implicitHeight
                sourceComponent: PickerNameInput {
                    chats: dialog.chats // qmllint disable unqualified
                }
            }

            Rectangle {
                id: search_box
                objectName: "picker_search_box"
                Layout.preferredWidth: column.width
                Layout.preferredHeight: 40
                Layout.maximumHeight: 40
                radius: 20
                color: ThemeColors.inputBackground
                border.width: 1
                border.color: ThemeColors.border

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 8
                    spacing: 8

                    IconGlyph {
                        objectName: "picker_search_icon"
                        Layout.preferredWidth: 17 * 1.15
                        Layout.preferredHeight: 40
                        glyph: "\ue94b"
                        size: 17
                        color: ThemeColors.textMuted
                    }
                    TextEditBase {
                        id: search_input
                        objectName: "picker_search_input"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 40
                        Accessible.name: "Поиск"
                        activeFocusOnTab: true
                        color: ThemeColors.text
                        font.family: Fonts.text
                        font.pixelSize: Fonts.textPixelSize
                        verticalAlignment: TextInput.AlignVCenter
                        // Typing and an assistive set-value tell the program, which keeps the
                        // text and searches; the program's own writes only show here.
                        onEdited: (text) => dialog.chats.on_picker_search_edited(text)
                        // Down goes on from what was typed into the rows it found: those the
                        // program wrote for it, laid out now even when no frame was drawn
                        // since (a quick typist on a busy machine).
                        Keys.onDownPressed: (event) => {
                            list.forceLayout()
                            event.accepted = dialog.has_rows
                            if (dialog.has_rows)
                                list.forceActiveFocus(Qt.TabFocusReason)
                        }
                        Binding on value {
                            value: dialog.chats.picker_search
                        }
                    }
                }
                // The ring the side search and the composer wear: where typing goes.
                FocusRing {
                    visible: search_input.activeFocus
                }
                Loader {
                    objectName: "picker_search_placeholder_slot"
                    active: dialog.chats.picker_search === ""
                    x: 45
                    y: (40 - height) / 2
                    sourceComponent: PickerSearchPlaceholder {
                        chats: dialog.chats // qmllint disable unqualified
                    }
                }
            }

            Loader {
                objectName: "picker_hint_slot"
                Layout.preferredWidth: column.width
                active: dialog.chats.picker_hint !== ""
                visible: active
                Layout.preferredHeight: implicitHeight
                sourceComponent: PickerHintText {
                    chats: dialog.chats // qmllint disable unqualified
                }
            }

            // The list's cell: the view and its scroll bar, which stands beside it.
            Item {
                objectName: "picker_list_cell"
                Layout.preferredWidth: Math.max(column.width, 50)
                Layout.fillHeight: true
                Layout.minimumHeight: 50
                Layout.minimumWidth: 50

                ListView {
                    id: list
                    objectName: "picker_list"
                    anchors.fill: parent
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: dialog.chats.picker_model
                    // The rows are one keyboard stop: Up and Down move the focused row (the
                    // list scrolls to keep it in view), the row takes Space and Enter.
                    // Qt refuses to take an item out of the Tab order while it has the focus (it stays a stop
                    // for good): with `activeFocus` in the binding, it is read again once the focus moves on.
                    activeFocusOnTab: dialog.has_rows || activeFocus
                    keyNavigationWraps: false
                    // No highlight is drawn: the toolkit's invisible one goes to the current row at once, not
                    // at 400 px a second with a frame drawn for every step (see SideList).
                    highlightMoveDuration: 0
                    highlightResizeDuration: 0
                    // A key acts on the rows the program wrote last: the view lays them out
                    // first (by itself it does so once a frame), so that a row on its way out
                    // is never moved to or chosen. Space does what a click does; Enter chooses
                    // the row where one is chosen, and confirms the dialog (as its confirm
                    // button) where several are.
                    Keys.onPressed: (event) => {
                        list.forceLayout()
                        if (event.isAutoRepeat
                                || (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)))
                            return
                        const space = event.key === Qt.Key_Space
                        if (!space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                            return
                        event.accepted = true
                        const current = list.currentItem as PickerListRow
                        if (current === null)
                            return
                        if (space || !dialog.chats.picker_multi)
                            current.activate()
                        else if (dialog.chats.picker_ok_text !== "" && !dialog.chats.picker_busy)
                            dialog.chats.on_create_chat_submit()
                    }
                    // Up from the first row goes back to the search.
                    Keys.onUpPressed: (event) => {
                        event.accepted = list.currentIndex <= 0
                        if (event.accepted)
                            search_input.forceActiveFocus(Qt.BacktabFocusReason)
                    }
                    onActiveFocusChanged: {
                        if (activeFocus && count > 0 && (currentIndex < 0 || currentIndex >= count))
                            currentIndex = 0
                    }
                    delegate: PickerListRow {
                        chats: dialog.chats // qmllint disable unqualified
                        shell: dialog.shell // qmllint disable unqualified
                        width: list.width // qmllint disable unqualified
                    }
                    Accessible.role: Accessible.List
                    Accessible.name: dialog.chats.picker_title
                }
                ScrollBar {
                    objectName: "picker_scroll_bar"
                    flickable: list
                    accessibleName: "Прокрутка списка: " + dialog.chats.picker_title
                }
            }

            Loader {
                objectName: "picker_status_slot"
                Layout.preferredWidth: column.width
                active: !dialog.has_rows && (dialog.chats.picker_hint === "" || dialog.chats.picker_busy)
                visible: active
                Layout.preferredHeight: implicitHeight
                sourceComponent: PickerSearchStatus {
                    chats: dialog.chats // qmllint disable unqualified
                }
            }

            Loader {
                objectName: "picker_footer_slot"
                Layout.preferredWidth: column.width
                active: dialog.chats.picker_ok_text !== ""
                visible: active
                Layout.preferredHeight: 38
                Layout.maximumHeight: 38
                sourceComponent: PickerDialogButtons {
                    chats: dialog.chats // qmllint disable unqualified
                    shell: dialog.shell // qmllint disable unqualified
                }
            }
        }
    }
}
