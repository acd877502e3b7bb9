import QtQuick
import QtQuick.Layouts
import Zazi.Foundation
import Zazi.MainWindow

// The settings tab: the own profile card, then headed cards of appearance, text size,
// notifications, updates, privacy, security, sessions and sign-out, and the version footer,
// in one scrolling column. Every value is a window property and every action a window
// callback; the page writes no property itself (a switch shows what the program confirmed).
// The window builds it anew on each visit to the tab, so it starts at the top.
Item {
    id: page
    objectName: "settings_page"

    // The values the page shows and the callbacks it raises.
    required property AccountPart account
    required property UpdaterPart updater

    // The cards' width.
    readonly property real cardWidth: scroller.width - 24
    readonly property int sessionCount: account.session_rows ? account.session_rows.count : 0
    // The session rows in view at once: eight, fewer in a low window so that the list never
    // fills the page's view (the wheel over it scrolls the list, not the page), never below three.
    readonly property int sessionRowsShown: Math.max(3, Math.min(8, Math.floor((scroller.height - 160) / 58)))
    readonly property int privacyCount: account.privacy_rows ? account.privacy_rows.count : 0
    readonly property bool updateOffered: updater.update_banner_visible
    readonly property var textSizes: [
        { size: 13, name: "Мелкий" },
        { size: 14, name: "Обычный" },
        { size: 17, name: "Крупный" },
        { size: 20, name: "Огромный" }
    ]
    // The tile that is the sizes' Tab stop: the stored size's, else the nearest to it.
    readonly property int textSizeStop: {
        let best = textSizes[0].size
        for (const tile of textSizes)
            if (Math.abs(tile.size - account.message_font_size) < Math.abs(best - account.message_font_size))
                best = tile.size
        return best
    }

    implicitWidth: 340

    // The keyboard: the arrows move over the themes and over the text sizes; whatever takes
    // the focus is scrolled into view.
    Keys.onPressed: (event) => {
        const delta = event.key === Qt.Key_Up || event.key === Qt.Key_Left ? -1
                    : event.key === Qt.Key_Down || event.key === Qt.Key_Right ? 1 : 0
        if (delta === 0)
            return
        const at = page.Window.activeFocusItem
        for (const group of [themes, sizesCard])
            if (KeyboardNav.holds(group, at))
                event.accepted = KeyboardNav.step(group, at, delta)
    }
    Connections {
        target: page.Window.window
        function onActiveFocusItemChanged() {
            const at = page.Window.activeFocusItem
            if (KeyboardNav.holds(column, at))
                KeyboardNav.reveal(scroller, at, 12)
            if (page.endedSessionRow >= 0)
                focus_after_ended_session_later.restart()
        }
    }
    Timer {
        id: focus_after_ended_session_later
        interval: 0
        onTriggered: page.focusAfterEndedSession()
    }

    // The row whose end button had the focus when its session was ended, -1 otherwise. The
    // row goes once the list is reloaded, and the focus with it: it moves on to the end button
    // now nearest that place, else to the end-others row, else to sign-out.
    property int endedSessionRow: -1
    function focusAfterEndedSession() {
        const at = page.Window.activeFocusItem
        const lost = at === null || at === page.Window.contentItem || at === sessionList || !at.visible
        if (!lost) {
            if (!KeyboardNav.holds(sessionList, at))
                page.endedSessionRow = -1
            return
        }
        const from = Math.min(page.endedSessionRow, sessionList.count - 1)
        page.endedSessionRow = -1
        for (let i = from; i >= 0; --i) {
            sessionList.positionViewAtIndex(i, ListView.Contain)
            const row = sessionList.itemAtIndex(i) as SessionRow
            if (row && row.focusEndButton())
                return
        }
        const others = endOthersSlot.item as Item
        if (others && others.visible)
            others.forceActiveFocus()
        else
            signOutRow.forceActiveFocus()
    }
    Layout.minimumWidth: 50
    Layout.minimumHeight: 50

    Flickable {
        id: scroller
        objectName: "settings_scroll"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick

        ColumnLayout {
            id: column
            objectName: "settings_column"
            x: 12
            y: 12
            width: page.cardWidth
            spacing: 12

            // ---- 1. Own profile ------------------------------------------------------
            SettingsCard {
                objectName: "settings_profile_card"
                Layout.fillWidth: true
                Layout.preferredHeight: 76

                Item {
                    id: profileButton
                    objectName: "settings_profile_button"
                    x: 0
                    y: 6
                    width: parent.width
                    height: 64
                    readonly property bool ownAccessibleInterface: AccessibleItems.installed

                    Avatar {
                        objectName: "settings_profile_avatar"
                        x: 14
                        y: 10
                        size: 44
                        initials: "Я"
                        hasPhoto: page.account.own_avatar_shown
                        photo: page.account.own_avatar_image
                    }
                    Column {
                        x: 14 + 44 + 12
                        width: Math.max(0, profileButton.width - x)
                        y: (64 - height) / 2
                        Text {
                            objectName: "settings_profile_name"
                            width: parent.width
                            text: page.account.own_name
                            textFormat: Text.PlainText
                            wrapMode: Text.NoWrap
                            font.family: Fonts.text
                            font.pixelSize: 15
                            font.weight: Font.Bold
                            color: ThemeColors.text
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        Text {
                            objectName: "settings_profile_caption"
                            width: parent.width
                            text: "Профиль"
                            textFormat: Text.PlainText
                            font.family: Fonts.text
                            font.pixelSize: 12
                            color: ThemeColors.textMuted
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                    MouseArea {
                        objectName: "settings_profile_touch"
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: page.account.on_open_own_profile()
                    }
                    activeFocusOnTab: true
                    Keys.onPressed: (event) => {
                        if (!event.isAutoRepeat && (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                                                    || event.key === Qt.Key_Enter)) {
                            event.accepted = true
                            page.account.on_open_own_profile()
                        }
                    }
                    FocusRing {}
                    Accessible.role: Accessible.Button
                    Accessible.name: "Мой профиль"
                    Accessible.onPressAction: page.account.on_open_own_profile()
                }
            }

            // ---- 2–3. Themes ---------------------------------------------------------
            SettingsHeading {
                objectName: "heading_appearance"
                Layout.fillWidth: true
                text: "Оформление"
            }
            SettingsCard {
                objectName: "settings_themes_card"
                Layout.fillWidth: true
                Layout.preferredHeight: themes.height + 24

                Column {
                    id: themes
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 8
                    Repeater {
                        model: page.account.theme_rows
                        delegate: ThemeOption {
                            required property var model
                            objectName: "theme_option_" + model.id
                            width: themes.width // qmllint disable unqualified
                            themeId: model.id
                            name: model.title
                            baseColour: model.preview_background
                            accentColour: model.preview_accent
                            secondaryColour: model.preview_bubble_outgoing
                            selected: model.id === page.account.theme_id
                            onChosen: (id) => page.account.on_theme_selected(id)
                        }
                    }
                }
            }

            // ---- 4–5. Message text size ----------------------------------------------
            SettingsHeading {
                objectName: "heading_text_size"
                Layout.fillWidth: true
                text: "Размер текста сообщений"
            }
            SettingsCard {
                id: sizesCard
                objectName: "settings_sizes_card"
                Layout.fillWidth: true
                Layout.preferredHeight: 76

                Repeater {
                    model: page.textSizes
                    delegate: TextSizeOption {
                        required property var modelData
                        required property int index
                        readonly property real tileWidth: (page.cardWidth - 20 - 18) / 4 // qmllint disable unqualified
                        objectName: "size_option_" + modelData.size
                        x: 10 + index * (tileWidth + 6)
                        y: 10
                        width: tileWidth
                        size: modelData.size
                        name: modelData.name
                        selected: Math.abs(modelData.size - page.account.message_font_size) < 0.000001
                        tabStop: modelData.size === page.textSizeStop
                        onChosen: (size) => page.account.on_font_size_changed(size)
                    }
                }
            }

            // ---- 6–7. Notifications and background work -------------------------------
            SettingsHeading {
                objectName: "heading_notifications"
                Layout.fillWidth: true
                text: "Уведомления и работа в фоне"
            }
            SettingsCard {
                objectName: "settings_notifications_card"
                Layout.fillWidth: true
                // Three rows of 58 px while their captions fit; a row that grows pushes the
                // rows under it down and the card with them.
                Layout.preferredHeight: notifications.height

                Column {
                    id: notifications
                    width: parent.width

                    SettingsToggleRow {
                        objectName: "toggle_notify"
                        width: parent.width
                        title: "Уведомления"
                        caption: "Всплывающие сообщения у значка в трее"
                        icon: "\ue93f"
                        checked: page.account.notify_on
                        onToggled: (wanted) => page.account.on_notify_toggled(wanted)
                    }
                    SettingsToggleRow {
                        objectName: "toggle_sound"
                        width: parent.width
                        title: "Звук"
                        caption: "Сигнал при новом сообщении"
                        // The code is the channel's megaphone in the icon set: the sound row
                        // draws a speaker of its own.
                        icon: "\ue961"
                        iconName: "sound"
                        checked: page.account.sound_on
                        onToggled: (wanted) => page.account.on_sound_toggled(wanted)
                    }
                    SettingsToggleRow {
                        objectName: "toggle_autostart"
                        width: parent.width
                        title: "Запуск с Windows"
                        caption: "Сразу в трей, сообщения приходят в фоне"
                        icon: "\uf301"
                        hugeicons_font: true
                        checked: page.account.autostart_on
                        onToggled: (wanted) => page.account.on_autostart_toggled(wanted)
                    }
                }
            }

            // ---- 8–9. Updates ----------------------------------------------------------
            SettingsHeading {
                objectName: "heading_updates"
                Layout.fillWidth: true
                text: "Обновления"
            }
            SettingsCard {
                id: updatesCard
                objectName: "settings_updates_card"
                Layout.fillWidth: true
                // The switch row (58 px while its caption fits) and the 48 px button row; a
                // second 46 px row while the two buttons stand one under the other.
                Layout.preferredHeight: autoUpdateRow.height + 48 + (stacked ? 38 + 8 : 0)

                // The two buttons share the row as a box layout with equal stretch would:
                // equal halves, but neither narrower than its label needs. When the two labels
                // together do not fit the card, the offer goes under the check button and each
                // takes the whole row, so both labels stay whole.
                readonly property real rowWidth: width - 20
                readonly property real checkMinimum: checkButton.implicitWidth
                readonly property real nowMinimum: nowSlot.status === Loader.Ready ? nowSlot.implicitWidth : 0
                readonly property real shared: rowWidth - 8
                readonly property real half: shared / 2
                readonly property bool stacked: nowSlot.item !== null && checkMinimum + nowMinimum > shared
                readonly property real checkWidth: !nowSlot.item || stacked ? rowWidth
                    : checkMinimum > half ? checkMinimum
                    : nowMinimum > half ? shared - nowMinimum
                    : half

                SettingsToggleRow {
                    id: autoUpdateRow
                    objectName: "toggle_auto_update"
                    y: 0
                    width: parent.width
                    title: "Обновлять автоматически"
                    caption: "Версия " + page.updater.app_version
                             + (page.updater.update_status !== "" ? " · " + page.updater.update_status : "")
                    icon: "\ue929"
                    checked: page.updater.auto_update_on
                    onToggled: (wanted) => page.updater.on_auto_update_toggled(wanted)
                }
                TextButton {
                    id: checkButton
                    objectName: "check_updates_button"
                    x: 10
                    y: autoUpdateRow.height
                    width: updatesCard.checkWidth
                    primary: false
                    text: page.updater.update_busy ? "Проверка…" : "Проверить обновления"
                    enabled: !page.updater.update_busy
                    onClicked: page.updater.on_check_for_updates()
                }
                Loader {
                    id: nowSlot
                    objectName: "update_now_slot"
                    active: page.updateOffered
                    visible: active
                    x: updatesCard.stacked ? 10 : 10 + updatesCard.checkWidth + 8
                    y: updatesCard.stacked ? autoUpdateRow.height + 38 + 8 : autoUpdateRow.height
                    width: updatesCard.stacked ? updatesCard.rowWidth : updatesCard.shared - updatesCard.checkWidth
                    sourceComponent: UpdateNowButton {
                        objectName: "update_now_button"
                        version: page.updater.update_version // qmllint disable unqualified
                        busy: page.updater.update_busy // qmllint disable unqualified
                        onClicked: page.updater.on_update_now() // qmllint disable unqualified
                    }
                }
            }

            // ---- 10–11. Privacy --------------------------------------------------------
            SettingsHeading {
                objectName: "heading_privacy"
                Layout.fillWidth: true
                text: "Конфиденциальность"
            }
            SettingsCard {
                objectName: "settings_privacy_card"
                Layout.fillWidth: true
                Layout.preferredHeight: privacy.height + 8

                Column {
                    id: privacy
                    y: 4
                    width: parent.width
                    Loader {
                        objectName: "privacy_loading_slot"
                        active: page.privacyCount === 0
                        visible: active
                        width: parent.width
                        sourceComponent: ListLoadingText {
                            objectName: "privacy_loading"
                            width: privacy.width // qmllint disable unqualified
                        }
                    }
                    Repeater {
                        model: page.account.privacy_rows
                        delegate: PrivacyOptionRow {
                            required property var model
                            objectName: "privacy_row_" + model.id
                            width: privacy.width // qmllint disable unqualified
                            key: model.id
                            title: model.title
                            value: model.subtitle
                            onActivated: (key) => page.account.on_open_privacy_settings(key)
                        }
                    }
                    SettingsToggleRow {
                        objectName: "toggle_read_receipts"
                        width: privacy.width
                        title: "Отчёты о прочтении"
                        caption: "Если выключить, вы тоже не увидите, прочитаны ли ваши сообщения"
                        icon: "\uf269"
                        hugeicons_font: true
                        checked: page.account.read_receipts_on
                        onToggled: (wanted) => page.account.on_read_receipts_toggled(wanted)
                    }
                    MenuRow {
                        objectName: "blocked_users_row"
                        width: privacy.width
                        glyph: "\ue939"
                        text: "Заблокированные пользователи"
                        onClicked: page.account.on_open_blocked_users()
                    }
                }
            }

            // ---- 12–13. Security -------------------------------------------------------
            SettingsHeading {
                objectName: "heading_security"
                Layout.fillWidth: true
                text: "Безопасность"
            }
            SettingsCard {
                objectName: "settings_security_card"
                Layout.fillWidth: true
                Layout.preferredHeight: twoFactorRow.height

                SettingsToggleRow {
                    id: twoFactorRow
                    objectName: "toggle_two_factor"
                    width: parent.width
                    title: "Двухэтапная проверка"
                    caption: page.account.two_factor_caption !== "" ? page.account.two_factor_caption
                                                                : "Код на почту при входе с нового устройства"
                    icon: "\ue94e"
                    checked: page.account.two_factor_switch_on
                    onToggled: (wanted) => page.account.on_request_2fa_change(wanted)
                }
            }

            // ---- 14–15. Active sessions ------------------------------------------------
            SettingsHeading {
                objectName: "heading_sessions"
                Layout.fillWidth: true
                text: "Активные сеансы"
            }
            SettingsCard {
                objectName: "settings_sessions_card"
                Layout.fillWidth: true
                Layout.preferredHeight: sessions.height + 16

                Column {
                    id: sessions
                    x: 8
                    y: 8
                    width: parent.width - 16
                    spacing: 2
                    Loader {
                        objectName: "session_loading_slot"
                        active: page.sessionCount === 0
                        visible: active
                        width: parent.width
                        sourceComponent: ListLoadingText {
                            objectName: "session_loading"
                            width: sessions.width // qmllint disable unqualified
                        }
                    }
                    // The rows, 56 px each and 2 px apart. The service may list thousands of
                    // sessions: the list is at most a few rows high and scrolls by itself past
                    // them, with its own scroll bar, and makes only the rows in its view; the
                    // end-others row and the rest of the page stay a short scroll away.
                    Item {
                        objectName: "session_list_frame"
                        visible: page.sessionCount > 0
                        width: parent.width
                        height: sessionList.height

                        ListView {
                            id: sessionList
                            objectName: "session_list"
                            width: parent.width
                            height: page.sessionCount > 0
                                    ? Math.min(page.sessionCount, page.sessionRowsShown) * (56 + spacing) - spacing
                                    : 0
                            clip: true
                            // With every row in view there is nothing to scroll: the wheel goes
                            // on to the page.
                            interactive: page.sessionCount > page.sessionRowsShown
                            boundsBehavior: Flickable.StopAtBounds
                            spacing: sessions.spacing
                            model: page.account.session_rows
                            delegate: SessionRow {
                                required property var model
                                required property int index
                                objectName: "session_row_" + index
                                width: sessionList.width // qmllint disable unqualified
                                sessionId: model.id
                                title: model.title
                                subtitle: model.subtitle
                                current: model.flag
                                onEndRequested: (id) => {
                                    page.endedSessionRow = endFocused ? index : -1
                                    page.account.on_revoke_session(id)
                                }
                            }
                        }
                        // In the card's right padding, clear of the rows' end buttons.
                        ScrollBar {
                            objectName: "session_scroll_bar"
                            flickable: sessionList
                            accessibleName: "Прокрутка сеансов"
                            x: sessionList.width + 6 - width
                        }
                    }
                    Loader {
                        id: endOthersSlot
                        objectName: "end_other_sessions_slot"
                        active: page.sessionCount > 1
                        visible: active
                        width: parent.width
                        sourceComponent: MenuRow {
                            objectName: "end_other_sessions_button"
                            width: sessions.width // qmllint disable unqualified
                            glyph: "\ue93b"
                            text: "Завершить все другие сеансы"
                            destructive: true
                            onClicked: page.account.on_revoke_other_sessions() // qmllint disable unqualified
                        }
                    }
                }
            }

            // ---- 16. Sign-out ----------------------------------------------------------
            SettingsCard {
                objectName: "settings_sign_out_card"
                Layout.fillWidth: true
                Layout.preferredHeight: 52

                MenuRow {
                    id: signOutRow
                    objectName: "sign_out_row"
                    x: 8
                    y: 8
                    width: parent.width - 16
                    glyph: "\ue93b"
                    text: "Выйти из аккаунта"
                    destructive: true
                    onClicked: page.account.on_logout()
                }
            }

            // ---- 17. Footer ------------------------------------------------------------
            Text {
                objectName: "settings_footer"
                Layout.fillWidth: true
                text: "Zazadero Zazi " + page.updater.app_version + "\n"
                      + "Windows 7 SP1 · 8 · 8.1 · 10 · 11 (32 и 64 бита)\n"
                      + "Шрифты Manrope, Unbounded (OFL), значки Phosphor (MIT). Сделано на Qt."
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.family: Fonts.text
                font.pixelSize: 11
                color: ThemeColors.textMuted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    ScrollBar {
        objectName: "settings_scroll_bar"
        flickable: scroller
        accessibleName: "Прокрутка настроек"
    }
}
