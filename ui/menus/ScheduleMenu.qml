pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as Controls
import QtQuick.Templates as T
import Zazi.Foundation
import Zazi.MainWindow

// Sending the composer's text later: four preset times and the list of scheduled messages.
// The menu computes no time and sends nothing; a chosen entry raises the window's
// on_schedule_menu with its id, and the program does the rest. "Tonight" is offered while the
// window says so, and appears or goes while the menu is open.
Controls.Popup {
    id: menu
    objectName: "schedule_menu"
    // A popup menu named for what it offers, not a nameless dialog: a reader says "menu" and
    // its name, then each entry as a menu item. The popup's own item tells them (the
    // foundation's interface); `Accessible` settings belong on an item, and written on the
    // popup they make the engine warn at every opening.
    readonly property int accessibleRole: Accessible.PopupMenu
    readonly property string accessibleName: "Отправить позже"

    // The messages part: the flag the menu reads and the callback it raises.
    required property MessagesPart messages

    // Right edge 12 px from the window's, top 300 px above its bottom.
    x: parent !== null ? parent.width - 262 : -262
    y: parent !== null ? parent.height - 300 : -300
    width: 250
    padding: 6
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

    // The menu takes the keyboard while it is open, so Escape closes it and nothing behind
    // (the reply being written) hears it. Opened by keys, its first entry has the focus;
    // opened by the pointer, no entry lights up until an arrow reaches the first one.
    focus: true
    onOpened: {
        if (!KeyboardNav.lastPressWasKey() || !KeyboardNav.first(menu.contentItem))
            menu.contentItem.forceActiveFocus()
    }

    function choose(id) {
        if (menu.messages !== null)
            menu.messages.on_schedule_menu(id)
        menu.close()
    }

    background: Rectangle {
        objectName: "schedule_menu_frame"
        color: ThemeColors.surface
        border.width: 1
        border.color: ThemeColors.border
        radius: 14

        // The title, the separator and the gaps take no action: a click there only closes.
        MouseArea {
            anchors.fill: parent
            onClicked: menu.close()
        }
    }

    contentItem: ColumnLayout {
        objectName: "schedule_menu_column"
        spacing: 2

        // Up and Down (or Tab) move over the entries, Enter or Space chooses, Escape closes.
        Keys.onPressed: (event) => {
            event.accepted = KeyboardNav.menuKey(menu.contentItem, event.key, event.modifiers)
        }

        Text {
            objectName: "schedule_menu_title"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "Отправить позже"
            textFormat: Text.PlainText
            font.family: Fonts.text
            font.pixelSize: 12
            font.weight: Font.Bold
            color: ThemeColors.textSecondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        MenuRow {
            objectName: "entry_h1"
            Layout.fillWidth: true
            roving: true
            text: "Через 1 час"
            glyph: "\ue956"
            onClicked: menu.choose("h1")
        }
        MenuRow {
            objectName: "entry_h3"
            Layout.fillWidth: true
            roving: true
            text: "Через 3 часа"
            glyph: "\ue956"
            onClicked: menu.choose("h3")
        }
        MenuRow {
            objectName: "entry_tonight"
            Layout.fillWidth: true
            roving: true
            visible: menu.messages !== null ? menu.messages.tonight_offered : false
            text: "Сегодня в 20:00"
            glyph: "\uf494"
            roundedSet: true
            onClicked: menu.choose("tonight")
        }
        MenuRow {
            objectName: "entry_tomorrow"
            Layout.fillWidth: true
            roving: true
            text: "Завтра в 9:00"
            glyph: "\uf5a1"
            roundedSet: true
            onClicked: menu.choose("tomorrow")
        }
        Rectangle {
            objectName: "schedule_menu_separator"
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            Layout.minimumHeight: 1
            Layout.maximumHeight: 1
            color: ThemeColors.border
        }
        MenuRow {
            objectName: "entry_list"
            Layout.fillWidth: true
            roving: true
            text: "Список отложенных"
            glyph: "\ue928"
            onClicked: menu.choose("list")
        }
    }
}
