import QtQuick
import Zazi.Foundation

// One folder of the folder bar: a pill with the folder's title, filled while selected.
Rectangle {
    id: chip

    property string label: ""
    property bool selected: false

    signal clicked()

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

    Accessible.role: Accessible.PageTab
    Accessible.name: "Папка " + chip.label
    Accessible.onPressAction: chip.clicked()
}
