pragma ComponentBehavior: Bound

import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// The contacts list of the contacts tab: one ContactRow per row of the window's contact
// model. A click asks the program to open the contact's profile.
Item {
    id: panel
    objectName: "contacts_panel"

    // The chats part: the contacts the panel shows and the callbacks it raises.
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
        model: panel.chats.contact_model
        scrollBarName: "Прокрутка контактов"
        delegate: SideListItem {
            id: item
            objectName: "contact_list_item"
            required property var model
            required property string letter
            required property string title
            required property string subtitle
            required property string avatar
            required property bool has_avatar
            required property bool marked
            onActivated: panel.chats.on_contact_clicked(item.model.id ?? "")

            width: attached ? ListView.view.width : contactRow.minimumWidth + 12
            height: 62

            ContactRow {
                id: contactRow
                x: 6
                focus: true
                width: Math.max(item.width - 12, minimumWidth)
                letter: item.letter
                title: item.title
                subtitle: item.subtitle
                avatar: item.avatar
                has_avatar: item.has_avatar
                marked: item.marked
                onClicked: {
                    if (item.attached)
                        panel.chats.on_contact_clicked(item.model.id ?? "")
                }

                FocusRing {
                    target: item
                    // On the row's own box: the rows fill their slots and the list clips at its
                    // edges, so a ring drawn outside would lose its top at the first row and
                    // its bottom at the last, and lie over the neighbouring rows.
                    x: 0
                    y: 0
                    width: contactRow.width
                    height: contactRow.height
                    cornerRadius: 12
                    gap: 0
                    visible: item.activeFocus
                }
            }
        }
    }

    Accessible.role: Accessible.List
    Accessible.name: "Контакты"
}
