import QtQuick
import Zazi.Foundation

// One folder of the folder bar: a pill with the folder's title, filled while selected. The
// chips are one keyboard stop (the chosen one); the bar moves among them with the arrows, and
// Enter or Space chooses the chip with the focus.
Rectangle {
    id: chip

    property string label: ""
    property bool selected: false

    // A member of the bar's arrow-key group.
    readonly property bool roving: true
    // Answers assistive technology through the foundation's own interface (accessibility.h):
    // a chip scrolled out of the strip's view is not on screen, and only the chosen chip, the
    // group's Tab stop, says it is focusable.
    readonly property bool ownAccessibleInterface: AccessibleItems.installed

    signal clicked()

    // Qt refuses to take an item out of the Tab order while it has the focus (it stays a stop
    // for good): with `activeFocus` in the binding, it is read again once the focus moves on.
    activeFocusOnTab: selected || activeFocus
    Keys.onPressed: (event) => {
        if (!event.isAutoRepeat && (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                                    || event.key === Qt.Key_Enter)) {
            event.accepted = true
            chip.clicked()
        }
    }

    width: LayoutRules.tabChipWidth(title.implicitWidth)
    height: 30
    radius: 15
    color: chip.selected ? ThemeColors.accent : ThemeColors.surface
    border.width: chip.selected ? 0 : 1
    border.color: ThemeColors.border

    TextLabel {
        id: title
        objectName: "folder_chip_title"
        x: (chip.width - width) / 2
        y: (chip.height - height) / 2
        text: chip.label
        font.pixelSize: 12
        font.weight: Font.Bold
        color: chip.selected ? ThemeColors.onAccent : ThemeColors.textSecondary
    }

    MouseArea {
        objectName: "folder_chip_touch"
        x: 0
        y: 0
        width: chip.width
        height: chip.height
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.clicked()
    }

    FocusRing {}

    Accessible.role: Accessible.PageTab
    Accessible.selectable: true
    Accessible.selected: chip.selected
    Accessible.name: "Папка " + chip.label
    Accessible.onPressAction: chip.clicked()
}
