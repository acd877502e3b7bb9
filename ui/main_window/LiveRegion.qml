pragma ComponentBehavior: Bound

import QtQuick
import Zazi.MainWindow

// The window's live region, the last item of its tree: what a screen reader is told without the
// focus moving. Each announcement (a message from someone else, in the open chat or another, a
// toast) is told once as a notification shown: an object of its own that draws nothing, named
// with the words and shown once it has them (Qt 6.4 tells a reader of an item shown, and Orca
// speaks a notification that shows; it says nothing of a new name of an item without the focus,
// nor of a focused list row's). The words are told a turn later, once the change that brought
// them is over. An object keeps its words while a reader may still be reading it (a reader
// reads them when it gets to the show, maybe after more words came: a burst of messages), and
// goes 20 s after it was shown, or sooner once `kept` newer ones came: a busy account brings
// hundreds a second, each an object the window would draw and sort for as long.
Item {
    id: live_region
    objectName: "live_region"

    required property ShellPart shell

    width: 1
    height: 1
    readonly property int kept: 32
    property var waiting: []
    function say(text) {
        if (text === "")
            return
        live_region.waiting = live_region.waiting.slice(1 - live_region.kept).concat([text])
        tell_later.start()
    }
    Timer {
        id: tell_later
        interval: 0
        onTriggered: live_region.tell()
    }
    function tell() {
        const all = live_region.waiting
        live_region.waiting = []
        for (const text of all) {
            const notice = notice_component.createObject(live_region, { words: text })
            notice.visible = true
        }
        const notices = live_region.children
        const older = []
        for (let i = 0; i < notices.length - live_region.kept; ++i)
            older.push(notices[i])
        for (const notice of older) {
            notice.parent = null
            notice.destroy()
        }
    }
    Component {
        id: notice_component
        // Made hidden with its words and then shown: the show is what a reader is told.
        Item {
            id: notice
            objectName: "live_region_notice"
            property string words: ""
            width: 1
            height: 1
            visible: false
            Accessible.role: Accessible.Notification
            Accessible.name: notice.words
            // Gone once any reader has long read it.
            Timer {
                interval: 20000
                running: true
                onTriggered: notice.destroy()
            }
        }
    }
    // The shell's announcements and toasts are told.
    Connections {
        target: live_region.shell
        function onAnnouncementChanged() {
            live_region.say(live_region.shell.announcement)
        }
        function onToast_textChanged() {
            live_region.say(live_region.shell.toast_text)
        }
    }
}
