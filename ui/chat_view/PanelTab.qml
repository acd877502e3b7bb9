import QtQuick
import Zazi.Foundation

// One chip of the emoji panel's tab strip. The strip is one keyboard stop, the chosen tab;
// the panel's arrows move among the tabs, and Enter or Space picks the focused one.
Rectangle {
    id: tab

    property string label: ""
    property string accessibleLabel: label
    property bool selected: false
    property real fixedWidth: 0

    // Announced as a tab with its label, selected or not, which can be pressed.
    readonly property bool ownAccessibleInterface: AccessibleItems.installed
    readonly property bool roving: true

    signal clicked()

    // Qt refuses to take an item out of the Tab order while it has the focus (it stays a stop
    // for good): with `activeFocus` in the binding, it is read again once the focus moves on.
    activeFocusOnTab: selected || activeFocus
    Keys.onPressed: (event) => {
        if (!event.isAutoRepeat && (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                                    || event.key === Qt.Key_Enter)) {
            event.accepted = true
            tab.clicked()
        }
    }

    width: fixedWidth > 0 ? fixedWidth : text.implicitWidth + 24
    height: 30
    radius: 15
    color: selected ? ThemeColors.accent : "transparent"

    Text {
        id: text
        objectName: "tab_label"
        anchors.centerIn: parent
        text: tab.label
        textFormat: Text.PlainText
        font.family: Fonts.text
        font.pixelSize: 12
        font.weight: Font.Bold
        color: tab.selected ? ThemeColors.onAccent : ThemeColors.textSecondary
        Accessible.ignored: true
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: tab.clicked()
    }

    FocusRing {}

    Accessible.role: Accessible.PageTab
    Accessible.name: tab.accessibleLabel
    Accessible.selectable: true
    Accessible.selected: tab.selected
    Accessible.onPressAction: tab.clicked()
}
