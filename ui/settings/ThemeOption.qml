import QtQuick
import Zazi.Foundation

// One colour theme: a preview in the theme's own colours (base fill, accent circle, secondary
// pill, the name in the accent) that keeps them whatever theme the window wears; the applied
// theme's option has a 2 px border in the window's accent and the check mark.
Rectangle {
    id: option

    property string themeId: ""
    property string name: ""
    property color baseColour: "transparent"
    property color accentColour: "transparent"
    property color secondaryColour: "transparent"
    property bool selected: false
    // Answers assistive technology through the foundation's own interface (accessibility.h).
    readonly property bool ownAccessibleInterface: AccessibleItems.installed

    // One keyboard stop for the themes (the chosen one); the page's arrows move among them.
    readonly property bool roving: true

    signal chosen(string themeId)

    // Qt refuses to take an item out of the Tab order while it has the focus (it stays a stop
    // for good): with `activeFocus` in the binding, it is read again once the focus moves on.
    activeFocusOnTab: selected || activeFocus
    Keys.onPressed: (event) => {
        if (!event.isAutoRepeat && (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                                    || event.key === Qt.Key_Enter)) {
            event.accepted = true
            option.chosen(option.themeId)
        }
    }

    height: 46
    radius: 12
    color: baseColour
    border.width: selected ? 2 : 1
    border.color: selected ? ThemeColors.accent : ThemeColors.border

    Rectangle {
        objectName: "theme_circle"
        x: 12
        y: 12
        width: 22
        height: 22
        radius: 11
        color: option.accentColour
    }
    Rectangle {
        objectName: "theme_pill"
        x: 44
        y: 14
        width: 34
        height: 18
        radius: 9
        color: option.secondaryColour
    }
    Text {
        objectName: "theme_name"
        x: 88
        y: 0
        height: 46
        width: Math.max(0, option.width - 88 - 12 - (option.selected ? 20.7 + 10 : 0))
        verticalAlignment: Text.AlignVCenter
        text: option.name
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: Fonts.text
        font.pixelSize: 14
        font.weight: Font.Bold
        color: option.accentColour
        Accessible.role: Accessible.StaticText
        Accessible.name: option.name
    }
    Loader {
        objectName: "theme_mark_slot"
        active: option.selected
        visible: active
        x: option.width - 12 - 20.7
        y: 0
        sourceComponent: ThemeOptionMark {
            objectName: "theme_mark"
            color: option.accentColour // qmllint disable unqualified
        }
    }
    MouseArea {
        objectName: "theme_touch"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: option.chosen(option.themeId)
    }

    FocusRing {}

    Accessible.role: Accessible.Button
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.name: "Тема " + name
    Accessible.onPressAction: option.chosen(option.themeId)
}
