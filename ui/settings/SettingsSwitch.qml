import QtQuick
import Zazi.Foundation

// The switch of a settings row: a 44 × 24 track in the accent colour while on, a white knob
// that slides between x 3 and x 23. Like ToggleSwitch it never writes `checked`: a click or the
// accessible press asks through `toggled(wanted)` and the program's handler writes the window
// property the switch shows (and writes it back when the change fails), so what the switch
// shows is always what was last confirmed. The track recolours at once; only the knob moves.
Rectangle {
    id: root

    property bool checked: false
    property string label: ""
    // Answers assistive technology through the foundation's own interface (accessibility.h).
    readonly property bool ownAccessibleInterface: AccessibleItems.installed

    signal toggled(bool wanted)

    function request() {
        toggled(!checked)
    }

    width: 44
    height: 24
    implicitWidth: 44
    implicitHeight: 24
    radius: 12
    color: checked ? ThemeColors.accent : ThemeColors.border

    Rectangle {
        objectName: "settings_switch_knob"
        width: 18
        height: 18
        radius: 9
        y: 3
        x: root.checked ? 23 : 3
        color: "#FFFFFF"
        Behavior on x {
            NumberAnimation { duration: 120; easing.type: Easing.Linear }
        }
    }

    activeFocusOnTab: true
    Keys.onPressed: (event) => {
        if (!event.isAutoRepeat && (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                                    || event.key === Qt.Key_Enter)) {
            event.accepted = true
            root.request()
        }
    }
    FocusRing {}

    MouseArea {
        objectName: "settings_switch_touch"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.request()
    }

    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: root.request()
    Accessible.onToggleAction: root.request()
}
