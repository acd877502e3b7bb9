pragma Singleton
import QtQml

// What the main window's own elements answer assistive technology: the fixed labels and the
// rules of the labels that follow the window's state.
QtObject {
    readonly property var tabLabels: ["Чаты", "Контакты", "Звонки", "Настройки"]
    readonly property string searchMessages: "Поиск по сообщениям"
    readonly property string chatInfo: "О чате"
    readonly property string chatActions: "Действия с чатом"
    readonly property string messageList: "Сообщения"
    // The message list's two scroll bars: a reader is told of no orientation, so the names say it.
    readonly property string messageListScroll: "Прокрутка сообщений"
    readonly property string messageListSideScroll: "Прокрутка сообщений по горизонтали"
    readonly property string attach: "Прикрепить фото или файл"
    readonly property string composer: "Текст сообщения"

    // Built at the moment of asking; an empty name keeps the prefix with its blank.
    function ownProfile(ownName) {
        return "Мой профиль: " + (ownName === undefined || ownName === null ? "" : ownName)
    }
    function chatTitleBlock(chatTitle) {
        return "Профиль: " + (chatTitle === undefined || chatTitle === null ? "" : chatTitle)
    }
    function emojiButton(panelOpen) {
        return panelOpen ? "Скрыть эмодзи и стикеры" : "Эмодзи и стикеры"
    }
    // `composerEmpty` is the window's composer_empty: no text and not editing.
    function sendButton(composerEmpty, editing) {
        return composerEmpty ? "Записать голосовое" : editing ? "Сохранить" : "Отправить"
    }
}
