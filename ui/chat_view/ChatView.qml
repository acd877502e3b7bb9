pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as Controls
import Zazi.Foundation
import Zazi.MainWindow

// The open chat: its header (avatar, title, typing line, call, search, info and actions
// buttons), the pinned message bar, the older-messages loader, the message list with its
// jump-to-latest pill, the emoji panel, the reply/edit bar and the composer. It fills the
// window's chat column over the placeholder and is shown while a chat is open. The window's
// functions for the program work on its message list and composer input, which it hands the
// window through the chat view part; what only the window's own QML does (the composer's
// keys, the send button, the message list's focus, the menus) it asks for by the part's
// requests. Its slots make the components the program's root gives it (as the window's own
// slots do: Qt 6.4's Loader refuses a component bound to this file).
ColumnLayout {
    id: view
    objectName: "chat_content"
    spacing: 0
    visible: view.messages.open_chat_id !== ""

    required property MessagesPart messages
    required property ChatsPart chats
    required property ShellPart shell
    required property ChatViewPart chat_view
    // The mode of the picker opened last ("" before any).
    property string picker_mode_opened: ""
    Connections {
        target: view.chats
        function onPicker_modeChanged() {
            if (view.chats.picker_mode !== "")
                view.picker_mode_opened = view.chats.picker_mode
        }
    }
    // One row of the message list: the component the window is given for it.
    property Component row_component: null
    // The children of the view's slots, set by the program's root; null leaves a slot empty.
    property Component typingIndicator: null
    property Component audioCallButton: null
    property Component videoCallButton: null
    property Component pinnedMessagesBar: null
    property Component chatViewSeparator: null
    property Component olderMessagesLoader: null
    property Component jumpToLatestButton: null
    property Component emojiPanel: null
    property Component replyEditBar: null
    property Component fileSendingStatus: null
    property Component scheduleSendButton: null
    property Component voiceRecordingBar: null
    // The composer's text is empty and no message is being edited.
    readonly property bool composer_empty: composer_input.text === "" && !view.messages.editing_message

    // Enter, Return or Space, not held down: what presses a keyboard stop.
    function is_press_key(event) {
        return !event.isAutoRepeat && (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                                       || event.key === Qt.Key_Enter)
    }

    // The items the window's functions for the program work on.
    Binding {
        target: view.chat_view
        property: "message_list_view"
        value: message_list
    }
    Binding {
        target: view.chat_view
        property: "composer_input_item"
        value: composer_input
    }
    // The composer's height, a layout value of the window.
    Binding {
        target: view.chat_view
        property: "composer_row_height"
        value: composer_row.height
    }

    // A bar or button went while it had the focus: the focus stays with its empty slot, no
    // stop. After the recording bar (sent or cancelled) it goes back to the record button;
    // after the pinned bar (its last pin unpinned), «Отправить позже» (the composer emptied,
    // by an assistive tool's write too) and «К последним сообщениям» (the list back at its end)
    // on to the composer, as after any stop of the open chat
    // that goes away: always there, where the user goes on writing (under a recording, which
    // makes the composer no stop, to the next stop instead).
    Connections {
        target: view.Window.window
        function onActiveFocusItemChanged() {
            const at = view.Window.activeFocusItem
            if ((at === voice_slot && !voice_slot.active) || (at === pinned_slot && !pinned_slot.active)
                    || (at === schedule_slot && !schedule_slot.active) || (at === jump_slot && !jump_slot.active))
                emptied_slot_focus_later.restart()
        }
    }
    Timer {
        id: emptied_slot_focus_later
        interval: 0
        onTriggered: {
            const at = view.Window.activeFocusItem
            if (at === voice_slot && send_button.enabled && send_button.visible)
                send_button.forceActiveFocus()
            else if ((at === pinned_slot || at === schedule_slot || at === jump_slot) && composer_input.enabled)
                composer_input.forceActiveFocus()
            else if (at === pinned_slot || at === schedule_slot || at === jump_slot)
                at.nextItemInFocusChain(true).forceActiveFocus()
        }
    }

    // The message list's End: the list back at its newest message, which takes the focus.
    property bool newest_awaited: false
    function focus_newest_message() {
        if (view.messages.has_new_below) {
            view.newest_awaited = true
            view.messages.on_jump_to_latest()
            return
        }
        view.newest_awaited = false
        if (message_list.count > 0)
            message_list.currentIndex = 0  // newest first
        view.chat_view.scroll_message_list_to_end()
    }
    Connections {
        target: view.messages
        function onHas_new_belowChanged() {
            if (!view.messages.has_new_below && view.newest_awaited)
                newest_in_later.restart()
        }
        function onOpen_chat_idChanged() {
            view.newest_awaited = false
        }
    }
    // The newest page is put in after the list is told it is no longer away from its end.
    Timer {
        id: newest_in_later
        interval: 0
        onTriggered: {
            if (view.newest_awaited && message_list.activeFocus)
                view.focus_newest_message()
            view.newest_awaited = false
        }
    }

    Rectangle {
        id: chat_header
        objectName: "chat_header"
        Layout.fillWidth: true
        Layout.preferredHeight: 64
        Layout.minimumHeight: 64
        Layout.maximumHeight: 64
        color: ThemeColors.surface

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 10
            spacing: 12

            Item {
                id: chat_title_block
                objectName: "chat_title_block"
                Layout.fillWidth: true
                Layout.fillHeight: true

                Avatar {
                    id: chat_avatar
                    objectName: "chat_avatar"
                    y: 11
                    size: 42
                    initials: view.messages.chat_avatar_letter
                    hasPhoto: view.messages.chat_avatar_shown
                    photo: view.messages.chat_avatar_image
                }
                Column {
                    objectName: "chat_title_text_block"
                    x: chat_avatar.width + 12
                    width: Math.max(0, chat_title_block.width - x)
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 0

                    Text {
                        id: chat_title_text
                        objectName: "chat_title_text"
                        width: parent.width
                        text: view.messages.chat_title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: Fonts.text
                        font.pixelSize: 16
                        font.weight: Font.Bold
                        color: ThemeColors.text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Loader {
                        objectName: "slot_typing_indicator"
                        width: parent.width
                        active: view.messages.chat_subtitle !== ""
                        visible: status === Loader.Ready
                        sourceComponent: view.typingIndicator
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: view.chat_view.chat_info_requested()
                }
                activeFocusOnTab: true
                Keys.onPressed: function (event) {
                    if (view.is_press_key(event)) {
                        event.accepted = true
                        view.chat_view.chat_info_requested()
                    }
                }
                FocusRing {
                    gap: -2
                    cornerRadius: 12
                }
                Accessible.role: Accessible.Button
                Accessible.name: WindowLabels.chatTitleBlock(view.messages.chat_title)
                Accessible.onPressAction: view.chat_view.chat_info_requested()
            }
            Loader {
                objectName: "slot_audio_call_button"
                active: view.messages.can_call
                visible: status === Loader.Ready
                sourceComponent: view.audioCallButton
            }
            Loader {
                objectName: "slot_video_call_button"
                active: view.messages.can_call
                visible: status === Loader.Ready
                sourceComponent: view.videoCallButton
            }
            IconButton {
                objectName: "chat_search_button"
                glyph: "\ue94b"
                accessibleLabel: WindowLabels.searchMessages
                onClicked: view.messages.on_open_chat_search()
            }
            IconButton {
                objectName: "chat_info_button"
                glyph: "\ue937"
                accessibleLabel: WindowLabels.chatInfo
                onClicked: view.chats.on_open_chat_info()
            }
            IconButton {
                objectName: "chat_actions_button"
                glyph: "\uf5d3"
                roundedSet: true
                accessibleLabel: WindowLabels.chatActions
                onClicked: view.chat_view.header_menu_requested()
            }
        }
    }
    Rectangle {
        objectName: "chat_header_underline"
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        Layout.minimumHeight: 1
        Layout.maximumHeight: 1
        color: ThemeColors.border
    }
    Loader {
        id: pinned_slot
        objectName: "slot_pinned_messages_bar"
        Layout.fillWidth: true
        active: view.messages.pinned_message_id !== ""
        visible: status === Loader.Ready
        sourceComponent: view.pinnedMessagesBar
    }
    Loader {
        objectName: "slot_chat_view_separator"
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        Layout.minimumHeight: 1
        Layout.maximumHeight: 1
        active: view.messages.pinned_message_id !== ""
        visible: status === Loader.Ready
        sourceComponent: view.chatViewSeparator
    }
    Loader {
        objectName: "slot_older_messages_loader"
        Layout.fillWidth: true
        active: view.messages.has_older_messages
        visible: status === Loader.Ready
        sourceComponent: view.olderMessagesLoader
    }

    Item {
        id: message_area
        objectName: "message_area"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 0

        ListView {
            id: message_list
            objectName: "message_list"
            anchors.fill: parent
            clip: true
            interactive: true
            // The window's messages newest first, laid out from the bottom up:
            // opening a chat makes the rows at its end, the ones in view, and
            // no others (a list laid out from the top would make its oldest
            // rows first, then the newest after the move to the end).
            // A chat's rows coming in all at once make their bubbles after the frame that
            // shows them (MessageListRow), which the list's window tells the model.
            model: NewestFirstRows {
                source: view.messages.message_model
                window: message_list.Window.window
            }
            verticalLayoutDirection: ListView.BottomToTop
            // The window's row component is the delegate itself: a row takes
            // its number, its row data and its roles (MessageRow) as required
            // properties, and sets its own width.
            delegate: view.row_component
            // One keyboard stop between the header and the composer while the chat has
            // messages (empty, it would hold a focus nobody sees and a reader is told
            // nothing of): Up and Down move the current message, and the view keeps it in
            // sight. Emptied under the focus, it leaves the Tab order once the focus moves on
            // (Qt refuses to take the focused item out of it, and `activeFocus` has the
            // binding read again then).
            activeFocusOnTab: count > 0 || activeFocus
            keyNavigationWraps: false
            currentIndex: -1
            // No highlight is drawn: the toolkit's invisible one goes to the current row at once, not
            // at 400 px a second with a frame drawn for every step (see SideList).
            highlightMoveDuration: 0
            highlightResizeDuration: 0
            onCurrentIndexChanged: {
                if (activeFocus && currentIndex >= 0)
                    positionViewAtIndex(currentIndex, ListView.Contain)
            }
            // End (Ctrl+End too) goes to the newest message, as «К последним сообщениям» does:
            // after a jump into older history the newest page is loaded again, and the focus
            // is on its newest message once it is in.
            Keys.onPressed: function (event) {
                if (event.key === Qt.Key_End) {
                    event.accepted = true
                    view.focus_newest_message()
                }
            }
            // Rows made while the list moves up join its children last: they are put back in
            // the order they are drawn, the order a screen reader reads them.
            onContentYChanged: message_rows_order_later.restart()
            // Given the focus while a jump's message is still to take it (the chat's search
            // gives it back here), the list makes no other row current meanwhile, and a
            // reader is told of the message once it shows, not first of the list.
            readonly property bool focus_awaits_row: view.chat_view.jump_focus_id !== ""
            onActiveFocusChanged: {
                if (activeFocus && view.chat_view.jump_focus_id === "")
                    view.chat_view.message_list_entered()
                else if (activeFocus)
                    message_list.currentIndex = -1
                else
                    view.chat_view.message_list_left()
            }
            // The toolkit's bars stay visible with nothing to scroll (their handle merely
            // transparent), so a reader would hear them as shown: they show while there is.
            // They answer through the foundation's own interface (accessibility.h), which does
            // not call them focusable: Tab never stops on them.
            Controls.ScrollBar.vertical: Controls.ScrollBar {
                objectName: "message_list_vbar"
                policy: Controls.ScrollBar.AsNeeded
                visible: size < 1.0
                readonly property bool ownAccessibleInterface: AccessibleItems.installed
                Accessible.role: Accessible.ScrollBar
                Accessible.name: WindowLabels.messageListScroll
                onPressedChanged: if (!pressed) view.chat_view.scroll_bar_released()
            }
            Controls.ScrollBar.horizontal: Controls.ScrollBar {
                objectName: "message_list_hbar"
                policy: Controls.ScrollBar.AsNeeded
                visible: size < 1.0
                readonly property bool ownAccessibleInterface: AccessibleItems.installed
                Accessible.role: Accessible.ScrollBar
                Accessible.name: WindowLabels.messageListSideScroll
                onPressedChanged: if (!pressed) view.chat_view.scroll_bar_released()
            }
            // Answers a reader through the foundation's own interface: read row by row while
            // it settles after a scroll step, it gives each row once (accessibility.h).
            readonly property bool ownAccessibleInterface: AccessibleItems.installed
            Accessible.role: Accessible.List
            Accessible.name: WindowLabels.messageList
            // Reaching the list focuses a message at once: a reader hears the message alone.
            // Rows scrolling in and out of view tell a reader so.
            Component.onCompleted: {
                KeyboardNav.handsFocusToRows(message_list)
                AccessibleItems.tellRowsInView(message_list)
            }
        }
        // A message found by the chat's search and chosen by keys takes the focus once the jump
        // shows it, as a quote jump by keys does: the search gives the focus back to the
        // message list, not to the button or box it was opened from, and the list keeps no
        // current row meanwhile (a row a reader would hear of before the one found). The
        // choice is served first and closes the search, so its mode is the one it was opened in.
        Connections {
            target: view.shell
            function onOn_picker_item_activated(id) {
                if (view.picker_mode_opened !== "msgsearch" || !KeyboardNav.lastPressWasKey()
                        || view.messages.open_chat_id === "")
                    return
                KeyboardNav.giveBackTo(view, message_list)
                if (view.chat_view.jump_focus_id !== id) {
                    message_list.currentIndex = -1
                    view.chat_view.jump_focus_id = id
                }
            }
        }
        // A jump by keys (the quote pressed in the focused message) can take away the message
        // that holds the focus as the page around the message jumped to comes in: the list
        // then keeps no current row until that message takes the focus (MessageListRow), so
        // the focus goes there straight, never by the message the list would make current
        // in the meantime (a message a reader would be told of, off-screen a moment later).
        Connections {
            target: message_list.model
            function onRowsAboutToBeRemoved(parent, first, last) {
                if (view.chat_view.jump_focus_id !== "" && message_list.currentIndex >= first
                        && message_list.currentIndex <= last)
                    message_list.currentIndex = -1
            }
            function onModelAboutToBeReset() {
                if (view.chat_view.jump_focus_id !== "")
                    message_list.currentIndex = -1
            }
        }
        Timer {
            id: message_rows_order_later
            interval: 0
            onTriggered: KeyboardNav.readingOrder(message_list.contentItem)
        }
        Loader {
            id: jump_slot
            objectName: "slot_jump_to_latest_button"
            // Besides a jump into older history, the button shows once the
            // list is scrolled more than 240 px above its end. A list that
            // follows its end is at the newest message however far it stands
            // from it for a moment (a chat's rows arriving at estimated
            // heights): the button would come and go again, a button told to
            // a reader and taken back.
            active: view.messages.has_new_below
                    || !view.chat_view.message_list_follows_end
                       && view.chat_view.message_list_offset
                          - Math.min(0, view.chat_view.message_list_visible_height
                                        - view.chat_view.message_list_content_height) > 240
            sourceComponent: view.jumpToLatestButton
        }
    }

    Loader {
        id: emoji_slot
        objectName: "slot_emoji_panel"
        Layout.fillWidth: true
        active: view.shell.emoji_panel_open
        visible: status === Loader.Ready
        sourceComponent: view.emojiPanel
    }
    // Escape in the emoji panel gives the focus back to the button that opens it.
    Binding {
        target: emoji_slot.item
        property: "backItem"
        value: emoji_button
        when: emoji_slot.item !== null
    }
    Loader {
        objectName: "slot_reply_edit_bar"
        Layout.fillWidth: true
        active: view.messages.reply_author !== "" || view.messages.editing_message
        visible: status === Loader.Ready
        sourceComponent: view.replyEditBar
    }

    Rectangle {
        id: composer_row
        objectName: "composer_row"
        Layout.fillWidth: true
        Layout.preferredHeight: composer_cells.implicitHeight + 20
        Layout.minimumHeight: composer_cells.implicitHeight + 20
        Layout.maximumHeight: composer_cells.implicitHeight + 20
        color: ThemeColors.surface

        RowLayout {
            id: composer_cells
            anchors.fill: parent
            // Under the recording bar the composer's controls are no keyboard stops.
            enabled: !view.messages.voice_recording
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            anchors.topMargin: 10
            anchors.bottomMargin: 10
            spacing: 8

            IconButton {
                objectName: "attach_button"
                Layout.alignment: Qt.AlignVCenter
                glyph: "\uf4b3"
                roundedSet: true
                accessibleLabel: WindowLabels.attach
                onClicked: view.messages.on_send_files()
            }
            IconButton {
                id: emoji_button
                objectName: "emoji_button"
                Layout.alignment: Qt.AlignVCenter
                glyph: view.shell.emoji_panel_open ? "\uf659" : "\uf324"
                roundedSet: true
                iconColor: view.shell.emoji_panel_open ? ThemeColors.accent
                                                 : ThemeColors.textSecondary
                accessibleLabel: WindowLabels.emojiButton(view.shell.emoji_panel_open)
                onClicked: view.chat_view.emoji_panel_toggle_requested()
            }
            Rectangle {
                id: composer_box
                objectName: "composer_box"
                Layout.fillWidth: true
                Layout.preferredHeight: 42
                Layout.minimumHeight: 42
                Layout.maximumHeight: 42
                radius: 21
                color: ThemeColors.inputBackground

                TextInput {
                    id: composer_input
                    objectName: "composer_input"
                    activeFocusOnTab: true
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    verticalAlignment: TextInput.AlignVCenter
                    clip: true
                    selectByMouse: true
                    font.family: Fonts.text
                    font.pixelSize: Fonts.textPixelSize
                    color: ThemeColors.text
                    selectionColor: StylePalette.selection
                    selectedTextColor: ThemeColors.text
                    // Stays lit after a while without typing, so an idle window does not wake.
                    cursorDelegate: Caret {}
                    Keys.onPressed: function (event) {
                        view.chat_view.composer_key_pressed(event)
                    }
                    onAccepted: view.messages.on_send_text(text)
                    onTextEdited: view.messages.on_composer_edited(text)
                    // Answers assistive technology through the foundation's own interface, as
                    // the other inputs do: Qt Quick's gives its text no attribute runs that
                    // cover it, and Orca then reads nothing of what is typed.
                    readonly property bool ownAccessibleInterface: AccessibleItems.installed
                    // Its keys step over whole characters, as every input's do.
                    Component.onCompleted: WholeCharacters.watch(composer_input)
                    Accessible.role: Accessible.EditableText
                    Accessible.name: WindowLabels.composer
                    Accessible.editable: true
                }
                // The ring shows where typing goes when the composer has the focus.
                FocusRing {
                    visible: composer_input.activeFocus
                }
                Loader {
                    objectName: "slot_file_sending_status"
                    anchors.fill: parent
                    active: composer_input.text === ""
                    sourceComponent: view.fileSendingStatus
                }
            }
            Loader {
                id: schedule_slot
                objectName: "slot_schedule_send_button"
                Layout.alignment: Qt.AlignVCenter
                active: composer_input.text !== "" && !view.messages.editing_message
                visible: status === Loader.Ready
                sourceComponent: view.scheduleSendButton
            }
            Rectangle {
                id: send_button
                objectName: "send_button"
                Layout.preferredWidth: 42
                Layout.minimumWidth: 42
                Layout.maximumWidth: 42
                Layout.preferredHeight: 42
                Layout.alignment: Qt.AlignVCenter
                radius: 21
                color: ThemeColors.accent

                IconGlyph {
                    objectName: "send_glyph"
                    x: 9.5
                    height: Math.max(20, implicitHeight)
                    y: (42 - height) / 2
                    size: 20
                    glyph: view.composer_empty ? "\ue95d"
                         : view.messages.editing_message ? "\uf26e" : "\ue94c"
                    color: ThemeColors.onAccent
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: view.chat_view.send_requested()
                }
                activeFocusOnTab: true
                Keys.onPressed: function (event) {
                    if (view.is_press_key(event)) {
                        event.accepted = true
                        view.chat_view.send_requested()
                    }
                }
                FocusRing {}
                Accessible.role: Accessible.Button
                Accessible.name: WindowLabels.sendButton(view.composer_empty,
                                                         view.messages.editing_message)
                Accessible.onPressAction: view.chat_view.send_or_record_requested()
            }
        }

        Loader {
            id: voice_slot
            objectName: "slot_voice_recording_bar"
            anchors.fill: parent
            active: view.messages.voice_recording
            sourceComponent: view.voiceRecordingBar
        }
    }
}
