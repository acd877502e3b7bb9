import QtQuick
import Zazi.Foundation

// One quick reaction: an emoji in a round button that lights up under the pointer.
Rectangle {
    id: button

    property string emoji: ""
    readonly property bool hovered: touch.containsMouse

    signal clicked()

    width: 32
    height: 32
    radius: 16
    color: hovered ? ThemeColors.controlBackground : "transparent"

    Text {
        objectName: "reaction_emoji"
        anchors.centerIn: parent
        text: button.emoji
        textFormat: Text.PlainText
        font.family: Fonts.text
        font.pixelSize: 18
        color: ThemeColors.text
        Accessible.role: Accessible.StaticText
        Accessible.name: button.emoji
    }

    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }

    Accessible.role: Accessible.Button
    Accessible.name: "Реакция " + emoji
    Accessible.onPressAction: button.clicked()
}
