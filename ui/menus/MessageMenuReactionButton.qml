import QtQuick
import Zazi.Foundation

// One quick reaction: an emoji in a round button that lights up under the pointer or with
// the keyboard focus. The menu's arrows reach it, Tab does not; Enter or Space chooses it.
Rectangle {
    id: button

    property string emoji: ""
    readonly property bool hovered: touch.containsMouse
    readonly property bool roving: true

    signal clicked()

    Keys.onPressed: (event) => {
        if (!event.isAutoRepeat && (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                                    || event.key === Qt.Key_Enter)) {
            event.accepted = true
            button.clicked()
        }
    }

    width: 32
    height: 32
    radius: 16
    color: hovered || activeFocus ? ThemeColors.controlBackground : "transparent"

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

    FocusRing {
        gap: 0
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
