pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as Controls
import QtQuick.Templates as T
import Zazi.Foundation
import Zazi.MainWindow

// The new-chat button's menu: a new private chat, a group or a channel. Choosing an entry
// raises `on_new_chat_menu` with its kind and closes the menu; any press elsewhere closes it
// and raises nothing. The window opens a new one per click and keeps only the latest.
Controls.Popup {
    id: menu
    objectName: "new_chat_menu"
    // A popup menu named for what it offers, not a nameless dialog: a reader says "menu" and
    // its name, then each entry as a menu item. The popup's own item tells them (the
    // foundation's interface); `Accessible` settings belong on an item, and written on the
    // popup they make the engine warn at every opening.
    readonly property int accessibleRole: Accessible.PopupMenu
    readonly property string accessibleName: "Новый чат"

    // The chats part, whose callback the menu raises.
    required property ChatsPart chats

    x: 158
    y: 50
    width: 240
    padding: 6
    topPadding: 6
    bottomPadding: 6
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

    function choose(kind) {
        menu.chats.on_new_chat_menu(kind)
        menu.close()
    }

    background: Rectangle {
        objectName: "new_chat_menu_frame"
        color: ThemeColors.surface
        border.width: 1
        border.color: ThemeColors.border
        radius: 14

        // A press inside the menu that hits no entry closes it as well.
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
        objectName: "new_chat_menu_column"
        spacing: 2

        // Up and Down (or Tab) move over the entries, Enter or Space chooses, Escape closes.
        Keys.onPressed: (event) => {
            event.accepted = KeyboardNav.menuKey(menu.contentItem, event.key, event.modifiers)
        }

        Repeater {
            model: [
                { kind: "chat", glyph: "", named: "new-chat", label: "Новый чат" },
                { kind: "group", glyph: "\ue95b", named: "", label: "Создать группу" },
                { kind: "channel", glyph: "\ue961", named: "", label: "Создать канал" }
            ]
            delegate: MenuRow {
                required property var modelData
                objectName: "new_chat_menu_" + modelData.kind
                Layout.fillWidth: true
                roving: true
                text: modelData.label
                glyph: modelData.glyph
                // The new chat's code is the invite link's: it draws a pencil on a note.
                namedIcon: modelData.named
                onClicked: menu.choose(modelData.kind)
            }
        }
    }
}
