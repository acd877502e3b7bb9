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
// Every child is created from its known type and gets the window as a typed `app`; a slot
// not named here stays empty.
AppWindow {
    id: root

    // The children reach the window by its id from inside their components: plain QML, which
    // Qt 6.4's qmllint reports as unqualified; its own remedy, bound components, makes the
    // window's Loaders refuse them at run time, so the lines carry a lint note instead.
    signInShell: Component {
        SignInShell {
            app: root // qmllint disable unqualified
        }
    }

    // The side column.
    newChatButton: Component {
        NewChatButton {
            app: root // qmllint disable unqualified
        }
    }
    refreshButton: Component {
        RefreshButton {
            app: root // qmllint disable unqualified
        }
    }
    messageSearchPanel: Component {
        MessageSearchPanel {
            app: root // qmllint disable unqualified
        }
    }
    folderBar: Component {
        FolderBar {
            app: root // qmllint disable unqualified
        }
    }
    chatsPanel: Component {
        ChatsPanel {
            app: root // qmllint disable unqualified
        }
    }
    contactsPanel: Component {
        ContactsPanel {
            app: root // qmllint disable unqualified
        }
    }
    contactsPlaceholder: Component {
        ContactsPlaceholder {
            app: root // qmllint disable unqualified
        }
    }
    callsPanel: Component {
        CallsPanel {
            app: root // qmllint disable unqualified
        }
    }
    callsPlaceholder: Component {
        CallsPlaceholder {
            app: root // qmllint disable unqualified
        }
    }
    // The settings tab and the update offer under the side lists.
    settingsPage: Component {
        SettingsPage {
            app: root // qmllint disable unqualified
        }
    }
    updateBanner: Component {
        UpdateBanner {
            app: root // qmllint disable unqualified
        }
    }
    newChatMenu: Component {
        NewChatMenu {
            app: root // qmllint disable unqualified
        }
    }
    // The context menus; the window gives each its window and place when it opens one.
    messageMenu: Component {
        MessageMenu {
            app: root // qmllint disable unqualified
        }
    }
    scheduleMenu: Component {
        ScheduleMenu {
            app: root // qmllint disable unqualified
        }
    }
    // The chat view.
    chatPlaceholder: Component {
        ChatPlaceholder {
            app: root // qmllint disable unqualified
        }
    }
    // The open chat: header, message list and composer, whose parts fill the slots below.
    chatView: Component {
        ChatView {
            app: root // qmllint disable unqualified
        }
    }
    typingIndicator: Component {
        TypingIndicator {
            app: root // qmllint disable unqualified
        }
    }
    audioCallButton: Component {
        AudioCallButton {
            app: root // qmllint disable unqualified
        }
    }
    videoCallButton: Component {
        VideoCallButton {
            app: root // qmllint disable unqualified
        }
    }
    pinnedMessagesBar: Component {
        PinnedMessagesBar {
            app: root // qmllint disable unqualified
        }
    }
    chatViewSeparator: Component {
        ChatViewSeparator {
            app: root // qmllint disable unqualified
        }
    }
    olderMessagesLoader: Component {
        OlderMessagesLoader {
            app: root // qmllint disable unqualified
        }
    }
    jumpToLatestButton: Component {
        JumpToLatestButton {
            app: root // qmllint disable unqualified
        }
    }
    emojiPanel: Component {
        EmojiPanel {
            app: root // qmllint disable unqualified
        }
    }
    replyEditBar: Component {
        ReplyEditBar {
            app: root // qmllint disable unqualified
        }
    }
    fileSendingStatus: Component {
        FileSendingStatus {
            app: root // qmllint disable unqualified
        }
    }
    scheduleSendButton: Component {
        ScheduleSendButton {
            app: root // qmllint disable unqualified
        }
    }
    voiceRecordingBar: Component {
        VoiceRecordingBar {
            app: root // qmllint disable unqualified
        }
    }
    messageListRow: Component {
        MessageListRow {
            app: root // qmllint disable unqualified
        }
    }
    // The dialogs.
    pickerDialog: Component {
        PickerDialog {
            app: root // qmllint disable unqualified
        }
    }
    editFormDialog: Component {
        EditFormDialog {
            app: root // qmllint disable unqualified
        }
    }
    actionConfirmDialog: Component {
        ActionConfirmDialog {
            app: root // qmllint disable unqualified
        }
    }
    mediaViewer: Component {
        MediaViewer {
            app: root // qmllint disable unqualified
        }
    }
    // The profile and info overlays; each opening builds a fresh one.
    infoDialog: Component {
        InfoDialog {
            app: root // qmllint disable unqualified
        }
    }
    twoFactorCodeDialog: Component {
        TwoFactorCodeDialog {
            app: root // qmllint disable unqualified
        }
    }
    profilePanel: Component {
        ProfilePanel {
            app: root // qmllint disable unqualified
        }
    }
    // The call screen over every dialog.
    callScreen: Component {
        CallScreen {
            app: root // qmllint disable unqualified
        }
    }
    // The toast over everything.
    toastNotice: Component {
        ToastNotice {
            app: root // qmllint disable unqualified
        }
    }
}
