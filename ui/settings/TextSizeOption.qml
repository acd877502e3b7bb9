import QtQuick
import QtQuick.Layouts
import Zazi.Foundation

// One message text size: "Аа" drawn at the size over its name; the size in use is filled
// with the accent colour.
Rectangle {
    id: tile

    property int size: 14
    property string name: ""
    property bool selected: false
    // The group's one Tab stop: the chosen size, or the tile nearest the stored size when it is
    // none of the tiles' (an older or hand-edited settings file), so Tab never skips the group.
    property bool tabStop: selected
    // Answers assistive technology through the foundation's own interface (accessibility.h).
    readonly property bool ownAccessibleInterface: AccessibleItems.installed

    // One keyboard stop for the sizes (the chosen one); the page's arrows move among them.
    readonly property bool roving: true

    signal chosen(int size)

    // Qt refuses to take an item out of the Tab order while it has the focus (it stays a stop
    // for good): with `activeFocus` in the binding, it is read again once the focus moves on.
    activeFocusOnTab: tabStop || activeFocus
    Keys.onPressed: (event) => {
        if (!event.isAutoRepeat && (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                                    || event.key === Qt.Key_Enter)) {
            event.accepted = true
            tile.chosen(tile.size)
        }
    }

    height: 56
    radius: 12
    color: selected ? ThemeColors.accent : ThemeColors.controlBackground

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item { Layout.fillHeight: true }
        Text {
            objectName: "size_sample"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "Аа"
            textFormat: Text.PlainText
            font.family: Fonts.text
            font.pixelSize: tile.size
            font.weight: Font.Bold
            color: tile.selected ? ThemeColors.onAccent : ThemeColors.text
            Accessible.role: Accessible.StaticText
            Accessible.name: "Аа"
        }
        Text {
            objectName: "size_name"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: tile.name
            textFormat: Text.PlainText
            font.family: Fonts.text
            font.pixelSize: 10
            color: tile.selected ? ThemeColors.onAccent : ThemeColors.textMuted
            Accessible.role: Accessible.StaticText
            Accessible.name: tile.name
        }
        Item { Layout.fillHeight: true }
    }

    MouseArea {
        objectName: "size_touch"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.chosen(tile.size)
    }

    FocusRing {}

    Accessible.role: Accessible.Button
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.name: "Размер текста: " + name
    Accessible.onPressAction: tile.chosen(tile.size)
}
