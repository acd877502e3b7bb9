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
// window as the window's parts; the window's own QML functions (the composer's keys, the
// send button, the message list's focus, the header menu) are called on the window, and its
// slots make the components the program's root gives the window (as the window's own slots
// do: Qt 6.4's Loader refuses a component bound to this file).
ColumnLayout {
    id: view
    objectName: "chat_content"
    spacing: 0
    visible: view.app.open_chat_id !== ""

    required property AppWindowBase app
    // What the window's QML adds to it: its functions for the chat view and the components
    // of the view's slots (untyped: the generated base does not have them).
    readonly property var window_qml: view.app
    // One row of the message list: the component the window is given for it.
    readonly property Component row_component: view.window_qml.messageListRow
    // Label of the glyph inside the send button: the button's own label.
    readonly property string send_glyph_label: send_button.Accessible.name

    // The items the window's functions for the program work on.
    Binding {
        target: view.app
        property: "message_list_view"
        value: message_list
    }
    Binding {
        target: view.app
        property: "composer_input_item"
        value: composer_input
    }
    // The composer's height, a layout value of the window.
    Binding {
        target: view.app
        property: "composer_row_height"
        value: composer_row.height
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
                    initials: view.app.chat_avatar_letter
                    hasPhoto: view.app.chat_avatar_shown
                    photo: view.app.chat_avatar_image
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
                        text: view.app.chat_title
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
                        active: view.app.chat_subtitle !== ""
                        visible: status === Loader.Ready
                        sourceComponent: view.window_qml.typingIndicator
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: view.window_qml.chat_info_clicked()
                }
                activeFocusOnTab: true
                Keys.onPressed: function (event) {
                    if (view.window_qml.is_press_key(event)) {
                        event.accepted = true
                        view.window_qml.chat_info_clicked()
                    }
                }
                FocusRing {
                    gap: -2
                    cornerRadius: 12
                }
                Accessible.role: Accessible.Button
                Accessible.name: WindowLabels.chatTitleBlock(view.app.chat_title)
                Accessible.onPressAction: view.window_qml.chat_info_clicked()
            }
            Loader {
                objectName: "slot_audio_call_button"
                active: view.app.can_call
                visible: status === Loader.Ready
                sourceComponent: view.window_qml.audioCallButton
            }
            Loader {
                objectName: "slot_video_call_button"
                active: view.app.can_call
                visible: status === Loader.Ready
                sourceComponent: view.window_qml.videoCallButton
            }
            IconButton {
                objectName: "chat_search_button"
                glyph: "\ue94b"
                accessibleLabel: WindowLabels.searchMessages
                onClicked: view.app.on_open_chat_search()
            }
            IconButton {
                objectName: "chat_info_button"
                glyph: "\ue937"
                accessibleLabel: WindowLabels.chatInfo
                onClicked: view.app.on_open_chat_info()
            }
            IconButton {
                objectName: "chat_actions_button"
                glyph: "\uf5d3"
                roundedSet: true
                accessibleLabel: WindowLabels.chatActions
                onClicked: view.window_qml.open_chat_header_menu()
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
        objectName: "slot_pinned_messages_bar"
        Layout.fillWidth: true
        active: view.app.pinned_message_id !== ""
        visible: status === Loader.Ready
        sourceComponent: view.window_qml.pinnedMessagesBar
    }
    Loader {
        objectName: "slot_chat_view_separator"
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        Layout.minimumHeight: 1
        Layout.maximumHeight: 1
        active: view.app.pinned_message_id !== ""
        visible: status === Loader.Ready
        sourceComponent: view.window_qml.chatViewSeparator
    }
    Loader {
        objectName: "slot_older_messages_loader"
        Layout.fillWidth: true
        active: view.app.has_older_messages
        visible: status === Loader.Ready
        sourceComponent: view.window_qml.olderMessagesLoader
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
            model: NewestFirstRows {
                source: view.app.message_model
            }
            verticalLayoutDirection: ListView.BottomToTop
            // The window's row component is the delegate itself: a row takes
            // its number, its row data and its roles (MessageRow) as required
            // properties, and sets its own width.
            delegate: view.row_component
            // One keyboard stop between the header and the composer: Up and
            // Down move the current message, and the view keeps it in sight.
            activeFocusOnTab: true
            keyNavigationWraps: false
            currentIndex: -1
            onCurrentIndexChanged: {
                if (activeFocus && currentIndex >= 0)
                    positionViewAtIndex(currentIndex, ListView.Contain)
            }
            onActiveFocusChanged: {
                if (activeFocus)
                    view.window_qml.message_list_entered()
                else
                    view.window_qml.leave_message_list_later()
            }
            Controls.ScrollBar.vertical: Controls.ScrollBar {
                objectName: "message_list_vbar"
                policy: Controls.ScrollBar.AsNeeded
                onPressedChanged: if (!pressed) view.window_qml.message_list_scrollbar_moved()
            }
            Controls.ScrollBar.horizontal: Controls.ScrollBar {
                objectName: "message_list_hbar"
                policy: Controls.ScrollBar.AsNeeded
                onPressedChanged: if (!pressed) view.window_qml.message_list_hscrollbar_moved()
            }
            Accessible.role: Accessible.List
            Accessible.name: WindowLabels.messageList
        }
        Loader {
            objectName: "slot_jump_to_latest_button"
            // Besides a jump into older history, the button shows once the
            // list is scrolled more than 240 px above its end.
            active: view.app.has_new_below
                    || view.app.message_list_offset
                       - Math.min(0, view.app.message_list_visible_height
                                     - view.app.message_list_content_height) > 240
            sourceComponent: view.window_qml.jumpToLatestButton
        }
    }

    Loader {
        objectName: "slot_emoji_panel"
        Layout.fillWidth: true
        active: view.app.emoji_panel_open
        visible: status === Loader.Ready
        sourceComponent: view.window_qml.emojiPanel
    }
    Loader {
        objectName: "slot_reply_edit_bar"
        Layout.fillWidth: true
        active: view.app.reply_author !== "" || view.app.editing_message
        visible: status === Loader.Ready
        sourceComponent: view.window_qml.replyEditBar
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
                onClicked: view.app.on_send_files()
            }
            IconButton {
                objectName: "emoji_button"
                Layout.alignment: Qt.AlignVCenter
                glyph: view.app.emoji_panel_open ? "\uf659" : "\uf324"
                roundedSet: true
                iconColor: view.app.emoji_panel_open ? ThemeColors.accent
                                                 : ThemeColors.textSecondary
                accessibleLabel: WindowLabels.emojiButton(view.app.emoji_panel_open)
                onClicked: view.window_qml.toggle_emoji_panel()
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
                    Keys.onPressed: function (event) {
                        event.accepted = view.window_qml.composer_key(event)
                    }
                    onAccepted: view.app.on_send_text(text)
                    onTextEdited: view.app.on_composer_edited(text)
                    Accessible.role: Accessible.EditableText
                    Accessible.name: WindowLabels.composer
                    Accessible.editable: true
                }
                Loader {
                    objectName: "slot_file_sending_status"
                    anchors.fill: parent
                    active: composer_input.text === ""
                    sourceComponent: view.window_qml.fileSendingStatus
                }
            }
            Loader {
                objectName: "slot_schedule_send_button"
                Layout.alignment: Qt.AlignVCenter
                active: composer_input.text !== "" && !view.app.editing_message
                visible: status === Loader.Ready
                sourceComponent: view.window_qml.scheduleSendButton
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
                    glyph: view.window_qml.composer_empty ? "\ue95d"
                         : view.app.editing_message ? "\uf26e" : "\ue94c"
                    color: ThemeColors.onAccent
                    Accessible.name: view.send_glyph_label
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: view.window_qml.send_pressed()
                }
                activeFocusOnTab: true
                Keys.onPressed: function (event) {
                    if (view.window_qml.is_press_key(event)) {
                        event.accepted = true
                        view.window_qml.send_pressed()
                    }
                }
                FocusRing {}
                Accessible.role: Accessible.Button
                Accessible.name: WindowLabels.sendButton(view.window_qml.composer_empty,
                                                         view.app.editing_message)
                Accessible.onPressAction: view.window_qml.send_or_record()
            }
        }

        Loader {
            objectName: "slot_voice_recording_bar"
            anchors.fill: parent
            active: view.app.voice_recording
            sourceComponent: view.window_qml.voiceRecordingBar
        }
    }
}
