import QtQuick
import Zazi.Foundation

// One signed-in device: a computer glyph, the device over its place and last activity, and a
// round button that ends the session. The current session is in the accent colour and has no
// button; so has a session the service gave no id, which nothing could address.
Item {
    id: row

    property string sessionId: ""
    property string title: ""
    property string subtitle: ""
    property bool current: false
    readonly property bool endable: !current && sessionId !== ""

    // The row's end button has the keyboard focus.
    readonly property bool endFocused: endSlot.item !== null && (endSlot.item as Item).activeFocus

    signal endRequested(string sessionId)

    // Gives the focus to the row's end button; false when the row has none.
    function focusEndButton() {
        const button = endSlot.item as Item
        if (button === null)
            return false
        button.forceActiveFocus()
        return button.activeFocus
    }

    height: 56

    IconGlyph {
        objectName: "session_glyph"
        x: 8
        y: 0
        height: 56
        size: 20
        glyph: "\uf301"
        roundedSet: true
        color: row.current ? ThemeColors.accent : ThemeColors.textSecondary
    }
    Column {
        x: 8 + 23 + 10
        width: Math.max(0, row.width - x - (row.endable ? 10 + 34 : 0) - 4)
        y: (56 - height) / 2

        Text {
            objectName: "session_title"
            width: parent.width
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Fonts.text
            font.pixelSize: 14
            font.weight: Font.Bold
            color: ThemeColors.text
            Accessible.role: Accessible.StaticText
            Accessible.name: row.title
        }
        Text {
            objectName: "session_subtitle"
            width: parent.width
            text: row.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Fonts.text
            font.pixelSize: 12
            color: row.current ? ThemeColors.accent : ThemeColors.textMuted
            Accessible.role: Accessible.StaticText
            Accessible.name: row.subtitle
            // A session the service tells no place or time of has no second line to read: a
            // reader would meet a nameless label under the title.
            Accessible.ignored: row.subtitle === ""
        }
    }
    Loader {
        id: endSlot
        objectName: "end_session_slot"
        active: row.endable
        visible: active
        x: row.width - 4 - 34
        y: 11
        sourceComponent: IconButton {
            objectName: "end_session_button"
            size: 34
            iconSize: 16
            glyph: "\uf659"
            roundedSet: true
            iconColor: ThemeColors.danger
            accessibleLabel: "Завершить сеанс " + row.title // qmllint disable unqualified
            onClicked: row.endRequested(row.sessionId) // qmllint disable unqualified
        }
    }
}
