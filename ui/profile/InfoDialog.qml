import QtQuick
import QtQuick.Layouts
import Zazi.Foundation
import Zazi.MainWindow

// A version of the program, in two modes: the update offer ("update": the offered version
// beside the running one, a check box that silences the offer, "Позже" and "Обновить") and
// the news of the version just installed (any other mode: "Понятно" alone). It closes only
// through its buttons and Escape (as "Позже" or "Понятно"): the dimmed area does nothing.
Item {
    id: dialog
    objectName: "info_dialog"
    // A modal dialog to assistive technology, named by what it asks or shows: the focus it
    // takes is told as its own.
    readonly property bool ownAccessibleInterface: AccessibleItems.installed
    readonly property bool accessibleModal: true
    Accessible.role: Accessible.Dialog
    Accessible.name: dialog.offer ? "Доступна новая версия" : "Что нового"

    // The update values the dialog shows (updater) and the callbacks it raises (both).
    required property AccountPart account
    required property UpdaterPart updater

    readonly property bool offer: updater.info_dialog_mode === "update"
    readonly property real cardWidth: Math.min(width - 32, 440)

    // While it is open it holds the keyboard: Tab cycles over its controls, Escape closes it as "Позже" (or "Понятно") does,
    // and the focus goes back where it was when it closes.
    // The first button ("Позже", or "Понятно") takes the focus; the check box before it is
    // reached by Shift+Tab.
    FocusTrap {
        initial: (dialog.offer ? later_button.item : ok_button.item) as Item
    }
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            dialog.account.on_info_dialog_closed(dialog.offer && dialog.updater.info_dont_show_again)
        }
    }

    Rectangle {
        objectName: "info_backdrop"
        x: 0
        y: 0
        width: dialog.width
        height: dialog.height
        color: ThemeColors.overlay

        // Takes every click so that nothing under the dialog reacts; closes nothing.
        MouseArea {
            objectName: "info_backdrop_touch"
            anchors.fill: parent
            // The pointer over the dimmed window lights nothing under it.
            hoverEnabled: true
        }
    }

    Rectangle {
        id: card
        objectName: "info_card"
        width: dialog.cardWidth
        height: Math.min(column.implicitHeight + 48, dialog.height - 32)
        x: (dialog.width - width) / 2
        y: Math.max(16, (dialog.height - height) / 2)
        radius: 20
        color: ThemeColors.surface

        MouseArea {
            objectName: "info_card_touch"
            anchors.fill: parent
        }

        ColumnLayout {
            id: column
            x: 24
            y: 24
            width: card.width - 48
            height: card.height - 48
            spacing: 14

            RowLayout {
                objectName: "info_header"
                Layout.fillWidth: true
                Layout.minimumHeight: 48
                spacing: 12

                Rectangle {
                    objectName: "info_badge"
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 48
                    Layout.alignment: Qt.AlignTop
                    radius: 14
                    color: ThemeColors.controlBackground

                    IconGlyph {
                        objectName: "info_badge_glyph"
                        size: 24
                        x: (48 - width) / 2
                        height: Math.max(implicitHeight, 24)
                        y: (48 - height) / 2
                        glyph: dialog.offer ? "\ue929" : "\ue951"
                        color: ThemeColors.accent
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    spacing: 0

                    Text {
                        objectName: "info_title"
                        Layout.fillWidth: true
                        text: dialog.offer ? "Доступна новая версия" : "Что нового"
                        textFormat: Text.PlainText
                        font.family: Fonts.display
                        font.pixelSize: 17
                        font.weight: Font.Bold
                        color: ThemeColors.text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Text {
                        objectName: "info_header_line"
                        Layout.fillWidth: true
                        // The news speaks of the version that runs, whatever a later check offers.
                        text: dialog.offer ? "Zazadero Zazi " + dialog.updater.update_version + " · у вас "
                                             + dialog.updater.app_version
                                           : "Zazadero Zazi " + dialog.updater.app_version
                        textFormat: Text.PlainText
                        font.family: Fonts.text
                        font.pixelSize: 12
                        color: ThemeColors.textMuted
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }

            // The notes, scrolled inside a box that stays 50 px high.
            Rectangle {
                objectName: "info_notes_box"
                Layout.fillWidth: true
                Layout.minimumHeight: 50
                Layout.preferredHeight: 50
                Layout.maximumHeight: 260
                radius: 14
                color: ThemeColors.controlBackground

                Flickable {
                    id: notesView
                    objectName: "info_notes_view"
                    anchors.fill: parent
                    contentWidth: width
                    contentHeight: notes.implicitHeight + 28
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds

                    Text {
                        id: notes
                        objectName: "info_notes"
                        x: 14
                        y: 14
                        width: notesView.width - 28
                        text: dialog.updater.update_notes !== "" ? dialog.updater.update_notes
                                                             : "Исправления и улучшения."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.family: Fonts.text
                        font.pixelSize: Fonts.textPixelSize
                        color: ThemeColors.text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                ScrollBar {
                    objectName: "info_notes_scroll_bar"
                    flickable: notesView
                    accessibleName: "Прокрутка списка изменений"
                }
            }

            Loader {
                Layout.fillWidth: true
                active: dialog.offer
                visible: active
                sourceComponent: DontShowAgainCheck {
                    updater: dialog.updater // qmllint disable unqualified
                }
            }

            RowLayout {
                objectName: "info_footer"
                Layout.fillWidth: true
                Layout.preferredHeight: 38
                Layout.maximumHeight: 38
                spacing: 8

                Item {
                    Layout.fillWidth: true
                }
                Loader {
                    id: later_button
                    active: dialog.offer
                    visible: active
                    Layout.minimumWidth: implicitWidth
                    Layout.preferredHeight: 38
                    sourceComponent: TextButton {
                        objectName: "info_later_button"
                        text: "Позже"
                        primary: false
                        onClicked: dialog.account.on_info_dialog_closed(dialog.updater.info_dont_show_again) // qmllint disable unqualified
                    }
                }
                Loader {
                    active: dialog.offer
                    visible: active
                    Layout.minimumWidth: implicitWidth
                    Layout.preferredHeight: 38
                    sourceComponent: TextButton {
                        objectName: "info_update_button"
                        text: dialog.updater.update_busy ? "Загрузка…" : "Обновить" // qmllint disable unqualified
                        enabled: !dialog.updater.update_busy // qmllint disable unqualified
                        onClicked: dialog.updater.on_update_now() // qmllint disable unqualified
                    }
                }
                Loader {
                    id: ok_button
                    active: !dialog.offer
                    visible: active
                    Layout.minimumWidth: implicitWidth
                    Layout.preferredHeight: 38
                    sourceComponent: TextButton {
                        objectName: "info_ok_button"
                        text: "Понятно"
                        onClicked: dialog.account.on_info_dialog_closed(false) // qmllint disable unqualified
                    }
                }
            }
        }
    }
}
