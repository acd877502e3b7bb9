import QtQuick
import Zazi.Foundation
import QtQuick.Layouts

// A round button showing one icon.
//
// A keyboard stop like the text button: Tab reaches it, Enter, Return or Space press it and
// it wears the focus ring while it has the focus. A button that belongs to a group the arrows
// move through (the tab rail) sets `roving` and is a Tab stop only while it is `active`.
Rectangle {
    id: root

    property string glyph: ""
    property bool roundedSet: false
    property real size: 40
    property real iconSize: 21
    property bool active: false
    property color iconColor: ThemeColors.textSecondary
    property string accessibleLabel: ""
    readonly property bool hovered: touch.containsMouse
    // A member of an arrow-key group (see KeyboardNav.step).
    property bool roving: false

    // Answers assistive technology through the foundation's own interface, which reports
    // the disabled state (see accessibility.h).
    readonly property bool ownAccessibleInterface: AccessibleItems.installed

    signal clicked()

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
    Layout.minimumWidth: size
    Layout.maximumWidth: size
    Layout.preferredWidth: size
    Layout.minimumHeight: size
    Layout.maximumHeight: size
    Layout.preferredHeight: size
    radius: size / 2
    color: active ? ThemeColors.controlBackground
                  : hovered ? ThemeColors.hover : "transparent"

    IconGlyph {
        id: glyphItem
        objectName: "glyph"
        x: (root.size - width) / 2
        y: (root.size - height) / 2
        height: implicitHeight
        size: root.iconSize
        glyph: root.glyph
        roundedSet: root.roundedSet
        color: root.active ? ThemeColors.accent : root.iconColor
    }

    // Qt refuses to take an item out of the Tab order while it has the focus (it stays a stop
    // for good): with `activeFocus` in the binding, it is read again once the focus moves on.
    activeFocusOnTab: !roving || active || activeFocus
    Keys.onPressed: (event) => {
        // A held Ctrl, Alt or Meta makes it a shortcut of the dialog or window around it
        // (Ctrl+Enter confirms a picker), not a press of the button.
        if (event.isAutoRepeat || (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)))
            return
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            root.clicked()
        }
    }

    FocusRing {}

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }

    Accessible.role: Accessible.Button
    Accessible.name: accessibleLabel
    Accessible.onPressAction: root.clicked()
}
