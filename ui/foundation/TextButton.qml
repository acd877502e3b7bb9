import QtQuick
import Zazi.Foundation
import QtQuick.Layouts

// A pill-shaped button with a text label: filled with the accent (primary, the default),
// with the danger colour (destructive) or plain.
Rectangle {
    id: root

    property string text: ""
    property bool primary: true
    property bool destructive: false
    readonly property bool hovered: touch.containsMouse

    // Answers assistive technology through the foundation's own interface, which reports
    // the disabled state (see accessibility.h).
    readonly property bool ownAccessibleInterface: AccessibleItems.installed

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

    Text {
        id: label
        objectName: "label"
        anchors.centerIn: parent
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
