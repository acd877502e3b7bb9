import QtQuick
import Zazi.Foundation
import QtQuick.Layouts

// A pill-shaped button with a text label: filled with the accent (primary, the default),
// with the danger colour (destructive) or plain.
//
// Like the toolkit's buttons it is a keyboard stop: Tab reaches it (a disabled button is
// passed over), Space (on release) and Enter or Return press it, and it wears a ring in the
// theme's accent colour while it has the focus. A button the design keeps out of the Tab
// order sets `activeFocusOnTab: false`. A click with the pointer does not take the focus.
Rectangle {
    id: root

    property string text: ""
    property bool primary: true
    property bool destructive: false
    readonly property bool hovered: touch.containsMouse

    // Answers assistive technology through the foundation's own interface, which reports
    // the disabled state (see accessibility.h).
    readonly property bool ownAccessibleInterface: AccessibleItems.installed

    // A Space press waiting for its release (the toolkit's buttons click on the release).
    property bool spaceHeld: false

    signal clicked()

    implicitWidth: label.implicitWidth + 32
    implicitHeight: 38
    height: 38
    Layout.minimumWidth: label.implicitWidth + 32
    Layout.minimumHeight: 38
    Layout.maximumHeight: 38
    radius: 19
    color: !enabled ? ThemeColors.border
         : destructive ? ThemeColors.danger
         : primary && hovered ? Qt.darker(ThemeColors.accent, 1.1)
         : primary ? ThemeColors.accent
         : hovered ? ThemeColors.hover
         : ThemeColors.controlBackground

    activeFocusOnTab: true
    onActiveFocusChanged: if (!activeFocus) spaceHeld = false

    // Auto-repeat does not press again: holding a key down is one press.
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Space) {
            event.accepted = true
            if (!event.isAutoRepeat)
                root.spaceHeld = true
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            if (!event.isAutoRepeat && root.enabled)
                root.clicked()
        }
    }
    Keys.onReleased: (event) => {
        if (event.key !== Qt.Key_Space)
            return
        event.accepted = true
        if (event.isAutoRepeat || !root.spaceHeld)
            return
        root.spaceHeld = false
        if (root.enabled)
            root.clicked()
    }

    // Drawn 3 px outside the pill with a gap of the surface showing, so it stays visible
    // around the accent-filled primary button too.
    Rectangle {
        objectName: "focusRing"
        x: -3
        y: -3
        width: root.width + 6
        height: root.height + 6
        radius: root.radius + 3
        color: "transparent"
        border.width: 2
        border.color: ThemeColors.accent
        visible: root.activeFocus
    }

    Text {
        id: label
        objectName: "label"
        anchors.centerIn: parent
        // A button its owner makes narrower than its label elides the label inside the pill.
        width: Math.min(implicitWidth, Math.max(0, root.width - 24))
        elide: Text.ElideRight
        text: root.text
        textFormat: Text.PlainText
        font.family: Fonts.text
        font.pixelSize: Fonts.textPixelSize
        font.weight: Font.Bold
        color: !root.enabled ? ThemeColors.textMuted
             : root.primary || root.destructive ? ThemeColors.onAccent
             : ThemeColors.accent
        Accessible.role: Accessible.StaticText
        Accessible.name: root.text
    }

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: if (root.enabled) root.clicked()
    }

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (root.enabled) root.clicked()
}
