import QtQuick
import Zazi.Foundation

// An on/off switch, as in the settings rows. It answers assistive technology with its label
// and its checked state. It does not flip itself: a click or the accessibility toggle asks the
// owner through `toggled(wanted)`, and the owner changes `checked` (and sets it back when the
// change fails), so the switch always shows the stored state.
Item {
    id: root

    property bool checked: false
    property string label: ""
    // Answers assistive technology through the foundation's own interface, which reports
    // the disabled state and refuses actions while disabled (see accessibility.h).
    readonly property bool ownAccessibleInterface: AccessibleItems.installed

    signal toggled(bool wanted)

    implicitWidth: 40
    implicitHeight: 22
    activeFocusOnTab: true

    function request() {
        if (enabled) toggled(!checked)
    }

    Rectangle {
        objectName: "track"
        anchors.fill: parent
        radius: height / 2
        color: !root.enabled ? ThemeColors.border
             : root.checked ? ThemeColors.accent : ThemeColors.controlBackground
        border.width: root.checked ? 0 : 1
        border.color: ThemeColors.border

        Rectangle {
            objectName: "knob"
            width: parent.height - 4
            height: width
            radius: width / 2
            y: 2
            x: root.checked ? parent.width - width - 2 : 2
            color: root.checked ? ThemeColors.onAccent : ThemeColors.textMuted
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.request()
    }

    Keys.onSpacePressed: root.request()

    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: root.request()
    Accessible.onToggleAction: root.request()
}
