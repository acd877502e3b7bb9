import QtQuick
import Zazi.Foundation

// The round picture of a person or chat: the photo when there is one, otherwise the initials
// on an accent circle; optionally a green online dot. `photo` is the ImageStore key of the
// picture; it is masked to the circle.
Rectangle {
    id: root

    property bool hasPhoto: false
    property string photo: ""
    property string initials: ""
    property bool online: false
    property real size: 40

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
    radius: size / 2
    color: hasPhoto ? "transparent" : ThemeColors.accent

    Text {
        objectName: "initials"
        visible: !root.hasPhoto
        x: (root.size - width) / 2
        y: (root.size - height) / 2
        text: root.initials
        textFormat: Text.PlainText
        font.family: Fonts.text
        font.weight: Font.Bold
        font.pixelSize: Math.max(1, Math.round(root.size * 0.4))
        color: ThemeColors.onAccent
        Accessible.role: Accessible.StaticText
        Accessible.name: root.initials
    }

    Picture {
        objectName: "photo"
        visible: root.hasPhoto
        width: root.size
        height: root.size
        source: root.photo
        variant: Picture.Round
    }

    Rectangle {
        objectName: "onlineDot"
        visible: root.online
        width: root.size * 0.28
        height: width
        x: root.size - width
        y: root.size - width
        radius: width / 2
        color: "#3AA55D"
        border.width: 2
        border.color: ThemeColors.navBackground
    }
}
