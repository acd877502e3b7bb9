import QtQuick
import Zazi.MainWindow
import Zazi.SignIn
import Zazi.SidePanels
import Zazi.Menus
import Zazi.ChatView
import Zazi.Call
import Zazi.Dialogs
import Zazi.Profile
import Zazi.Settings

// The program's root component: the main window with the features put into its slots.
// Every child is created from its known type and gets the typed parts of the window it shows
// (`chats: root.chats`, …), never the window itself; a slot not named here stays empty.
AppWindow {
    id: root

    // The children reach the window by its id from inside their components: plain QML, which
    // Qt 6.4's qmllint reports as unqualified; its own remedy, bound components, makes the
    // window's Loaders refuse them at run time, so the slots below carry one lint note.
    // qmllint disable unqualified
    signInShell: Component {
        SignInShell {
            account: root.account
        }
    }

    // The side column.
    newChatButton: Component {
        NewChatButton {
            onMenu_requested: root.open_new_chat_menu()
        }
    }
    refreshButton: Component {
        RefreshButton {
            chats: root.chats
        }
    }
    messageSearchPanel: Component {
        MessageSearchPanel {
            chats: root.chats
        }
    }
    folderBar: Component {
        FolderBar {
            chats: root.chats
        }
    }
    chatsPanel: Component {
        ChatsPanel {
            chats: root.chats
            messages: root.messages
        }
    }
    contactsPanel: Component {
        ContactsPanel {
            chats: root.chats
        }
    }
    contactsPlaceholder: Component {
        ContactsPlaceholder {
            chats: root.chats
        }
    }
    callsPanel: Component {
        CallsPanel {
            chats: root.chats
        }
    }
    callsPlaceholder: Component {
        CallsPlaceholder {
            chats: root.chats
        }
    }
    // The settings tab and the update offer under the side lists.
    settingsPage: Component {
        SettingsPage {
            account: root.account
            updater: root.updater
        }
    }
    updateBanner: Component {
        UpdateBanner {
            updater: root.updater
        }
    }
    newChatMenu: Component {
        NewChatMenu {
            chats: root.chats
        }
    }
    // The context menus; the window gives each its window and place when it opens one.
    messageMenu: Component {
        MessageMenu {
            messages: root.messages
        }
    }
    scheduleMenu: Component {
        ScheduleMenu {
            messages: root.messages
        }
    }
    // The chat view.
    chatPlaceholder: Component {
        ChatPlaceholder {}
    }
    // The open chat: header, message list and composer, with the children of its slots.
    chatView: Component {
        ChatView {
            messages: root.messages
            chats: root.chats
            shell: root.shell
            chat_view: root.chat_view_part
            row_component: root.messageListRow
            typingIndicator: Component {
                TypingIndicator {
                    messages: root.messages
                }
            }
            audioCallButton: Component {
                AudioCallButton {
                    call: root.call
                }
            }
            videoCallButton: Component {
                VideoCallButton {
                    call: root.call
                }
            }
            pinnedMessagesBar: Component {
                PinnedMessagesBar {
                    messages: root.messages
                }
            }
            chatViewSeparator: Component {
                ChatViewSeparator {}
            }
            olderMessagesLoader: Component {
                OlderMessagesLoader {
                    messages: root.messages
                }
            }
            jumpToLatestButton: Component {
                JumpToLatestButton {
                    messages: root.messages
                    chat_view: root.chat_view_part
                }
            }
            emojiPanel: Component {
                EmojiPanel {
                    messages: root.messages
                    shell: root.shell
                }
            }
            replyEditBar: Component {
                ReplyEditBar {
                    messages: root.messages
                }
            }
            fileSendingStatus: Component {
                FileSendingStatus {
                    messages: root.messages
                }
            }
            scheduleSendButton: Component {
                ScheduleSendButton {
                    onMenu_requested: root.open_schedule_menu()
                }
            }
            voiceRecordingBar: Component {
                VoiceRecordingBar {
                    messages: root.messages
                }
            }
        }
    }
    messageListRow: Component {
        MessageListRow {
            messages: root.messages
            account: root.account
            chat_view: root.chat_view_part
        }
    }
    // The dialogs.
    pickerDialog: Component {
        PickerDialog {
            chats: root.chats
            shell: root.shell
        }
    }
    editFormDialog: Component {
        EditFormDialog {
            account: root.account
        }
    }
    actionConfirmDialog: Component {
        ActionConfirmDialog {
            shell: root.shell
        }
    }
    mediaViewer: Component {
        MediaViewer {
            messages: root.messages
            shell: root.shell
        }
    }
    // The profile and info overlays; each opening builds a fresh one.
    infoDialog: Component {
        InfoDialog {
            account: root.account
            updater: root.updater
        }
    }
    twoFactorCodeDialog: Component {
        TwoFactorCodeDialog {
            account: root.account
        }
    }
    profilePanel: Component {
        ProfilePanel {
            account: root.account
            chats: root.chats
        }
    }
    // The call screen over every dialog.
    callScreen: Component {
        CallScreen {
            call: root.call
        }
    }
    // The toast over everything.
    toastNotice: Component {
        ToastNotice {
            shell: root.shell
        }
    }
    // qmllint enable unqualified
}
