pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import QtQuick.Controls.Basic as Controls
import Zazi.Foundation
import Zazi.MainWindow

// The program's only window. Its feature parts (each with that feature's values and callbacks)
// and its layout values come from AppWindowBase (generated from root_properties.tsv); this file
// adds the window's own items: the tab rail (TabRail.qml), the side column, the chat column,
// the slots of the screens, panels and dialogs and the live region (LiveRegion.qml). Each slot
// is a Loader that creates its child while its condition on the window's properties holds. The
// window knows no feature module: the program's root (Main.qml of Zazi.App) hands each slot the
// component of the feature that fills it, and a slot left without one stays empty. The open
// chat (header, message list, composer) is one such child, the chat view; it hands the window
// its message list and composer input (the parts the window's functions work on).
AppWindowBase {
    id: root
    objectName: "app_window"
    title: "Zazadero Zazi"
    width: 1100
    height: 720
    minimumWidth: 760
    minimumHeight: 480
    color: ThemeColors.background
    visible: false

    // ---- The slots' children, set by the program's root; null leaves a slot empty -----
    // Under everything while nobody is signed in.
    property Component signInShell: null
    // The side column.
    property Component newChatButton: null
    property Component refreshButton: null
    property Component messageSearchPanel: null
    property Component folderBar: null
    property Component chatsPanel: null
    property Component contactsPanel: null
    property Component contactsPlaceholder: null
    property Component callsPanel: null
    property Component callsPlaceholder: null
    property Component settingsPage: null
    property Component updateBanner: null
    // The chat column.
    property Component chatPlaceholder: null
    // The open chat: header, message list and composer, with the slots of its own.
    property Component chatView: null
    // The overlays.
    property Component infoDialog: null
    property Component twoFactorCodeDialog: null
    property Component profilePanel: null
    property Component pickerDialog: null
    property Component editFormDialog: null
    property Component actionConfirmDialog: null
    property Component mediaViewer: null
    property Component callScreen: null
    property Component toastNotice: null
    // One row of the message list (see the list's delegate).
    property Component messageListRow: null
    // The new-chat button's menu (a Popup taking the chats part), made anew per opening.
    property Component newChatMenu: null
    // The context menus the window opens (see open_message_menu, open_schedule_menu).
    property Component messageMenu: null
    property Component scheduleMenu: null

    // ---- Window-internal state --------------------------------------------------------
    // The chat view's message list and composer input (the window's parts it sets), typed.
    readonly property ListView message_list: root.message_list_view as ListView
    readonly property TextInput composer_input: root.composer_input_item as TextInput
    // The composer's text is empty and no message is being edited.
    readonly property bool composer_empty: (root.composer_input === null || root.composer_input.text === "")
                                           && !root.messages.editing_message
    // The open chat header menu, so that opening it again closes the old one first.
    property ChatHeaderMenu chat_header_menu: null
    // The open new-chat menu, so that opening it again closes the old one first.
    property Controls.Popup new_chat_menu: null
    // The open message menu and schedule menu, for the same reason.
    property var message_menu: null
    property var schedule_menu: null

    root_height: height
    message_list_visible_width: root.message_list !== null ? root.message_list.width : 0
    message_list_visible_height: root.message_list !== null ? root.message_list.height : 0
    message_list_offset: root.message_list !== null ? -(root.message_list.contentY - root.message_list.originY) : 0
    message_list_content_height: root.message_list !== null ? root.message_list.contentHeight : 0
    chat_column_width: chat_column.width

    // ---- Internal callbacks (handled here, not by the program) -------------------------
    // An assistive tool set the composer's value: the same as typing that text.
    function composer_set_value(text) {
        const input = root.composer_input
        if (input === null)
            return
        input.text = text
        root.messages.on_composer_edited(input.text)
    }
    // An assistive tool selected a range of the composer text.
    function composer_select_range(start, end) {
        if (root.composer_input !== null)
            root.composer_input.select(start, end)
    }
    function own_avatar_clicked() {
        root.account.on_open_own_profile()
    }
    function chat_info_clicked() {
        root.chats.on_open_chat_info()
    }
    // The send button: an empty composer records a voice message, otherwise sends.
    function send_or_record() {
        if (root.composer_empty)
            root.messages.on_voice_record_start()
        else
            root.messages.on_send_text(root.composer_input !== null ? root.composer_input.text : "")
    }
    // The send button pressed (by the pointer or a key): after a send the composer has the
    // focus for the next message.
    function send_pressed() {
        const sending = !root.composer_empty
        root.send_or_record()
        if (sending)
            root.focus_composer_input()
    }
    // A closed menu gives the focus back to the item that had it (the button that opened it,
    // the message it was opened on) once the action chosen in it has been served: an action
    // that put the focus in the composer to type there (a reply, an edit) leaves it there,
    // and one that opened an overlay (a confirmation, a picker, a profile) has it go straight
    // into the overlay, which gives it back to the item when it closes.
    function refocus(item) {
        if (item)
            KeyboardNav.refocusLater(item)
    }
    // Where the focus goes when nothing placed it (FocusPlacement.qml).
    FocusPlacement {
        shell: root.shell
        chats: root.chats
        messages: root.messages
        chat_view: root.chat_view_part
        sign_in_slot: sign_in_slot
        chat_view_slot: chat_view_slot
        chat_column: chat_column
        chats_slot: chats_slot
        contacts_slot: contacts_slot
        calls_slot: calls_slot
        settings_slot: settings_slot
        tab_cells: tab_rail.cells
    }

    // The chat view's requests, served by the window's own functions.
    Connections {
        target: root.chat_view_part
        function onChat_info_requested() {
            root.chat_info_clicked()
        }
        function onHeader_menu_requested() {
            root.open_chat_header_menu()
        }
        function onMessage_list_entered() {
            root.message_list_entered()
        }
        function onMessage_list_left() {
            root.leave_message_list_later()
        }
        function onScroll_bar_released() {
            root.message_list_scrollbar_moved()
        }
        function onEmoji_panel_toggle_requested() {
            root.toggle_emoji_panel()
        }
        function onComposer_key_pressed(event) {
            event.accepted = root.composer_key(event)
        }
        function onSend_requested() {
            root.send_pressed()
        }
        function onSend_or_record_requested() {
            root.send_or_record()
        }
        function onMessage_menu_requested(row, x, y, by_keys) {
            if (by_keys)
                root.open_message_menu_by_keys(row, x, y)
            else
                root.open_message_menu(row, x, y)
        }
    }

    // A scroll bar of the message list moved the view: as if the list was flicked.
    function message_list_scrollbar_moved() {
        if (root.message_list !== null)
            root.message_list.flickEnded()
    }
    function message_list_hscrollbar_moved() {
        if (root.message_list !== null)
            root.message_list.flickEnded()
    }

    // The chats feature keeps the chosen tab.
    function select_tab(k) {
        root.chats.on_side_tab_selected(k)
    }

    // The shell keeps whether the emoji panel is open; an opening loads its tab's stickers.
    function toggle_emoji_panel() {
        const opening = !root.shell.emoji_panel_open
        root.shell.on_emoji_panel_toggled(opening)
        if (opening)
            root.messages.on_open_sticker_panel(root.shell.emoji_panel_tab)
    }

    // The call screen is drawn beneath the window's popup layer: a menu left open over it would
    // take the first click meant for the call (its cover closes it and swallows the press) and
    // choose its entries where they still stand (a question opened beneath the call). The menus
    // go as the call shows, and none opens while it does; each gives the focus back to its
    // item, where the call screen puts it when the call is over.
    readonly property bool call_shown: root.call.call_state !== ""
    onCall_shownChanged: {
        if (root.call_shown)
            root.close_menus()
    }
    function close_menus() {
        for (const menu of [root.chat_header_menu, root.new_chat_menu, root.message_menu, root.schedule_menu]) {
            if (menu)
                menu.close()  // its closed handler destroys it and forgets it
        }
    }

    function open_chat_header_menu() {
        if (root.call_shown)
            return
        const old = root.chat_header_menu
        root.chat_header_menu = null
        if (old)
            old.close()  // its closed handler destroys it
        const menu = chat_header_menu_component.createObject(root.contentItem,
                                                             { chats: root.chats, messages: root.messages })
        root.chat_header_menu = menu
        const before = root.activeFocusItem
        menu.closed.connect(function () {
            if (root.chat_header_menu === menu)
                root.chat_header_menu = null
            root.refocus(before)
            menu.destroy()
        })
        menu.open()
    }

    function open_new_chat_menu() {
        const old = root.new_chat_menu
        root.new_chat_menu = null
        root.new_chat_menu = root.show_menu(old, root.newChatMenu, { chats: root.chats },
                                            function (menu) {
                                                if (root.new_chat_menu === menu)
                                                    root.new_chat_menu = null
                                            })
    }

    // Closes the menu shown before, then shows a new one from `component` (nothing when the
    // root gives none) and returns it; `forget` drops the window's handle when it closes.
    function show_menu(old, component, props, forget) {
        if (old)
            old.close()  // its closed handler destroys it
        if (root.call_shown)
            return null
        const menu = component ? component.createObject(root.contentItem, props) : null
        if (!menu)
            return null
        const before = root.activeFocusItem
        menu.closed.connect(function () {
            forget(menu)
            root.refocus(before)
            menu.destroy()
        })
        menu.open()
        return menu
    }

    // The context menu of row `row_index` of the message list, opened at (x, y) in window
    // coordinates, kept clear of the right and bottom edges by its usual size.
    function open_message_menu(row_index, x, y) {
        const old = root.message_menu
        root.message_menu = null
        const right = Math.min(x, root.width - 230)
        const low = Math.min(y, root.height - 330)
        const at_x = isNaN(right) ? x : right
        const at_y = Math.max(0, isNaN(low) ? y : low)
        root.message_menu = root.show_menu(old, root.messageMenu,
                                           { messages: root.messages, rowIndex: row_index, x: at_x, y: at_y },
                                           function (menu) {
                                               if (root.message_menu === menu)
                                                   root.message_menu = null
                                               root.leave_message_list_later()
                                           })
    }

    // The message list took the focus. A row that takes it itself (the focus back from its
    // menu) makes itself current; else the current row stays if it is still in view, or the
    // newest message in view becomes current.
    function message_list_entered() {
        const message_list = root.message_list
        if (message_list === null)
            return
        const current = message_list.currentItem
        if (current && current.activeFocus)
            return
        const at = root.activeFocusItem
        if (at && at !== message_list && KeyboardNav.holds(message_list.contentItem, at))
            return
        if (current && current.y + current.height > message_list.contentY
                && current.y < message_list.contentY + message_list.height)
            return
        const bottom = message_list.indexAt(message_list.width / 2, message_list.contentY + message_list.height - 1)
        const newest = message_list.verticalLayoutDirection === ListView.BottomToTop ? 0 : message_list.count - 1
        message_list.currentIndex = bottom >= 0 ? bottom : newest
    }
    // The focus has left the message list (and no menu of one of its messages holds it): no
    // row stays current, so the view never turns back to a row nobody is on when the program
    // places it (the end followed, a jump, older messages coming in). A window that went
    // inactive has left nothing: the list keeps its row, which has the focus again when the
    // window comes back.
    function message_list_left() {
        const message_list = root.message_list
        // A menu closed on one of its messages gives the focus back a turn later.
        if (KeyboardNav.focusComingBack(root.contentItem)) {
            message_list_left_later.restart()
            return
        }
        if (message_list !== null && root.active && !message_list.activeFocus && root.message_menu === null
                && message_list.currentIndex !== -1)
            message_list.currentIndex = -1
    }
    Timer {
        id: message_list_left_later
        interval: 0
        onTriggered: root.message_list_left()
    }
    function leave_message_list_later() {
        message_list_left_later.restart()
    }

    // The same menu opened by keys (the Menu key, Shift+F10) on the focused message: its
    // first entry takes the focus.
    function open_message_menu_by_keys(row_index, x, y) {
        root.open_message_menu(row_index, x, y)
        if (root.message_menu)
            root.message_menu.focus_first_entry()
    }

    function open_schedule_menu() {
        const old = root.schedule_menu
        root.schedule_menu = null
        root.schedule_menu = root.show_menu(old, root.scheduleMenu, { messages: root.messages },
                                            function (menu) {
                                                if (root.schedule_menu === menu)
                                                    root.schedule_menu = null
                                            })
    }

    // The composer's key handler: true when the key is taken, false to let the input have
    // it. Letters are matched by key code as well as by text, so that Ctrl with the Russian
    // layout's А (the F key) and М (the V key) works like Ctrl+F and Ctrl+V.
    function composer_key(event) {
        if (event.key === Qt.Key_Escape) {
            if (root.shell.emoji_panel_open)
                root.shell.on_emoji_panel_toggled(false)
            else
                root.messages.on_composer_escape()
            return true
        }
        if (event.key === Qt.Key_Up && root.composer_input !== null && root.composer_input.text === ""
                && !root.messages.editing_message) {
            root.messages.on_edit_last_message()
            return true
        }
        if (!(event.modifiers & Qt.ControlModifier))
            return false
        const t = event.text
        if (event.key === Qt.Key_F || event.key === 0x0410
                || t === "f" || t === "F" || t === "а" || t === "А") {
            root.messages.on_open_chat_search()
            return true
        }
        if (event.modifiers & Qt.AltModifier)
            return false
        const latinV = event.key === Qt.Key_V || t === "v" || t === "V"
        const cyrillicV = event.key === 0x041C || t === "м" || t === "М"
        if (latinV || cyrillicV) {
            if (root.messages.on_clipboard_paste())
                return true
            // The input's own paste knows only the Latin key; give the Russian-layout key
            // the same ordinary text paste.
            if (cyrillicV && root.composer_input !== null) {
                root.composer_input.paste()
                return true
            }
            return false
        }
        return false
    }

    // The program puts a text in the composer (a chat's draft, a text that was not sent, the
    // message to edit, empty after a send) through the messages part's composer_text. What is typed
    // stays in the field: the program hears of it through on_composer_edited and the send.
    function show_composer_text() {
        const input = root.composer_input
        if (input !== null && input.text !== root.messages.composer_text)
            input.text = root.messages.composer_text
    }
    Connections {
        target: root.messages
        function onComposer_textChanged() {
            root.show_composer_text()
        }
    }
    onComposer_inputChanged: root.show_composer_text()

    Component {
        id: chat_header_menu_component
        ChatHeaderMenu {}
    }

    // ---- Dynamic 0: the sign-in screens, below everything else --------------------------
    // While start-up still opens the stored session the shell is loaded but not painted:
    // no sign-in form flashes before the signed-in state is known, and whatever the user
    // already types goes to the form that appears.
    Loader {
        id: sign_in_slot
        objectName: "slot_sign_in_shell"
        anchors.fill: parent
        active: !root.shell.signed_in
        opacity: root.shell.session_pending ? 0 : 1
        sourceComponent: root.signInShell
    }

    // ---- The main area: tab rail, side column, divider, chat column ----------------------
    Item {
        id: main_area
        objectName: "main_area"
        anchors.fill: parent
        visible: root.shell.signed_in

        RowLayout {
            anchors.fill: parent
            spacing: 0

            // The side column's tabs and the own avatar (TabRail.qml).
            TabRail {
                id: tab_rail
                Layout.preferredWidth: 68
                Layout.minimumWidth: 68
                Layout.maximumWidth: 68
                Layout.fillHeight: true
                shell: root.shell
                chats: root.chats
                account: root.account
                onTab_chosen: function (index) {
                    root.select_tab(index)
                }
                onOwn_profile_requested: root.own_avatar_clicked()
            }

            Rectangle {
                id: side_column
                objectName: "side_column"
                Layout.preferredWidth: 340
                Layout.minimumWidth: 340
                Layout.maximumWidth: 340
                Layout.fillHeight: true
                color: ThemeColors.listBackground

                ColumnLayout {
                    anchors.fill: parent
                    anchors.topMargin: 14
                    spacing: 10

                    Item {
                        id: side_header
                        objectName: "side_header"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 36
                        Layout.minimumHeight: 36
                        Layout.maximumHeight: 36

                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 16
                            anchors.rightMargin: 10
                            spacing: 6

                            Text {
                                id: side_title
                                objectName: "side_title"
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                verticalAlignment: Text.AlignVCenter
                                text: root.chats.current_tab === 0 ? "Чаты"
                                    : root.chats.current_tab === 1 ? "Контакты"
                                    : root.chats.current_tab === 2 ? "Звонки" : "Настройки"
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.family: Fonts.display
                                font.pixelSize: 19
                                font.weight: Font.Bold
                                color: ThemeColors.text
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                            Loader {
                                objectName: "slot_new_chat_button"
                                active: root.chats.current_tab === 0
                                visible: status === Loader.Ready
                                sourceComponent: root.newChatButton
                            }
                            Loader {
                                objectName: "slot_refresh_button"
                                active: root.chats.current_tab !== 3
                                visible: status === Loader.Ready
                                sourceComponent: root.refreshButton
                            }
                        }
                    }

                    Loader {
                        objectName: "slot_message_search_panel"
                        Layout.fillWidth: true
                        active: root.chats.current_tab < 2
                        visible: status === Loader.Ready
                        sourceComponent: root.messageSearchPanel
                    }
                    Loader {
                        objectName: "slot_folder_bar"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 34
                        Layout.minimumHeight: 34
                        Layout.maximumHeight: 34
                        active: root.chats.current_tab === 0
                                && (root.chats.folder_model ? root.chats.folder_model.count : 0) > 1
                        visible: status === Loader.Ready
                        sourceComponent: root.folderBar
                    }
                    Loader {
                        id: chats_slot
                        objectName: "slot_chats_panel"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.minimumHeight: 50
                        active: root.chats.current_tab === 0
                        visible: status === Loader.Ready
                        sourceComponent: root.chatsPanel
                    }
                    Loader {
                        id: contacts_slot
                        objectName: "slot_contacts_panel"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.minimumHeight: 50
                        active: root.chats.current_tab === 1
                        visible: status === Loader.Ready
                        sourceComponent: root.contactsPanel
                    }
                    Loader {
                        objectName: "slot_contacts_placeholder"
                        Layout.fillWidth: true
                        active: root.chats.current_tab === 1
                                && (root.chats.contact_model ? root.chats.contact_model.count : 0) === 0
                        visible: status === Loader.Ready
                        sourceComponent: root.contactsPlaceholder
                    }
                    Loader {
                        id: calls_slot
                        objectName: "slot_calls_panel"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.minimumHeight: 50
                        active: root.chats.current_tab === 2
                        visible: status === Loader.Ready
                        sourceComponent: root.callsPanel
                    }
                    Loader {
                        objectName: "slot_calls_placeholder"
                        Layout.fillWidth: true
                        active: root.chats.current_tab === 2
                                && (root.chats.call_log_model ? root.chats.call_log_model.count : 0) === 0
                        visible: status === Loader.Ready
                        sourceComponent: root.callsPlaceholder
                    }
                    Loader {
                        id: settings_slot
                        objectName: "slot_settings_page"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.minimumHeight: 50
                        active: root.chats.current_tab === 3
                        visible: status === Loader.Ready
                        sourceComponent: root.settingsPage
                    }
                    Loader {
                        objectName: "slot_update_banner"
                        Layout.fillWidth: true
                        active: root.updater.update_banner_visible
                        visible: status === Loader.Ready
                        sourceComponent: root.updateBanner
                    }
                    // Holds the free height while the tab's panel has no component yet, so
                    // that the status line stays at the foot of the column.
                    Item {
                        objectName: "side_filler"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        visible: root.chats.current_tab >= 0 && root.chats.current_tab <= 3
                                 && !chats_slot.visible && !contacts_slot.visible
                                 && !calls_slot.visible && !settings_slot.visible
                    }
                    Text {
                        id: status_text
                        objectName: "status_text"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 26
                        Layout.minimumHeight: 26
                        Layout.maximumHeight: 26
                        leftPadding: 16
                        rightPadding: 10
                        verticalAlignment: Text.AlignVCenter
                        text: root.shell.connection_status
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: Fonts.text
                        font.pixelSize: 11
                        color: ThemeColors.textMuted
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

            }

            Rectangle {
                id: side_divider
                objectName: "side_divider"
                Layout.preferredWidth: 1
                Layout.minimumWidth: 1
                Layout.maximumWidth: 1
                Layout.fillHeight: true
                color: ThemeColors.border
            }

            Rectangle {
                id: chat_column
                objectName: "chat_column"
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: ThemeColors.background

                Loader {
                    objectName: "slot_chat_placeholder"
                    anchors.fill: parent
                    active: root.messages.open_chat_id === ""
                    sourceComponent: root.chatPlaceholder
                }

                // The open chat (header, message list, composer): the root's chat view,
                // which hands the window its message list and composer input.
                Loader {
                    id: chat_view_slot
                    objectName: "slot_chat_view"
                    anchors.fill: parent
                    sourceComponent: root.chatView
                }
            }
        }
    }

    // ---- Message rows made out of sight, once after the start -----------------------------
    // The program hands over sample rows of every kind, one more at each turn, then none
    // (schedule_row_warm_up): each is made with the list's own row component and dropped
    // again, so that the first chat opened makes its rows from components made before. Out of
    // the tree a reader walks: it hears nothing of them (their hides and moves as they are
    // placed here included).
    Item {
        id: row_warm_up
        objectName: "message_row_warm_up"
        visible: false
        Accessible.ignored: true
        width: root.message_list_visible_width

        Repeater {
            model: root.messages.message_row_samples
            // The row takes the list's width itself, from the moment it is made.
            delegate: root.messageListRow
        }
    }

    // ---- Overlays, in drawing order; the toast is drawn over everything -------------------
    // The call screen is drawn over the whole window, over the overlays opened before it: a
    // reader finds nothing of them shown while it shows.
    readonly property bool call_covers_overlays: root.call.call_state !== ""
    Loader {
        objectName: "slot_info_dialog"
        readonly property bool accessibleCovered: root.call_covers_overlays
        anchors.fill: parent
        active: root.updater.info_dialog_open
        sourceComponent: root.infoDialog
    }
    Loader {
        objectName: "slot_two_factor_code_dialog"
        readonly property bool accessibleCovered: root.call_covers_overlays
        anchors.fill: parent
        active: root.account.two_factor_dialog_open
        sourceComponent: root.twoFactorCodeDialog
    }
    Loader {
        objectName: "slot_profile_panel"
        readonly property bool accessibleCovered: root.call_covers_overlays
        anchors.fill: parent
        active: root.chats.profile_panel_open
        sourceComponent: root.profilePanel
    }
    Loader {
        objectName: "slot_picker_dialog"
        readonly property bool accessibleCovered: root.call_covers_overlays
        anchors.fill: parent
        active: root.chats.picker_open
        sourceComponent: root.pickerDialog
    }
    Loader {
        objectName: "slot_edit_form_dialog"
        readonly property bool accessibleCovered: root.call_covers_overlays
        anchors.fill: parent
        active: root.account.edit_form_open
        sourceComponent: root.editFormDialog
    }
    Loader {
        objectName: "slot_action_confirm_dialog"
        readonly property bool accessibleCovered: root.call_covers_overlays
        anchors.fill: parent
        active: root.shell.confirm_dialog_open
        sourceComponent: root.actionConfirmDialog
    }
    Loader {
        objectName: "slot_media_viewer"
        readonly property bool accessibleCovered: root.call_covers_overlays
        anchors.fill: parent
        active: root.shell.media_viewer_open
        sourceComponent: root.mediaViewer
    }
    Loader {
        objectName: "slot_call_screen"
        anchors.fill: parent
        active: root.call_shown
        sourceComponent: root.callScreen
    }
    Loader {
        objectName: "slot_toast_notice"
        anchors.fill: parent
        active: root.shell.toast_text !== ""
        sourceComponent: root.toastNotice
    }

    // ---- The live region: what a screen reader is told without the focus moving ------------
    // The last item of the window's tree (LiveRegion.qml).
    LiveRegion {
        shell: root.shell
    }
}
