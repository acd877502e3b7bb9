import QtQuick
import Zazi.Foundation
import QtQuick.Layouts

// A round button showing one icon.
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
