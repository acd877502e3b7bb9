import QtQuick
import QtQuick.Layouts
import Zazi.Foundation

// One contact of the contacts list: avatar (with the online dot), name and status line, the
// status in the accent colour while the contact is online. The row under the pointer is
// tinted; a click (or the assistive default action) raises `clicked`.
Rectangle {
    id: row
    objectName: "contact_row"

    // The contact, as the contact model's row has it; `marked` is "online".
    property string letter: ""
    property string title: ""
    property string subtitle: ""
    property string avatar: ""
    property bool has_avatar: false
    property bool marked: false

    signal clicked()

    readonly property bool hovered: touch.containsMouse
    // Paddings, avatar, spacing and the wider line down to its ellipsis.
    readonly property real minimumWidth: 10 + 44 + 12 + ellipsis.width + 10

    implicitHeight: 62
    height: 62
    radius: 12
    color: row.hovered ? ThemeColors.hover : "transparent"

    TextMetrics {
        id: ellipsis
        text: "…"
        font: nameText.font
    }

    MouseArea {
        id: touch
        objectName: "contact_row_touch"
        x: 0
        y: 0
        width: row.width
        height: row.height
        hoverEnabled: true
        onClicked: row.clicked()
    }

    Avatar {
        objectName: "contact_row_avatar"
        x: 10
        y: (62 - size) / 2
        size: 44
        initials: row.letter
        photo: row.avatar
        hasPhoto: row.has_avatar
        online: row.marked
    }

    Item {
        objectName: "contact_row_text_column"
        x: 66
        y: 0
        width: Math.max(0, row.width - 76)
        height: 62

        ColumnLayout {
            x: 0
            width: parent.width
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            TextLabel {
                id: nameText
                objectName: "contact_row_name"
                Layout.fillWidth: true
                text: row.title
                elide: Text.ElideRight
                font.weight: Font.Bold
                color: ThemeColors.text
            }
            TextLabel {
                objectName: "contact_row_status"
                Layout.fillWidth: true
                text: row.subtitle
                elide: Text.ElideRight
                font.pixelSize: 12
                color: row.marked ? ThemeColors.accent : ThemeColors.textMuted
            }
        }
    }

    // Answers through the foundation's interface: a list row says it can take the focus (the
    // list's current row holds the keyboard) and offers its press first.
    readonly property bool ownAccessibleInterface: AccessibleItems.installed
    readonly property bool accessiblePressable: true

    Accessible.role: Accessible.ListItem
    Accessible.name: row.title + ", " + row.subtitle
    Accessible.onPressAction: row.clicked()
}
