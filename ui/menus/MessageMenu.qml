pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as Controls
import QtQuick.Templates as T
import Zazi.Foundation
import Zazi.MainWindow

// The context menu of one message: quick reactions and the actions the message allows. The
// window creates it on every opening, at the point it clamps, for one row of the message
// list. The menu captures that message's id and follows its row while open; the entries
// appear and go as the row changes, and every action names the captured id. Choosing
// anything raises one callback of the window and closes the menu.
Controls.Popup {
    id: menu
    objectName: "message_menu"
    // A popup menu named for what it offers, not a nameless dialog: a reader says "menu" and
    // its name, then each entry as a menu item. The popup's own item tells them (the
    // foundation's interface); `Accessible` settings belong on an item, and written on the
    // popup they make the engine warn at every opening.
    readonly property int accessibleRole: Accessible.PopupMenu
    readonly property string accessibleName: "Действия с сообщением"

    // The messages part: the list the row belongs to, and the callbacks the menu raises.
    required property MessagesPart messages
    // The row of the window's message list the menu is opened on.
    property int rowIndex: -1
    // The message the menu acts on. Once it is deleted the menu closes: nothing it offers
    // could still be done.
    readonly property MessageMenuTarget target: MessageMenuTarget {
        pinned_ids: menu.messages !== null ? menu.messages.pinned_message_ids : []
        onGone: menu.close()
    }

    width: 220
    padding: 6
    // A menu that does not fit is pushed back inside the window, so its last entries stay
    // reachable when it opens low in a short window.
    margins: 0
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

    Component.onCompleted: target.capture(messages.message_model, rowIndex)

    // Raises the chosen callback, then closes; a menu left behind by its window raises nothing.
    function choose(raise) {
        if (menu.messages !== null)
            raise()
        menu.close()
    }

    // Whether the entry in a slot is offered for the message (slot 0 is the reaction strip).
    function offered(slot) {
        switch (slot) {
        case 1: return target.shows_reply
        case 2: return target.shows_open_link
        case 3: return target.shows_copy
        case 4: return target.shows_edit
        case 5: return target.shows_forward
        case 6: return target.shows_pin
        case 7: return target.shows_save_file
        case 8: return target.shows_delete_for_me
        case 9: return target.shows_delete_for_all
        }
        return false
    }

    background: Rectangle {
        objectName: "message_menu_frame"
        color: ThemeColors.surface
        border.width: 1
        border.color: ThemeColors.border
        radius: 12

        // A click inside the menu that hits no entry closes it as well.
        MouseArea {
            anchors.fill: parent
            onClicked: menu.close()
        }
    }

    // The strip of quick reactions; no id inside the content, which would make the popup build
    // it at once rather than when it is first shown.
    property MessageMenuReactions reactions: null

    // The menu takes the keyboard while it is open. Opened by keys, its first entry
    // ("Ответить" where the message offers it, so that Enter on a menu opened by mistake does
    // not react) takes the focus (see focus_first_entry); opened by the pointer, no entry
    // lights up until an arrow reaches the first one.
    focus: true
    onOpened: menu.contentItem.forceActiveFocus()
    function focus_first_entry() {
        const last = menu.reactions && menu.reactions.visible ? menu.reactions.last_button() : null
        if (!(last && KeyboardNav.step(menu.contentItem, last, 1)))
            KeyboardNav.first(menu.contentItem)
    }

    contentItem: ColumnLayout {
        objectName: "message_menu_column"
        spacing: 2

        // Up and Down (or Tab) move over the entries; Up from the first entry goes into the
        // quick reactions, Left and Right move along them and Down goes back to the entries.
        // Enter or Space chooses, Escape closes.
        Keys.onPressed: (event) => {
            const at = menu.contentItem.Window.activeFocusItem
            const in_strip = KeyboardNav.holds(menu.reactions, at)
            if (at === menu.contentItem && (event.key === Qt.Key_Up || event.key === Qt.Key_Down
                                           || event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab)) {
                event.accepted = true
                menu.focus_first_entry()
            } else if (in_strip && (event.key === Qt.Key_Left || event.key === Qt.Key_Right)) {
                event.accepted = true
                KeyboardNav.step(menu.reactions, null, event.key === Qt.Key_Right ? 1 : -1)
            } else if (in_strip && event.key === Qt.Key_Down) {
                event.accepted = true
                KeyboardNav.step(menu.contentItem, menu.reactions.last_button(), 1)
            } else if (in_strip && event.key === Qt.Key_Up) {
                event.accepted = true
            } else if (event.key === Qt.Key_Up) {
                event.accepted = true
                // From the first entry straight onto the first quick reaction: stepping onto
                // the last one on the way would tell a reader of a focus the keys never rest on.
                const last = menu.reactions !== null && menu.reactions.visible ? menu.reactions.last_button() : null
                const here = KeyboardNav.placeOf(menu.contentItem, at)
                if (last !== null && here >= 0 && here === KeyboardNav.placeOf(menu.contentItem, last) + 1)
                    KeyboardNav.first(menu.reactions)
                else
                    KeyboardNav.step(menu.contentItem, null, -1)
            } else {
                event.accepted = KeyboardNav.menuKey(menu.contentItem, event.key, event.modifiers)
            }
        }

        MessageMenuReactions {
            Layout.fillWidth: true
            Component.onCompleted: menu.reactions = this
            visible: menu.target.shows_reactions
            emoji: menu.messages !== null ? menu.messages.quick_reactions : []
            onReacted: chosen => menu.choose(function () {
                menu.messages.on_react(menu.target.message_id, chosen)
            })
        }
        Repeater {
            model: [
                { slot: 1, key: "reply", label: "Ответить", glyph: "\uf51f", rounded: true, danger: false },
                { slot: 2, key: "link", label: "Открыть ссылку", glyph: "\ue94c", rounded: false, danger: false },
                { slot: 3, key: "copy", label: "Копировать текст", glyph: "\uf759", rounded: true, danger: false },
                { slot: 4, key: "edit", label: "Изменить", glyph: "\ue928", rounded: false, danger: false },
                { slot: 5, key: "forward", label: "Переслать", glyph: "\ue94c", rounded: false, danger: false },
                { slot: 6, key: "pin", label: "Закрепить", glyph: "\uf4ea", rounded: true, danger: false },
                { slot: 7, key: "save", label: "Сохранить файл", glyph: "\ue929", rounded: false, danger: false },
                { slot: 8, key: "delete-me", label: "Удалить у меня", glyph: "\ue925", rounded: false, danger: true },
                { slot: 9, key: "delete-all", label: "Удалить у всех", glyph: "\ue925", rounded: false, danger: true }
            ]
            delegate: MenuRow {
                required property var modelData
                // A message pinned already is offered its unpinning in the pin's place.
                readonly property bool unpins: modelData.slot === 6 && menu.target.pinned
                readonly property string actionKey: unpins ? "unpin" : modelData.key
                objectName: "entry_" + actionKey
                Layout.fillWidth: true
                roving: true
                visible: menu.offered(modelData.slot)
                text: unpins ? "Открепить у меня" : modelData.label
                glyph: modelData.glyph
                roundedSet: modelData.rounded
                destructive: modelData.danger
                onClicked: menu.choose(function () {
                    menu.messages.on_message_menu_action(menu.target.message_id, actionKey)
                })
            }
        }
    }
}
