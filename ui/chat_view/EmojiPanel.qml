import QtQuick
import QtQuick.Controls.Basic as Controls
import Zazi.Foundation
import Zazi.MainWindow

// The panel over the composer: a strip of tabs ("Эмодзи" and one per sticker pack) above
// the emoji grid or the chosen pack's stickers. Picking a tab records it on the window and
// asks the program for that page; a cell inserts its emoji or sends its sticker. Coming back
// to the emoji tab builds its grid anew, scrolled to the top.
// By keys the strip is one stop (the chosen tab; Left and Right move, Enter picks) and the
// page's grid another (the arrows move its focused cell, Enter or Space picks it). Opened by a
// key, the panel puts the focus on the grid; Escape closes it and the focus goes back to
// `backItem` (the button that opens it).
// The pages and cells reach the panel by its id, which Qt 6.4's qmllint reports as
// unqualified; bound components, its remedy, cannot be created by the page Loader here, so
// those lines carry a lint note instead.
Rectangle {
    id: panel
    objectName: "emoji_panel"

    required property MessagesPart messages
    required property ShellPart shell
    readonly property int tab: panel.shell.emoji_panel_tab
    // Grids lay out over at least 50 px, however narrow the column.
    readonly property real gridWidth: Math.max(panel.width, 50)
    // Where the focus goes when Escape closes the panel.
    property Item backItem: null

    function select_tab(k) {
        panel.shell.on_emoji_tab_selected(k)
        panel.messages.on_open_sticker_panel(k)
    }

    // A cell's pointer area where the cell shows: the grid cuts off the cells it scrolls past
    // its edges, and the pointer there is over the tabs or the composer's buttons. Without it a
    // press on a cell's visible strip, dragged onto the emoji button, keeps the cell lit and
    // picks it on release (a mouse area judges a drag and a release by its own rectangle).
    component ShownPart: QtObject {
        required property Item area
        required property Item view

        function contains(point: point): bool {
            const inView = area.mapToItem(view, point.x, point.y)
            return point.x >= 0 && point.y >= 0 && point.x < area.width && point.y < area.height
                    && inView.x >= 0 && inView.y >= 0 && inView.x < view.width && inView.y < view.height
        }
    }

    implicitHeight: 250
    color: ThemeColors.surface
    clip: true

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            const back = panel.backItem
            panel.shell.on_emoji_panel_toggled(false)
            if (back !== null && back.visible && back.enabled)
                back.forceActiveFocus()
            return
        }
        const delta = event.key === Qt.Key_Left ? -1 : event.key === Qt.Key_Right ? 1 : 0
        const at = panel.Window.activeFocusItem
        if (delta !== 0 && KeyboardNav.holds(tabs, at)) {
            event.accepted = true
            KeyboardNav.step(tabs, at, delta)
            KeyboardNav.reveal(strip, panel.Window.activeFocusItem, 10)
        }
    }
    // Opened by a key: the focus goes to the grid (the page's focus scope), once it is made.
    Component.onCompleted: if (KeyboardNav.lastPressWasKey()) focus_page_later.start()
    Timer {
        id: focus_page_later
        interval: 0
        onTriggered: page.forceActiveFocus()
    }

    Rectangle {
        objectName: "emoji_panel_rule"
        x: 0
        y: 0
        width: panel.width
        height: 1
        color: ThemeColors.border
    }

    Flickable {
        id: strip
        objectName: "emoji_panel_tabs"
        x: 0
        y: 1
        width: panel.width
        height: 40
        clip: true
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: Math.max(width, tabs.implicitWidth + 20)
        contentHeight: height

        Row {
            id: tabs
            x: 10
            y: 5
            spacing: 4

            PanelTab {
                objectName: "emoji_tab"
                label: "Эмодзи"
                fixedWidth: 84
                selected: panel.tab === 0
                onClicked: panel.select_tab(0)
            }
            Repeater {
                model: panel.messages.sticker_pack_model
                delegate: PanelTab {
                    required property int index
                    required property string pack_name
                    objectName: "pack_tab_" + index
                    label: pack_name
                    accessibleLabel: "Стикеры " + pack_name
                    selected: panel.tab === index + 1 // qmllint disable unqualified
                    onClicked: panel.select_tab(index + 1) // qmllint disable unqualified
                }
            }
        }
    }

    Loader {
        id: page
        objectName: "emoji_panel_page"
        x: 0
        y: 41
        width: panel.gridWidth
        height: panel.height - 41
        sourceComponent: panel.tab === 0 ? emojiPage : stickerPage
        // Focus scope of the page: its grid is the item inside that takes the focus.
        focus: true
    }

    Component {
        id: emojiPage

        Item {
          GridView {
            id: grid
            objectName: "emoji_grid"
            // Columns of 44 px over the width less 6 px on each side, at least one.
            x: 6
            width: parent.width - 12
            height: parent.height
            clip: true
            topMargin: 4
            bottomMargin: 4
            cellWidth: 44
            cellHeight: 42
            boundsBehavior: Flickable.StopAtBounds
            // One keyboard stop; the arrows move the current cell, which holds the focus.
            focus: true
            // Qt refuses to take an item out of the Tab order while it has the focus (it stays a stop
            // for good): with `activeFocus` in the binding, it is read again once the focus moves on.
            activeFocusOnTab: count > 0 || activeFocus
            keyNavigationWraps: false
            model: panel.messages.emoji_model // qmllint disable unqualified
            delegate: Rectangle {
                id: cell
                required property string modelData
                required property int index
                objectName: "emoji_cell_" + index
                readonly property bool ownAccessibleInterface: AccessibleItems.installed
                function choose() {
                    panel.messages.on_emoji_chosen(cell.modelData) // qmllint disable unqualified
                }
                focus: GridView.isCurrentItem
                Keys.onPressed: (event) => {
                    if (!event.isAutoRepeat && (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                                                || event.key === Qt.Key_Enter)) {
                        event.accepted = true
                        cell.choose()
                    }
                }
                width: 42
                height: 40
                radius: 10
                color: touch.containsMouse ? ThemeColors.controlBackground : "transparent"
                FocusRing {
                    gap: 0
                }

                Text {
                    objectName: "emoji_glyph"
                    anchors.centerIn: parent
                    // The colour font draws every one of these in colour; a presentation
                    // selector left in would fall to another font and draw a mark of its own.
                    text: cell.modelData.replace(/\ufe0f/g, "")
                    textFormat: Text.PlainText
                    // Named outright: the fallback of the body font would take the smileys
                    // from a monochrome font that has them too.
                    font.family: "Noto Color Emoji"
                    font.pixelSize: 22
                    color: ThemeColors.text
                    Accessible.ignored: true
                }
                MouseArea {
                    id: touch
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    containmentMask: ShownPart { area: touch; view: grid } // qmllint disable unqualified
                    onClicked: cell.choose()
                }
                Accessible.role: Accessible.Button
                Accessible.name: cell.modelData
                Accessible.onPressAction: cell.choose()
            }
            Controls.ScrollBar.vertical: Controls.ScrollBar {
                objectName: "emoji_grid_bar"
                policy: Controls.ScrollBar.AsNeeded
                // No Tab stop, and not called focusable (accessibility.h).
                readonly property bool ownAccessibleInterface: AccessibleItems.installed
                Accessible.role: Accessible.ScrollBar
                Accessible.name: "Прокрутка эмодзи"
            }
          }
        }
    }

    Component {
        id: stickerPage

        Item {
            GridView {
                id: stickers
                objectName: "sticker_grid"
                // Columns of 94 px over the width less 6 px on each side, at least one.
                x: 6
                width: parent.width - 12
                // While the pack has no stickers the status line takes the lower half.
                height: count === 0 ? parent.height / 2 : parent.height
                clip: true
                topMargin: 4
                bottomMargin: 4
                cellWidth: 94
                cellHeight: 94
                boundsBehavior: Flickable.StopAtBounds
                // One keyboard stop; the arrows move the current cell, which holds the focus.
                focus: true
                // Qt refuses to take an item out of the Tab order while it has the focus (it stays a stop
                // for good): with `activeFocus` in the binding, it is read again once the focus moves on.
                activeFocusOnTab: count > 0 || activeFocus
                keyNavigationWraps: false
                model: panel.messages.sticker_model // qmllint disable unqualified
                delegate: Rectangle {
                    id: sticker
                    required property int index
                    required property string image
                    required property string path
                    required property bool has_image
                    objectName: "sticker_cell_" + index
                    readonly property bool ownAccessibleInterface: AccessibleItems.installed
                    function choose() {
                        panel.messages.on_send_sticker(sticker.path) // qmllint disable unqualified
                    }
                    focus: GridView.isCurrentItem
                    Keys.onPressed: (event) => {
                        if (!event.isAutoRepeat && (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                                                    || event.key === Qt.Key_Enter)) {
                            event.accepted = true
                            sticker.choose()
                        }
                    }
                    width: 90
                    height: 90
                    radius: 12
                    color: touch.containsMouse ? ThemeColors.controlBackground : "transparent"
                    FocusRing {
                        gap: 0
                    }

                    Picture {
                        objectName: "sticker_image"
                        visible: sticker.has_image
                        x: 5
                        y: 5
                        width: 80
                        height: 80
                        variant: Picture.Fit
                        source: sticker.has_image ? sticker.image : ""
                        Accessible.role: Accessible.Graphic
                        Accessible.name: "Стикер"
                    }
                    IconGlyph {
                        objectName: "sticker_placeholder"
                        visible: !sticker.has_image
                        x: (90 - width) / 2
                        y: (90 - height) / 2
                        size: 26
                        roundedSet: true
                        glyph: "\uf58c"
                        color: ThemeColors.textMuted
                    }
                    MouseArea {
                        id: touch
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        containmentMask: ShownPart { area: touch; view: stickers } // qmllint disable unqualified
                        onClicked: sticker.choose()
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: "Отправить стикер"
                    Accessible.onPressAction: sticker.choose()
                }
                Controls.ScrollBar.vertical: Controls.ScrollBar {
                    objectName: "sticker_grid_bar"
                    policy: Controls.ScrollBar.AsNeeded
                    // No Tab stop, and not called focusable (accessibility.h).
                    readonly property bool ownAccessibleInterface: AccessibleItems.installed
                    Accessible.role: Accessible.ScrollBar
                    Accessible.name: "Прокрутка стикеров"
                }
            }
            Text {
                objectName: "sticker_pack_status"
                visible: stickers.count === 0
                // Its own cell below the grid, the panel's whole width, centred.
                x: 0
                y: stickers.height
                width: parent.width
                height: parent.height - stickers.height
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignTop
                wrapMode: Text.Wrap
                text: panel.messages.stickers_loading ? "Загрузка стикеров…" : "В этом наборе пока нет стикеров" // qmllint disable unqualified
                textFormat: Text.PlainText
                font.family: Fonts.text
                font.pixelSize: Fonts.textPixelSize
                color: ThemeColors.textMuted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
