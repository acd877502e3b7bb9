pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Zazi.Foundation
import Zazi.MainWindow

// The window's tab rail: the product's letter, the side column's four tabs and the user's own
// avatar at its foot. The chosen tab and the avatar come from the parts; a tab chosen or the
// avatar pressed is raised to the window, which serves it with its own functions. The window
// sets the rail's place in its layout.
Rectangle {
    id: tab_rail
    objectName: "tab_rail"
    color: ThemeColors.navBackground

    required property ShellPart shell
    required property ChatsPart chats
    required property AccountPart account
    // The tabs' cells, each holding its tab's button (where the focus goes when nothing placed it).
    readonly property Repeater cells: tab_cells

    signal tab_chosen(int index)
    signal own_profile_requested()

    // Enter, Return or Space, not held down: what presses a keyboard stop.
    function is_press_key(event) {
        return !event.isAutoRepeat && (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                                       || event.key === Qt.Key_Enter)
    }

    // The tabs are one keyboard stop (the chosen tab); the arrows move among them
    // and Enter or Space chooses the one with the focus.
    Keys.onPressed: function (event) {
        const delta = event.key === Qt.Key_Up || event.key === Qt.Key_Left ? -1
                    : event.key === Qt.Key_Down || event.key === Qt.Key_Right ? 1 : 0
        if (delta !== 0)
            event.accepted = KeyboardNav.step(tab_rail, null, delta)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 14
        anchors.bottomMargin: 14
        spacing: 8

        Text {
            id: logo_letter
            objectName: "logo_letter"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            // The first letter of the product's name in Cyrillic.
            text: "З"
            textFormat: Text.PlainText
            font.family: Fonts.display
            font.pixelSize: 22
            font.weight: Font.Bold
            color: ThemeColors.accent
        }
        Item {
            Layout.preferredHeight: 6
            Layout.fillWidth: true
        }
        Repeater {
            id: tab_cells
            model: [
                { glyph: "\ue922", label: WindowLabels.tabLabels[0] },
                { glyph: "\ue95b", label: WindowLabels.tabLabels[1] },
                { glyph: "\ue91b", label: WindowLabels.tabLabels[2] },
                { glyph: "\ue94d", label: WindowLabels.tabLabels[3] }
            ]
            delegate: Item {
                required property var modelData
                required property int index
                objectName: "tab_cell_" + index
                Layout.fillWidth: true
                Layout.preferredHeight: 46
                Layout.minimumHeight: 46
                Layout.maximumHeight: 46

                IconButton {
                    objectName: "tab_button_" + parent.index
                    x: Math.max(68 - width, 0) / 2
                    size: 46
                    iconSize: 23
                    glyph: parent.modelData.glyph
                    accessibleLabel: parent.modelData.label
                    active: tab_rail.chats.current_tab === parent.index
                    roving: true
                    // Each chooses the side column's page: a page tab, the chosen
                    // one selected.
                    Accessible.role: Accessible.PageTab
                    Accessible.selectable: true
                    Accessible.selected: active
                    onClicked: tab_rail.tab_chosen(parent.index)
                }
            }
        }
        Item {
            Layout.fillHeight: true
            Layout.fillWidth: true
        }
    }

    Item {
        id: own_profile_button
        objectName: "own_profile_button"
        x: 13
        y: tab_rail.height - 56
        width: 42
        height: 42

        Avatar {
            objectName: "own_avatar"
            size: 42
            initials: "Я"
            hasPhoto: tab_rail.account.own_avatar_shown
            photo: tab_rail.account.own_avatar_image
            online: tab_rail.shell.connected
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: tab_rail.own_profile_requested()
        }
        activeFocusOnTab: true
        Keys.onPressed: function (event) {
            if (tab_rail.is_press_key(event)) {
                event.accepted = true
                tab_rail.own_profile_requested()
            }
        }
        FocusRing {
            cornerRadius: 21
        }
        Accessible.role: Accessible.Button
        Accessible.name: WindowLabels.ownProfile(tab_rail.account.own_name)
        Accessible.onPressAction: tab_rail.own_profile_requested()
    }
}
