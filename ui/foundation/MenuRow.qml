import QtQuick
import Zazi.Foundation
import QtQuick.Layouts

// One entry of a popup menu: an icon and a one-line label; lights up under the pointer.
Rectangle {
    id: root

    property string text: ""
    property string glyph: ""
    property bool roundedSet: false
    // A named icon of the table, in place of `glyph`.
    property string namedIcon: ""
    property bool destructive: false
    readonly property bool hovered: touch.containsMouse
    // Padding, icon box and spacing before the label.
    readonly property real labelX: 10 + glyphItem.width + 10
    // Answers assistive technology through the foundation's own interface, which reports
    // the disabled state and refuses actions while disabled (see accessibility.h).
    readonly property bool ownAccessibleInterface: AccessibleItems.installed

    // An entry of a popup menu: the menu's arrows reach it, Tab does not. A row standing on
    // its own (the settings' sign-out) is a Tab stop.
    property bool roving: false

    signal clicked()

    activeFocusOnTab: !roving
    Keys.onPressed: (event) => {
        if (!event.isAutoRepeat && (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                                    || event.key === Qt.Key_Enter)) {
            event.accepted = true
            root.clicked()
        }
    }

    implicitHeight: 36
    height: 36
    implicitWidth: labelX + label.implicitWidth
    Layout.minimumHeight: 36
    Layout.maximumHeight: 36
    Layout.minimumWidth: labelX + label.implicitWidth
    radius: 8
    color: hovered || activeFocus ? ThemeColors.hover : "transparent"

    IconGlyph {
        id: glyphItem
        objectName: "glyph"
        x: 10
        height: 36
        size: 17
        glyph: root.glyph
        roundedSet: root.roundedSet
        named: root.namedIcon
        color: root.destructive ? ThemeColors.danger : ThemeColors.textSecondary
    }

    Text {
        id: label
        objectName: "label"
        x: root.labelX
        width: Math.max(0, root.width - root.labelX)
        height: 36
        verticalAlignment: Text.AlignVCenter
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
        elide: Text.ElideNone
        font.family: Fonts.text
        font.pixelSize: Fonts.textPixelSize
        color: root.destructive ? ThemeColors.danger : ThemeColors.text
        Accessible.role: Accessible.StaticText
        Accessible.name: root.text
    }

    FocusRing {
        gap: 0
    }

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }

    // An entry of a popup menu is a menu item to a reader, who then hears it as one of the
    // menu's entries; a row standing on its own is a button.
    Accessible.role: roving ? Accessible.MenuItem : Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: root.clicked()
}
