import QtQuick
import Zazi.Foundation

// One chip of the emoji panel's tab strip. Tabs are picked with the pointer only: screen
// readers see the tab and its label, with no action.
Rectangle {
    id: tab

    property string label: ""
    property string accessibleLabel: label
    property bool selected: false
    property real fixedWidth: 0

    // Announced as a tab with its label, without an action.
    readonly property bool ownAccessibleInterface: AccessibleItems.installed
    readonly property bool accessiblePointerOnly: true

    signal clicked()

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

    Accessible.role: Accessible.PageTab
    Accessible.name: tab.accessibleLabel
}
