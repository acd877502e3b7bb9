import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// The update offer's check box: ticked, the offered version is not offered again once the
// dialog is closed with "Позже". The whole row, box and text, takes the click and asks the
// updater to flip its flag; the updater resets it for each newly offered version, and the
// dialog hands it over on "Позже".
Item {
    id: check
    objectName: "dont_show_again_check"

    required property UpdaterPart updater

    readonly property bool checked: updater.info_dont_show_again
    readonly property real textX: 22 + 10

    implicitHeight: Math.max(22, label.implicitHeight)
    implicitWidth: textX + label.implicitWidth

    function toggle() {
        check.updater.on_info_dont_show_again_toggled(!check.updater.info_dont_show_again)
    }

    // A keyboard stop of its own: Space flips it, as on any check box.
    activeFocusOnTab: true
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Space && !event.isAutoRepeat) {
            event.accepted = true
            check.toggle()
        }
    }

    Rectangle {
        id: box
        objectName: "dont_show_again_box"
        x: 0
        y: (check.height - 22) / 2
        width: 22
        height: 22
        radius: 6
        border.width: 2
        border.color: ThemeColors.accent
        color: check.checked ? ThemeColors.accent : "transparent"

        Loader {
            active: check.checked
            visible: active
            x: 2.95
            y: (22 - height) / 2
            sourceComponent: IconGlyph {
                objectName: "dont_show_again_mark"
                glyph: "\uf26e"
                roundedSet: true
                size: 14
                height: Math.max(implicitHeight, 14)
                color: ThemeColors.onAccent
            }
        }
    }
    Text {
        id: label
        objectName: "dont_show_again_text"
        x: check.textX
        y: (check.height - height) / 2
        width: Math.min(implicitWidth, Math.max(0, check.width - check.textX))
        text: "Больше не показывать это окно для версии " + check.updater.update_version
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        verticalAlignment: Text.AlignVCenter
        font.family: Fonts.text
        font.pixelSize: Fonts.textPixelSize
        color: ThemeColors.textSecondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    FocusRing {
        width: Math.min(check.width, check.textX + label.width) + 2 * gap
        cornerRadius: 6
    }
    MouseArea {
        objectName: "dont_show_again_touch"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: check.toggle()
    }

    Accessible.role: Accessible.CheckBox
    Accessible.name: "Больше не показывать"
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: toggle()
    Accessible.onToggleAction: toggle()
}
