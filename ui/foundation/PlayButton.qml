import QtQuick
import Zazi.Foundation

// The round play/pause button of voice and video messages; shows "…" while busy.
Rectangle {
    id: root

    property bool playing: false
    property bool busy: false
    property real size: 42
    property color colour: ThemeColors.accent
    // The play and stop glyphs are white in every theme, on the accent fill as on a video.
    property color glyphColor: "#FFFFFF"
    // Answers assistive technology through the foundation's own interface, which reports
    // the disabled state and refuses actions while disabled (see accessibility.h).
    readonly property bool ownAccessibleInterface: AccessibleItems.installed

    signal clicked()

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
    radius: size / 2
    color: colour

    Text {
        objectName: "busyMark"
        visible: root.busy
        x: (root.size - width) / 2
        y: (root.size - height) / 2
        text: "\u2026"
        textFormat: Text.PlainText
        font.family: Fonts.text
        font.pixelSize: Math.max(1, Math.round(root.size * 0.4))
        color: ThemeColors.onAccent
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    IconGlyph {
        objectName: "playGlyph"
        visible: !root.busy
        size: root.size * 0.45
        height: Math.max(implicitHeight, size)
        x: (root.size - width) / 2
        y: (root.size - height) / 2
        roundedSet: true
        glyph: root.playing ? "\uf4c3" : "\uf4f4"
        color: root.glyphColor
    }

    MouseArea {
        objectName: "touch"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }

    Accessible.role: Accessible.Button
    Accessible.name: playing ? "Остановить" : "Воспроизвести"
    Accessible.onPressAction: root.clicked()
}
