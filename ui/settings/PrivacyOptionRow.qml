import QtQuick
import Zazi.Foundation

// One privacy setting: its question at the left, the current value in bold at the right.
// A click hands the setting's key to the program, which offers the choices.
Rectangle {
    id: row

    property string key: ""
    property string title: ""
    property string value: ""
    // Answers assistive technology through the foundation's own interface (accessibility.h).
    readonly property bool ownAccessibleInterface: AccessibleItems.installed

    signal activated(string key)

    height: 52
    color: touch.containsMouse ? ThemeColors.controlBackground : "transparent"

    Text {
        objectName: "privacy_title"
        x: 14
        y: 0
        height: 52
        width: Math.max(0, row.width - 28 - 10 - valueText.implicitWidth)
        verticalAlignment: Text.AlignVCenter
        text: row.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: Fonts.text
        font.pixelSize: 14
        color: ThemeColors.text
        Accessible.role: Accessible.StaticText
        Accessible.name: row.title
    }
    Text {
        id: valueText
        objectName: "privacy_value"
        x: row.width - 14 - width
        y: 0
        height: 52
        width: implicitWidth
        verticalAlignment: Text.AlignVCenter
        text: row.value
        textFormat: Text.PlainText
        font.family: Fonts.text
        font.pixelSize: 14
        font.weight: Font.Bold
        color: ThemeColors.accent
        Accessible.role: Accessible.StaticText
        Accessible.name: row.value
    }
    activeFocusOnTab: true
    Keys.onPressed: (event) => {
        if (!event.isAutoRepeat && (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                                    || event.key === Qt.Key_Enter)) {
            event.accepted = true
            row.activated(row.key)
        }
    }
    FocusRing {}

    MouseArea {
        id: touch
        objectName: "privacy_touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.activated(row.key)
    }

    Accessible.role: Accessible.Button
    Accessible.name: title + ": " + value
    Accessible.onPressAction: row.activated(row.key)
}
