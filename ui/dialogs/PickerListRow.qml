import QtQuick
import QtQuick.Layouts
import Zazi.Foundation
import Zazi.MainWindow

// One row of the picker's list: avatar, bold title, optional subtitle and, where several
// entries are chosen, the round selection mark. A click anywhere on the row (avatar and mark
// included) hands the entry's id to the program, which decides what it means. By keys the
// list's current row holds the focus; the list takes Space and Enter for it.
Item {
    id: row
    objectName: "picker_row"

    required property ChatsPart chats
    required property ShellPart shell
    // The record, as the list's model gives it; a missing field reads as empty.
    required property var model
    readonly property string row_id: row.model.id ?? ""
    readonly property string letter: row.model.letter ?? ""
    readonly property string title: row.model.title ?? ""
    readonly property string subtitle: row.model.subtitle ?? ""
    readonly property string avatar: row.model.avatar ?? ""
    readonly property bool has_avatar: row.model.has_avatar ?? false
    readonly property bool marked: row.model.marked ?? false

    readonly property bool attached: ListView.view !== null

    function activate() {
        row.shell.on_picker_item_activated(row.row_id)
    }

    height: 56
    // The list's current row holds the focus, taken from the old row in one step: a binding
    // would first leave it with the list, which a reader then names before every row.
    ListView.onIsCurrentItemChanged: if (ListView.isCurrentItem) row.focus = true
    Component.onCompleted: if (row.attached && ListView.isCurrentItem) row.focus = true

    // The row that holds the focus is what a reader is told of: a list item named by the entry,
    // which says it can take the focus and whether it is marked (ticked, or the choice now).
    readonly property bool ownAccessibleInterface: AccessibleItems.installed
    readonly property bool accessiblePressable: true
    Accessible.role: Accessible.ListItem
    Accessible.name: row.subtitle === "" ? row.title : row.title + ", " + row.subtitle
    Accessible.checkable: true
    Accessible.checked: row.marked
    Accessible.onPressAction: row.activate()
    Rectangle {
        objectName: "picker_row_background"
        anchors.fill: parent
        radius: 12
        color: touch.containsMouse ? ThemeColors.controlBackground : "transparent"
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 12

        Avatar {
            objectName: "picker_row_avatar"
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            Layout.alignment: Qt.AlignVCenter
            size: 40
            initials: row.letter
            photo: row.avatar
            hasPhoto: row.has_avatar
        }
        ColumnLayout {
            objectName: "picker_row_texts"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignVCenter
            spacing: 0

            Text {
                objectName: "picker_row_title"
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Fonts.text
                font.pixelSize: Fonts.textPixelSize
                font.weight: Font.Bold
                color: ThemeColors.text
                Accessible.role: Accessible.StaticText
                Accessible.name: row.title
            }
            Loader {
                objectName: "picker_row_subtitle_slot"
                active: row.subtitle !== ""
                visible: active
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                sourceComponent: Text {
                    objectName: "picker_row_subtitle"
                    text: row.subtitle // qmllint disable unqualified
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: Fonts.text
                    font.pixelSize: 12
                    color: ThemeColors.textMuted
                    Accessible.role: Accessible.StaticText
                    Accessible.name: row.subtitle // qmllint disable unqualified
                }
            }
        }
        Loader {
            objectName: "picker_row_mark_slot"
            active: row.chats.picker_multi
            visible: active
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
            Layout.alignment: Qt.AlignVCenter
            sourceComponent: PickerRowSelectMark {
                marked: row.marked // qmllint disable unqualified
            }
        }
    }

    // Inside the row: the list clips what stands outside it.
    FocusRing {
        target: row
        gap: 0
        cornerRadius: 12
    }

    // Last, so that it lies over the avatar, the texts and the mark.
    MouseArea {
        id: touch
        objectName: "picker_row_touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.activate()
    }
}
