import QtQuick
import QtQuick.Layouts
import Zazi.Foundation
import Zazi.MainWindow

// The profile of a user, a group or a channel as a card over the dimmed window: the avatar, the
// name, a status and an error line, the info rows, the action buttons, and "Написать" and
// "Закрыть" at the bottom. It keeps no state: everything follows the window's profile
// properties, and each child whose condition fails is absent, taking no room.
//
// A card whose column is taller than the window less 32 px is held to that height and its
// column scrolls inside it, so that a long bio or description never pushes the buttons out of
// reach; a card that fits neither clips nor shows a bar. A bio or description longer than its
// row shows offers "Показать полностью", which shows the whole text in the card in place of
// the column (FullTextView) until "Назад" or Escape.
Item {
    id: panel
    objectName: "profile_panel"
    // A modal dialog to assistive technology, named by whose profile it is: the focus it puts
    // on its buttons is told as inside it.
    readonly property bool ownAccessibleInterface: AccessibleItems.installed
    readonly property bool accessibleModal: true
    Accessible.role: Accessible.Dialog
    Accessible.name: panel.chats.profile_name !== "" ? "Профиль: " + panel.chats.profile_name : "Профиль"

    // The profile values the panel shows (chats) and the callbacks it raises (both).
    required property AccountPart account
    required property ChatsPart chats

    readonly property real cardWidth: Math.min(width - 32, 400)
    readonly property real contentWidth: cardWidth - 48
    readonly property bool overflowing: view.contentHeight > card.height
    readonly property bool showsFullText: panel.chats.full_text_open
    // Back from the full text, the keyboard is where it was before, on the button that opened
    // it, once the column shows again (a hidden item takes no focus).
    onShowsFullTextChanged: if (!panel.showsFullText) back_focus.restart()
    Timer {
        id: back_focus
        interval: 0
        onTriggered: {
            const button = (description_more.active ? description_more.item : about_more.item) as Item
            if (button !== null && !panel.showsFullText)
                button.forceActiveFocus(Qt.OtherFocusReason)
        }
    }

    // While it is open it holds the keyboard: Tab cycles over its controls, Escape closes it as a press beside it does,
    // and the focus goes back where it was when it closes. The panel itself takes the focus
    // first, as a confirmation does, whichever of its buttons are made by then: a reader hears
    // whose profile it is, and a stray Enter presses nothing («Убрать из контактов»).
    FocusTrap {
        initial: panel
    }
    // A control the keyboard reaches in a column taller than the card is scrolled into view.
    Connections {
        target: panel.Window.window
        function onActiveFocusItemChanged() {
            const at = panel.Window.activeFocusItem
            if (KeyboardNav.holds(column, at))
                KeyboardNav.reveal(view, at, 12)
        }
    }
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            if (panel.showsFullText)
                panel.chats.on_close_full_text()
            else
                panel.account.on_profile_panel_close()
        }
    }

    Rectangle {
        objectName: "profile_backdrop"
        x: 0
        y: 0
        width: panel.width
        height: panel.height
        color: ThemeColors.overlay

        MouseArea {
            objectName: "profile_backdrop_touch"
            anchors.fill: parent
            // The pointer over the dimmed window lights nothing under it.
            hoverEnabled: true
            onClicked: panel.account.on_profile_panel_close()
        }
    }

    Rectangle {
        id: card
        objectName: "profile_card"
        width: panel.cardWidth
        height: panel.showsFullText ? panel.height - 32 : Math.min(column.implicitHeight + 48, panel.height - 32)
        x: (panel.width - width) / 2
        y: Math.max(16, (panel.height - height) / 2)
        radius: 20
        color: ThemeColors.surface

        // Clicks inside the card that no control takes stay in the card.
        MouseArea {
            objectName: "profile_card_touch"
            anchors.fill: parent
        }

        // The wheel scrolls the column while it does not fit: a mouse notch of 120 is 48 px, a
        // touchpad's pixels are taken as they are.
        WheelHandler {
            objectName: "profile_wheel"
            target: null
            enabled: panel.overflowing && !panel.showsFullText
            onWheel: (event) => {
                const step = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 120 * 48
                view.contentY = Math.max(0, Math.min(view.contentHeight - view.height, view.contentY - step))
            }
        }

        Flickable {
            id: view
            objectName: "profile_card_view"
            x: 0
            y: 0
            width: card.width
            height: card.height
            contentWidth: width
            contentHeight: column.implicitHeight + 48
            visible: !panel.showsFullText
            interactive: false
            clip: panel.overflowing
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: column
                objectName: "profile_column"
                x: 24
                y: 24
                width: panel.contentWidth
                spacing: 14

                Item {
                    objectName: "profile_avatar_slot"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 104
                    Layout.minimumHeight: 104
                    Layout.maximumHeight: 104

                    Avatar {
                        objectName: "profile_avatar"
                        x: Math.max(0, (parent.width - 104) / 2)
                        y: 0
                        size: 104
                        initials: panel.chats.profile_letter
                        photo: panel.chats.profile_avatar_image
                        hasPhoto: panel.chats.profile_avatar_shown
                    }
                }
                Text {
                    objectName: "profile_title"
                    Layout.fillWidth: true
                    text: panel.chats.profile_loading ? "Загрузка профиля…" : panel.chats.profile_name
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    font.family: Fonts.display
                    font.pixelSize: 19
                    font.weight: Font.Bold
                    color: ThemeColors.text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Loader {
                    Layout.fillWidth: true
                    active: panel.chats.profile_status !== ""
                    visible: active
                    sourceComponent: ProfilePanelTextA {
                        text: panel.chats.profile_status // qmllint disable unqualified
                    }
                }
                Loader {
                    Layout.fillWidth: true
                    active: panel.chats.profile_error !== ""
                    visible: active
                    sourceComponent: ProfilePanelTextB {
                        text: panel.chats.profile_error // qmllint disable unqualified
                    }
                }
                Rectangle {
                    objectName: "profile_separator"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: ThemeColors.border
                }

                // The info rows, each present while its value is not empty.
                Loader {
                    Layout.fillWidth: true
                    active: panel.chats.profile_handle !== ""
                    visible: active
                    sourceComponent: ProfileInfoRow {
                        objectName: "profile_username_row"
                        icon: "\ue949"
                        caption: "Имя пользователя"
                        value: panel.chats.profile_handle // qmllint disable unqualified
                    }
                }
                Loader {
                    Layout.fillWidth: true
                    active: panel.chats.profile_numeric_id !== ""
                    visible: active
                    sourceComponent: ProfileInfoRow {
                        objectName: "profile_id_row"
                        icon: "\ue937"
                        caption: "Числовой ID"
                        value: panel.chats.profile_numeric_id // qmllint disable unqualified
                    }
                }
                Loader {
                    Layout.fillWidth: true
                    active: panel.chats.profile_about !== ""
                    visible: active
                    sourceComponent: ProfileInfoRow {
                        objectName: "profile_about_row"
                        icon: "\ue928"
                        caption: "О себе"
                        value: panel.chats.profile_about // qmllint disable unqualified
                    }
                }
                Loader {
                    id: about_more
                    active: panel.chats.profile_about_cut
                    visible: active
                    Layout.preferredHeight: 38
                    sourceComponent: TextButton {
                        objectName: "about_more_button"
                        text: "Показать полностью"
                        primary: false
                        Accessible.description: "О себе целиком"
                        onClicked: panel.chats.on_show_full_text("about") // qmllint disable unqualified
                    }
                }
                Loader {
                    Layout.fillWidth: true
                    active: panel.chats.profile_birthday !== ""
                    visible: active
                    sourceComponent: ProfileInfoRow {
                        objectName: "profile_birthday_row"
                        icon: "\ue951"
                        caption: "День рождения"
                        value: panel.chats.profile_birthday // qmllint disable unqualified
                    }
                }
                Loader {
                    Layout.fillWidth: true
                    active: panel.chats.profile_description !== ""
                    visible: active
                    sourceComponent: ProfileInfoRow {
                        objectName: "group_description_row"
                        icon: "\ue928"
                        caption: "Описание"
                        value: panel.chats.profile_description // qmllint disable unqualified
                    }
                }
                Loader {
                    id: description_more
                    active: panel.chats.profile_description_cut
                    visible: active
                    Layout.preferredHeight: 38
                    sourceComponent: TextButton {
                        objectName: "description_more_button"
                        text: "Показать полностью"
                        primary: false
                        Accessible.description: "Описание целиком"
                        onClicked: panel.chats.on_show_full_text("description") // qmllint disable unqualified
                    }
                }
                Loader {
                    Layout.fillWidth: true
                    active: panel.chats.profile_invite_link !== ""
                    visible: active
                    sourceComponent: ProfileInfoRow {
                        objectName: "group_invite_link_row"
                        icon: "\ue901"
                        caption: "Ссылка-приглашение"
                        value: panel.chats.profile_invite_link // qmllint disable unqualified
                    }
                }

                // The buttons.
                Loader {
                    Layout.fillWidth: true
                    active: panel.chats.profile_is_own || panel.chats.profile_is_group_or_channel
                            || panel.chats.profile_not_me
                    visible: active
                    sourceComponent: ProfileActionBar {
                        account: panel.account // qmllint disable unqualified
                        chats: panel.chats // qmllint disable unqualified
                    }
                }
                Loader {
                    Layout.fillWidth: true
                    active: panel.chats.profile_is_group_or_channel && panel.chats.profile_invite_link !== ""
                    visible: active
                    sourceComponent: CopyInviteLinkButton {
                        chats: panel.chats // qmllint disable unqualified
                    }
                }
                Loader {
                    Layout.fillWidth: true
                    active: panel.chats.profile_is_group_or_channel && panel.chats.profile_can_manage
                    visible: active
                    sourceComponent: GroupEditButtons {
                        account: panel.account // qmllint disable unqualified
                        chats: panel.chats // qmllint disable unqualified
                    }
                }
                Loader {
                    Layout.fillWidth: true
                    active: panel.chats.profile_can_remove
                    visible: active
                    sourceComponent: RemoveFromGroupButton {
                        chats: panel.chats // qmllint disable unqualified
                    }
                }

                RowLayout {
                    objectName: "profile_bottom_row"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 38
                    spacing: 8

                    Item {
                        Layout.fillWidth: true
                    }
                    Loader {
                        active: panel.chats.profile_offers_chat
                        visible: active
                        Layout.minimumWidth: implicitWidth
                        Layout.preferredWidth: implicitWidth
                        Layout.preferredHeight: 38
                        sourceComponent: TextButton {
                            objectName: "write_message_button"
                            text: "Написать"
                            onClicked: panel.chats.on_start_private_chat() // qmllint disable unqualified
                        }
                    }
                    TextButton {
                        objectName: "profile_close_button"
                        text: "Закрыть"
                        primary: false
                        onClicked: panel.account.on_profile_panel_close()
                    }
                }
            }
        }

        ScrollBar {
            id: profile_bar
            objectName: "profile_scroll_bar"
            flickable: view
            accessibleName: "Прокрутка профиля"
            visible: profile_bar.needed && !panel.showsFullText
        }

        Loader {
            id: full_text_slot
            objectName: "full_text_slot"
            width: card.width
            height: card.height
            active: panel.showsFullText
            visible: active
            sourceComponent: FullTextView {
                chats: panel.chats // qmllint disable unqualified
            }
            onLoaded: (full_text_slot.item as FullTextView).takeFocus()
        }
    }
}
