pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as Controls
import QtQuick.Templates as T
import Zazi.Foundation
import Zazi.MainWindow

// The menu of actions on the open chat, opened by the chat header's actions button. Its
// entries follow the window's chat flags while it is open; choosing one raises one callback
// of the window and closes the menu. The menu sends nothing itself.
Controls.Popup {
    id: menu
    objectName: "chat_header_menu"
    // A popup menu named for what it offers, not a nameless dialog: a reader says "menu" and
    // its name, then each entry as a menu item. The popup's own item tells them (the
    // foundation's interface); `Accessible` settings belong on an item, and written on the
    // popup they make the engine warn at every opening.
    readonly property int accessibleRole: Accessible.PopupMenu
    readonly property string accessibleName: "Действия с чатом"

    // The chat's flags the menu reads and the callbacks it raises.
    required property ChatsPart chats
    required property MessagesPart messages

    x: parent !== null ? parent.width - 262 : -262
    y: 62
    width: 250
    padding: 6
    // A menu taller than the window is pushed back inside it, so its last entries stay reachable.
    margins: 0
    // Any press outside closes the menu; a press inside closes it after the entry's callback.
    closePolicy: Controls.Popup.CloseOnEscape
    modal: false
    // A transparent cover over the rest of the window while the menu is open: a press there
    // only closes the menu and goes nowhere else, and nothing under it lights up on hover.
    dim: true
    T.Overlay.modeless: MouseArea {
        objectName: "menu_outside_cover"
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onPressed: menu.close()
        onWheel: wheel => wheel.accepted = true
    }

    // Raises the chosen callback, then closes; a menu left behind by its window raises nothing.
    function choose(raise) {
        if (menu.chats !== null)
            raise()
        menu.close()
    }

    background: Rectangle {
        objectName: "chat_header_menu_frame"
        color: ThemeColors.surface
        border.width: 1
        border.color: ThemeColors.border
        radius: 14

        // A click inside the menu that hits no entry closes it as well.
        MouseArea {
            anchors.fill: parent
            onClicked: menu.close()
        }
    }

    // The menu takes the keyboard while it is open. Opened by keys, its first entry has the
    // focus; opened by the pointer, no entry lights up until an arrow reaches the first one.
    focus: true
    onOpened: {
        if (!KeyboardNav.lastPressWasKey() || !KeyboardNav.first(menu.contentItem))
            menu.contentItem.forceActiveFocus()
    }

    contentItem: ColumnLayout {
        objectName: "chat_header_menu_column"
        spacing: 2

        // Up and Down (or Tab) move over the entries, Enter or Space chooses, Escape closes.
        Keys.onPressed: (event) => {
            event.accepted = KeyboardNav.menuKey(menu.contentItem, event.key, event.modifiers)
        }

        MenuRow {
            objectName: "entry_info"
            Layout.fillWidth: true
            roving: true
            text: "Профиль и сведения"
            glyph: "\ue937"
            onClicked: menu.choose(function () { menu.chats.on_open_chat_info() })
        }
        MenuRow {
            objectName: "entry_search"
            Layout.fillWidth: true
            roving: true
            text: "Поиск по сообщениям"
            glyph: "\ue94b"
            onClicked: menu.choose(function () { menu.messages.on_open_chat_search() })
        }
        MenuRow {
            objectName: "entry_scheduled"
            Layout.fillWidth: true
            roving: true
            text: "Отложенные сообщения"
            glyph: "\ue956"
            onClicked: menu.choose(function () { menu.messages.on_schedule_menu("list") })
        }
        Repeater {
            model: [
                { key: "mute-60", label: "Без звука на 1 час" },
                { key: "mute-480", label: "Без звука на 8 часов" },
                { key: "mute-10080", label: "Без звука на неделю" },
                { key: "mute-0", label: "Выключить звук навсегда" }
            ]
            delegate: MenuRow {
                roving: true
                required property var modelData
                objectName: "entry_" + modelData.key
                Layout.fillWidth: true
                visible: !menu.chats.chat_muted
                text: modelData.label
                glyph: "\uf630"
                roundedSet: true
                onClicked: menu.choose(function () { menu.chats.on_chat_menu_action(modelData.key) })
            }
        }
        MenuRow {
            roving: true
            objectName: "entry_unmute"
            Layout.fillWidth: true
            visible: menu.chats.chat_muted
            text: "Включить уведомления"
            glyph: "\ue93f"
            onClicked: menu.choose(function () { menu.chats.on_chat_menu_action("unmute") })
        }
        MenuRow {
            objectName: "entry_pin"
            Layout.fillWidth: true
            roving: true
            text: menu.chats.chat_pinned ? "Открепить чат" : "Закрепить чат"
            glyph: "\uf4ea"
            roundedSet: true
            onClicked: menu.choose(function () { menu.chats.on_chat_menu_action("pin") })
        }
        Rectangle {
            objectName: "entry_separator"
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            Layout.minimumHeight: 1
            Layout.maximumHeight: 1
            color: ThemeColors.border
        }
        MenuRow {
            objectName: "entry_clear"
            Layout.fillWidth: true
            roving: true
            text: "Очистить историю"
            // Its code is the reload sign's; a broom says what the entry does.
            namedIcon: "clear-history"
            destructive: true
            onClicked: menu.choose(function () { menu.chats.on_chat_menu_action("clear") })
        }
        MenuRow {
            roving: true
            objectName: "entry_block"
            Layout.fillWidth: true
            visible: menu.chats.chat_can_block
            text: menu.chats.chat_blocked ? "Разблокировать" : "Заблокировать"
            glyph: "\ue939"
            // Red while it offers to block; unblocking is no danger.
            destructive: !menu.chats.chat_blocked
            onClicked: menu.choose(function () { menu.chats.on_chat_menu_action("block") })
        }
        MenuRow {
            roving: true
            objectName: "entry_leave"
            Layout.fillWidth: true
            visible: menu.chats.chat_can_leave
            text: "Покинуть"
            glyph: "\ue93b"
            destructive: true
            onClicked: menu.choose(function () { menu.chats.on_chat_menu_action("leave") })
        }
        MenuRow {
            objectName: "entry_delete"
            Layout.fillWidth: true
            roving: true
            text: "Удалить чат"
            glyph: "\ue925"
            destructive: true
            onClicked: menu.choose(function () { menu.chats.on_chat_menu_action("delete") })
        }
    }
}
