pragma ComponentBehavior: Bound

import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// The call history of the calls tab: one CallLogRow per row of the window's call-log model,
// in the program's order. A click hands the call's id to the program.
Item {
    id: panel
    objectName: "calls_panel"

    // The chats part: the call history the panel shows and the callbacks it raises.
    required property ChatsPart chats

    readonly property ListView view: list.view

    implicitWidth: 340
    implicitHeight: 50

    SideList {
        id: list
        x: 0
        y: 0
        width: panel.width
        height: panel.height
        model: panel.chats.call_log_model
        scrollBarName: "Прокрутка истории звонков"
        delegate: SideListItem {
            id: item
            objectName: "call_log_item"
            required property var model
            required property string status
            required property string letter
            required property string name
            required property string time
            required property string avatar
            required property bool has_avatar
            required property bool missed
            required property bool outgoing
            required property bool video
            onActivated: panel.chats.on_call_log_clicked(item.model.id ?? "")

            width: attached ? ListView.view.width : callRow.minimumWidth + 12
            height: 62

            CallLogRow {
                id: callRow
                x: 6
                focus: true
                width: Math.max(item.width - 12, minimumWidth)
                status: item.status
                letter: item.letter
                name: item.name
                time: item.time
                avatar: item.avatar
                has_avatar: item.has_avatar
                missed: item.missed
                outgoing: item.outgoing
                video: item.video
                onClicked: {
                    if (item.attached)
                        panel.chats.on_call_log_clicked(item.model.id ?? "")
                }

                FocusRing {
                    target: item
                    // On the row's own box: the rows fill their slots and the list clips at its
                    // edges, so a ring drawn outside would lose its top at the first row and
                    // its bottom at the last, and lie over the neighbouring rows.
                    x: 0
                    y: 0
                    width: callRow.width
                    height: callRow.height
                    cornerRadius: 12
                    gap: 0
                    visible: item.activeFocus
                }
            }
        }
    }

    Accessible.role: Accessible.List
    Accessible.name: "История звонков"
}
