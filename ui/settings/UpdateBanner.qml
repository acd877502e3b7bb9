import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// The offer of a newer version under the side lists: an accent card with a download glyph,
// "Обновите программу" over the offer (or the running check or download) and a white
// "Обновить" face. The whole card is one button; it asks for the update even while busy, and
// the program then does nothing more than close the info dialog. By keys the card is a stop of
// its own, and Enter or Space asks as a click does.
Item {
    id: banner
    objectName: "update_banner"

    // The updater part: the update values the banner shows and the callback it raises.
    required property UpdaterPart updater

    // Paddings (14 + 8), gaps (2 × 10), the icon (23) and the face (96) around the texts.
    readonly property real fixedWidth: 161
    readonly property real cardWidth: Math.max(320, fixedWidth + title.implicitWidth)

    implicitHeight: 56
    implicitWidth: cardWidth + 20
    height: 56

    Rectangle {
        id: card
        objectName: "update_banner_card"
        x: 10
        y: 0
        width: banner.cardWidth
        height: 56
        radius: 16
        color: ThemeColors.accent

        readonly property bool ownAccessibleInterface: AccessibleItems.installed

        activeFocusOnTab: true
        Keys.onPressed: (event) => {
            if (!event.isAutoRepeat && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                                        || event.key === Qt.Key_Space)) {
                event.accepted = true
                banner.updater.on_update_now()
            }
        }
        FocusRing {}

        IconGlyph {
            objectName: "update_banner_icon"
            x: 14
            y: 0
            height: 56
            size: 20
            glyph: "\ue929"
            color: ThemeColors.onAccent
        }
        Column {
            objectName: "update_banner_texts"
            x: 14 + 23 + 10
            width: Math.max(0, card.width - x - 10 - 96 - 8)
            y: (56 - height) / 2

            Text {
                id: title
                objectName: "update_banner_title"
                width: parent.width
                text: "Обновите программу"
                textFormat: Text.PlainText
                wrapMode: Text.NoWrap
                font.family: Fonts.text
                font.pixelSize: 14
                font.weight: Font.Bold
                color: ThemeColors.onAccent
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "update_banner_subtitle"
                width: parent.width
                text: banner.updater.update_busy ? banner.updater.update_status
                                             : "Доступна версия " + banner.updater.update_version
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Fonts.text
                font.pixelSize: 12
                color: ThemeColors.onAccent
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Rectangle {
            objectName: "update_banner_face"
            x: card.width - 8 - 96
            y: 10
            width: 96
            height: 36
            radius: 18
            color: ThemeColors.onAccent

            // The foundation carries Manrope Regular and Bold only: the face's label is Bold.
            Text {
                objectName: "update_banner_face_label"
                x: (96 - width) / 2
                y: (36 - height) / 2
                text: banner.updater.update_busy ? "…" : "Обновить"
                textFormat: Text.PlainText
                font.family: Fonts.text
                font.pixelSize: 14
                font.weight: Font.Bold
                color: ThemeColors.accent
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        MouseArea {
            objectName: "update_banner_touch"
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: banner.updater.on_update_now()
        }

        Accessible.role: Accessible.Button
        Accessible.name: "Доступна новая версия " + banner.updater.update_version + ". Обновить"
        Accessible.onPressAction: banner.updater.on_update_now()
    }
}
