// The dialogs of the running program against the service double, driven as a person would:
// a new group through the picker (name, a two-letter search that makes the confirm button
// wait, two members marked, "Создать группу"); the group's edit form refusing an empty name and
// then saving; the delete-chat question cancelled, then confirmed; a message forwarded through
// the picker; scheduled messages sent at once and deleted from their question; a blocked
// person unblocked from the settings' list; the own profile saved after the form's own refusal
// and a refusal of the service.

#include <algorithm>

#include "support/running_program.h"

namespace {

using zz::test::RunningProgram;
using zz::test::ServiceDouble;

constexpr const char* kTestGroup = "6650b00000000000000000a1";
constexpr const char* kAnnaChat = "6650b0000000000000000001";
constexpr const char* kProjectGroup = "6650b0000000000000000002";

struct DialogProgram : RunningProgram {
  QString label(const char* name) const {
    QQuickItem* item = find(name);
    return item ? item->property("text").toString() : QStringLiteral("<none>");
  }
  // The picker row showing this title, or nullptr.
  QQuickItem* picker_row(const QString& title) const { return find_with("picker_row", "title", title); }
  // Clicks into a text field and types over what it holds, one key at a time.
  void retype(const char* name, const QString& text) {
    QQuickItem* field = find(name);
    ASSERT_NE(field, nullptr) << name;
    click(field);
    QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window(), Qt::Key_Backspace);
    type(text);
  }
  void type(const QString& text) {
    for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, window(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }
  // The body of the last request to that line, as JSON.
  nlohmann::json body_of(const std::string& line) const {
    nlohmann::json found;
    for (const auto& r : service->requests())
      if (r.value("method", "") + " " + r.value("path", "") == line)
        found = nlohmann::json::parse(r.value("body", "null"), nullptr, false);
    return found;
  }
  std::string user_id_of(const char* email) const {
    const auto r = service->control("/__control/issue-tokens", {{"email", email}});
    return r.body["user"].value("_id", "");
  }
  void open_chat(const char* chat_id) {
    ASSERT_TRUE(wait([&] { return chat_row(chat_id) != nullptr; })) << chat_id;
    click(chat_row(chat_id));
    ASSERT_TRUE(wait([&] { return text("open_chat_id") == QLatin1String(chat_id); })) << chat_id;
  }
  void open_header_menu_entry(const char* entry) {
    click(find("chat_actions_button"));
    ASSERT_TRUE(wait([&] { return find(entry) != nullptr; })) << entry;
    click(find(entry));
  }
  // The message row whose text reads `text`, or nullptr.
  QQuickItem* message_row(const QString& message_text) const {
    for (QQuickItem* row : all(QStringLiteral("message_list_row")))
      if (zz::test::row_field(row->property("row"), "text").toString() == message_text) return row;
    return nullptr;
  }
  QString row_text(QQuickItem* row, const char* field) const {
    return zz::test::row_field(row->property("row"), field).toString();
  }
  // Titles of the picker's rows as they stand, in list order.
  std::vector<QString> picker_titles() const {
    std::vector<QString> out;
    for (QQuickItem* row : all(QStringLiteral("picker_row"))) out.push_back(row->property("title").toString());
    return out;
  }
  // Scrolls the settings page so the item is in view, then clicks it as a user does.
  void click_on_settings_page(QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    scroll_settings_to(item);
    click(item);
  }
  void open_settings() {
    click(find("tab_button_3"));
    ASSERT_TRUE(wait([&] { return find("settings_page") != nullptr; }));
  }
  // A request to the double as the signed-in account.
  ServiceDouble::Reply as_user(const std::string& method, const std::string& path, const nlohmann::json& body = nullptr) const {
    return service->request(method, path, body, token);
  }
  // A text field of the signed-in account's profile as the service keeps it.
  std::string profile_field(const char* key) const {
    const nlohmann::json body = as_user("GET", "/api/users/profile/" + user_id).body;
    return body.is_object() ? body.value("user", nlohmann::json::object()).value(key, "") : std::string();
  }
};

TEST(DialogsEndToEnd, NewGroupThroughThePicker) {
  DialogProgram p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return p.find("new_chat_button") != nullptr && p.chat_row(kTestGroup) != nullptr; }));
  p.click(p.find("new_chat_button"));
  ASSERT_TRUE(p.wait([&] { return p.find("new_chat_menu_group") != nullptr; }));
  p.click(p.find("new_chat_menu_group"));
  ASSERT_TRUE(p.wait([&] { return p.find("picker_card") != nullptr && p.find("picker_name_input") != nullptr; }));
  EXPECT_EQ(p.label("picker_title"), QStringLiteral("Новая группа"));
  EXPECT_EQ(p.label("picker_confirm"), QStringLiteral("Создать группу"));
  EXPECT_EQ(p.label("picker_search_placeholder"), QStringLiteral("Поиск"));
  // The contacts are offered from the start.
  ASSERT_TRUE(p.wait([&] { return p.picker_row(QStringLiteral("gleb")) != nullptr; }));

  // Nothing named yet: the footer says what is missing and nothing reaches the service.
  p.clear_requests();
  p.click(p.find("picker_confirm"));
  ASSERT_TRUE(p.wait([&] { return p.label("picker_hint") == QStringLiteral("Введите название"); }));
  EXPECT_TRUE(p.flag("picker_open"));

  p.retype("picker_name_input", QStringLiteral("Команда проекта"));
  EXPECT_EQ(p.text("picker_name"), QStringLiteral("Команда проекта"));

  // One letter filters the rows here; the second asks the service too, and the confirm
  // button waits until it answers. The service finds people by their names ("вера",
  // "Вера"); rows are titled by user name.
  p.click(p.find("picker_search_input"));
  p.type(QStringLiteral("в"));
  EXPECT_EQ(p.label("picker_confirm"), QStringLiteral("Создать группу"));
  EXPECT_EQ(p.find("picker_search_placeholder"), nullptr);
  p.type(QStringLiteral("е"));
  EXPECT_EQ(p.text("picker_search"), QStringLiteral("ве"));
  EXPECT_EQ(p.label("picker_confirm"), QStringLiteral("Подождите…"));
  EXPECT_FALSE(p.find("picker_confirm")->isEnabled());
  ASSERT_TRUE(p.wait([&] { return p.requested("GET /api/search?q=%D0%B2%D0%B5"); }));
  ASSERT_TRUE(p.wait([&] { return p.label("picker_confirm") == QStringLiteral("Создать группу"); }));
  EXPECT_TRUE(p.find("picker_confirm")->isEnabled());
  ASSERT_TRUE(p.wait([&] { return p.picker_row(QStringLiteral("vera")) && p.picker_row(QStringLiteral("vera2")); }));
  EXPECT_EQ(p.picker_row(QStringLiteral("gleb")), nullptr);

  // Two members marked, each with one click; the hint counts them.
  p.click(p.picker_row(QStringLiteral("vera")));
  ASSERT_TRUE(p.wait([&] { return p.label("picker_hint") == QStringLiteral("Отмечено: 1"); }));
  p.click(p.picker_row(QStringLiteral("vera2")));
  ASSERT_TRUE(p.wait([&] { return p.label("picker_hint") == QStringLiteral("Отмечено: 2"); }));
  for (const char* title : {"vera", "vera2"}) {
    QQuickItem* row = p.picker_row(QString::fromUtf8(title));
    ASSERT_NE(row, nullptr) << title;
    EXPECT_TRUE(row->property("marked").toBool()) << title;
    EXPECT_NE(RunningProgram::inside(row, "picker_row_check"), nullptr) << title;
  }
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("dialogs_double_new_group")));

  // "Создать группу": the service gets the name and the two members; the picker closes on the
  // new group, which opens and heads the list.
  p.clear_requests();
  p.click(p.find("picker_confirm"));
  ASSERT_TRUE(p.wait([&] { return p.requested("POST /api/chats"); }));
  const nlohmann::json body = p.body_of("POST /api/chats");
  EXPECT_EQ(body.value("name", ""), "Команда проекта");
  EXPECT_EQ(body.value("type", ""), "group");
  std::vector<std::string> members = body.value("participants", std::vector<std::string>{});
  std::vector<std::string> expected = {p.user_id_of("vera@zazi.test"), p.user_id_of("vera2@zazi.test")};
  std::sort(members.begin(), members.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(members, expected);
  ASSERT_TRUE(p.wait([&] { return !p.flag("picker_open") && p.text("chat_title") == QStringLiteral("Команда проекта"); }));
  EXPECT_TRUE(p.wait([&] { return p.find("picker_card") == nullptr; }));
  EXPECT_TRUE(p.wait([&] { return p.find_with("chat_row", "title", QStringLiteral("Команда проекта")) != nullptr; }));
}

TEST(DialogsEndToEnd, GroupEditFormThenDeleteChatCancelledAndConfirmed) {
  DialogProgram p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_NO_FATAL_FAILURE(p.open_chat(kTestGroup));
  const std::string chat_path = std::string("/api/chats/") + kTestGroup;

  // The owned group's edit form, from its info panel.
  ASSERT_TRUE(p.wait([&] { return p.find("chat_info_button") != nullptr; }));
  p.click(p.find("chat_info_button"));
  ASSERT_TRUE(p.wait([&] { return p.find("edit_group_info_button") != nullptr; }));
  p.click(p.find("edit_group_info_button"));
  ASSERT_TRUE(p.wait([&] { return p.find("edit_form_card") != nullptr; }));
  EXPECT_EQ(p.label("edit_form_name_field"), QStringLiteral("Тестовая группа · Зази"));

  // An empty name is refused on the form; nothing reaches the service.
  p.clear_requests();
  ASSERT_NO_FATAL_FAILURE(p.retype("edit_form_name_field", QString()));
  p.click(p.find("edit_form_save"));
  ASSERT_TRUE(p.wait([&] { return p.label("edit_form_error") == QStringLiteral("Название — от 1 до 50 символов"); }));
  EXPECT_TRUE(p.flag("edit_form_open"));
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("dialogs_double_group_edit_error")));
  p.wait([] { return false; }, 300);
  EXPECT_FALSE(p.requested("PUT " + chat_path));

  // A new name saves: the service has it, the form closes, header and row show it.
  ASSERT_NO_FATAL_FAILURE(p.retype("edit_form_name_field", QStringLiteral("Группа после правки")));
  p.click(p.find("edit_form_save"));
  ASSERT_TRUE(p.wait([&] { return p.requested("PUT " + chat_path); }));
  EXPECT_EQ(p.body_of("PUT " + chat_path).value("name", ""), "Группа после правки");
  ASSERT_TRUE(p.wait([&] { return !p.flag("edit_form_open"); }));
  EXPECT_TRUE(p.wait([&] { return p.find("edit_form_card") == nullptr; }));
  EXPECT_TRUE(p.wait([&] { return p.label("chat_title_text") == QStringLiteral("Группа после правки"); }));
  EXPECT_TRUE(p.wait([&] { return p.chat_row(kTestGroup) && p.chat_row(kTestGroup)->property("title").toString() ==
                                                                  QStringLiteral("Группа после правки"); }));
  EXPECT_TRUE(p.wait([&] { return p.text("toast_text") == QStringLiteral("Сохранено"); }));
  p.click(p.find("profile_close_button"));
  ASSERT_TRUE(p.wait([&] { return !p.flag("profile_panel_open"); }));

  // "Удалить чат" asks first; "Отмена" closes the question and nothing is deleted.
  p.clear_requests();
  ASSERT_NO_FATAL_FAILURE(p.open_header_menu_entry("entry_delete"));
  ASSERT_TRUE(p.wait([&] { return p.find("confirm_card") != nullptr && p.find("confirm_ok") != nullptr; }));
  EXPECT_EQ(p.label("confirm_question"), QStringLiteral("Удалить чат из списка? Историю нельзя будет вернуть."));
  EXPECT_EQ(p.label("confirm_ok"), QStringLiteral("Удалить"));
  EXPECT_EQ(p.find("confirm_extra"), nullptr);
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("dialogs_double_delete_chat_question")));
  p.click(p.find("confirm_cancel"));
  ASSERT_TRUE(p.wait([&] { return !p.flag("confirm_dialog_open") && p.find("confirm_card") == nullptr; }));
  p.wait([] { return false; }, 300);
  EXPECT_FALSE(p.requested("DELETE " + chat_path));
  EXPECT_EQ(p.text("open_chat_id"), QLatin1String(kTestGroup));
  EXPECT_NE(p.chat_row(kTestGroup), nullptr);

  // Asked again and confirmed: the service deletes it, the row goes, the chat closes.
  ASSERT_NO_FATAL_FAILURE(p.open_header_menu_entry("entry_delete"));
  ASSERT_TRUE(p.wait([&] { return p.find("confirm_ok") != nullptr; }));
  p.click(p.find("confirm_ok"));
  ASSERT_TRUE(p.wait([&] { return p.requested("DELETE " + chat_path); }));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kTestGroup) == nullptr && p.text("open_chat_id").isEmpty(); }));
  EXPECT_FALSE(p.flag("confirm_dialog_open"));
  EXPECT_TRUE(p.wait([&] { return p.find("chat_placeholder") != nullptr; }));
  EXPECT_TRUE(p.wait([&] { return p.text("toast_text") == QStringLiteral("Чат удалён"); }));
}

TEST(DialogsEndToEnd, ForwardThroughThePickerReachesTheChosenChat) {
  DialogProgram p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_NO_FATAL_FAILURE(p.open_chat(kAnnaChat));
  const QString hello = QStringLiteral("Привет! Как дела?");
  ASSERT_TRUE(p.wait([&] { return p.message_row(hello) != nullptr; }));
  const std::string source_id = p.row_text(p.message_row(hello), "id").toStdString();
  ASSERT_FALSE(source_id.empty());

  // "Переслать" in the message menu offers every chat, with no footer: a click is the choice.
  // A chat just opened shows its rows' bubbles a few frames after the rows themselves.
  QQuickItem* bubble = nullptr;
  ASSERT_TRUE(
      p.wait([&] { return (bubble = RunningProgram::inside(p.message_row(hello), "bubbleTouch")) != nullptr; }));
  p.click(bubble, Qt::RightButton);
  ASSERT_TRUE(p.wait([&] { return p.find("entry_forward") != nullptr; }));
  p.click(p.find("entry_forward"));
  ASSERT_TRUE(p.wait([&] { return p.find("picker_card") != nullptr; }));
  EXPECT_EQ(p.text("picker_mode"), QStringLiteral("forward"));
  EXPECT_EQ(p.label("picker_title"), QStringLiteral("Переслать в чат"));
  EXPECT_EQ(p.find("picker_confirm"), nullptr);
  EXPECT_EQ(p.find("picker_name_input"), nullptr);
  const QString target_title = QStringLiteral("Проект «Зази»");
  // Rows are titled as the chat list titles the chats (people by their user names). The list
  // makes rows for the height it has, and the card may still be growing when the first appears.
  ASSERT_TRUE(p.wait([&] { return p.picker_row(target_title) != nullptr; }));
  EXPECT_TRUE(p.wait([&] { return p.picker_row(QStringLiteral("anna")) != nullptr; }));
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("dialogs_double_forward_picker")));

  // One click on the group: the picker closes, the service gets the forward of that message
  // into that chat, and the toast names it.
  p.clear_requests();
  p.click(p.picker_row(target_title));
  ASSERT_TRUE(p.wait([&] { return p.requested("POST /api/messages"); }));
  const nlohmann::json body = p.body_of("POST /api/messages");
  EXPECT_EQ(body.value("chatId", ""), kProjectGroup);
  EXPECT_EQ(body.value("forwardedContent", ""), hello.toStdString());
  EXPECT_EQ(body.value("forwardedSourceMessageId", ""), source_id);
  EXPECT_EQ(body.value("forwardedFrom", ""), p.user_id_of("anna@zazi.test"));
  EXPECT_FALSE(p.flag("picker_open"));
  EXPECT_TRUE(p.wait([&] { return p.find("picker_card") == nullptr; }));
  EXPECT_TRUE(p.wait([&] { return p.text("toast_text") == QStringLiteral("Переслано в «Проект «Зази»»"); }));
  // Only one message left for the service, and the chat shown stays the same.
  std::size_t sent = 0;
  for (const std::string& line : p.requests())
    if (line == "POST /api/messages") ++sent;
  EXPECT_EQ(sent, 1u);
  EXPECT_EQ(p.text("open_chat_id"), QLatin1String(kAnnaChat));

  // The group's row learns of it by the service's event; opened, it shows the forward with
  // its author.
  EXPECT_TRUE(p.wait([&] { return p.chat_row(kProjectGroup) && p.chat_row(kProjectGroup)->property("preview").toString().contains(hello); }));
  ASSERT_NO_FATAL_FAILURE(p.open_chat(kProjectGroup));
  ASSERT_TRUE(p.wait([&] { return p.message_row(hello) != nullptr; }));
  EXPECT_EQ(p.row_text(p.message_row(hello), "forwarded_from"), QStringLiteral("anna"));
}

TEST(DialogsEndToEnd, ScheduledMessageSentNowAndAnotherDeleted) {
  DialogProgram p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  const QString first = QStringLiteral("Напомнить о встрече");
  const QString second = QStringLiteral("Поздравить с праздником");
  for (const QString& text : {first, second}) {
    const auto r = p.as_user("POST", "/api/messages/scheduled",
                             {{"chatId", kAnnaChat}, {"messageText", text.toStdString()},
                              {"scheduledAt", "2030-01-01T10:00:00"}, {"clientUtcOffsetMinutes", 0}});
    ASSERT_EQ(r.status, 200) << r.error;
  }
  auto stored = [&] {
    std::vector<std::string> texts;
    for (const auto& s : p.service->request("GET", "/__control/messages/scheduled").body) texts.push_back(s.value("messageText", ""));
    return texts;
  };
  ASSERT_EQ(stored().size(), 2u);
  ASSERT_NO_FATAL_FAILURE(p.open_chat(kAnnaChat));

  // The list from the chat header menu; a row leads to the question with both actions.
  auto open_list = [&] {
    p.clear_requests();
    ASSERT_NO_FATAL_FAILURE(p.open_header_menu_entry("entry_scheduled"));
    ASSERT_TRUE(p.wait([&] { return p.find("picker_card") != nullptr && p.requested("GET /api/messages/scheduled"); }));
    EXPECT_EQ(p.label("picker_title"), QStringLiteral("Отложенные сообщения"));
    ASSERT_TRUE(p.wait([&] { return !p.flag("picker_busy"); }));
  };
  auto choose = [&](const QString& title) {
    ASSERT_TRUE(p.wait([&] { return p.picker_row(title) != nullptr; }));
    p.click(p.picker_row(title));
    ASSERT_TRUE(p.wait([&] { return p.find("confirm_card") != nullptr && p.find("confirm_extra") != nullptr; }));
    // Asked over the list, which stays under the question until it is answered.
    EXPECT_TRUE(p.flag("picker_open"));
    EXPECT_EQ(p.label("confirm_question"), QStringLiteral("Отложенное сообщение: «") + title + QStringLiteral("»"));
    EXPECT_EQ(p.label("confirm_ok"), QStringLiteral("Отправить сейчас"));
    EXPECT_EQ(p.label("confirm_extra"), QStringLiteral("Удалить"));
  };
  ASSERT_NO_FATAL_FAILURE(open_list());
  ASSERT_TRUE(p.wait([&] { return p.picker_titles().size() == 2; }));
  EXPECT_EQ(p.label("picker_hint"), QStringLiteral("Нажмите на сообщение, чтобы отправить сейчас или удалить."));
  ASSERT_NO_FATAL_FAILURE(choose(first));
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("dialogs_double_scheduled_question")));

  // "Отправить сейчас": the service sends it into the chat and drops it from its list.
  p.clear_requests();
  p.click(p.find("confirm_ok"));
  ASSERT_TRUE(p.wait([&] { return p.requested("POST /api/messages/scheduled/sch0001/send-now"); }));
  EXPECT_FALSE(p.requested("DELETE /api/messages/scheduled/sch0001"));
  EXPECT_TRUE(p.wait([&] { return p.text("toast_text") == QStringLiteral("Отправлено"); }));
  EXPECT_TRUE(p.wait([&] { return !p.flag("picker_open") && p.find("picker_card") == nullptr; }));
  EXPECT_TRUE(p.wait([&] { return p.message_row(first) != nullptr; }));
  EXPECT_EQ(stored(), std::vector<std::string>{second.toStdString()});
  EXPECT_FALSE(p.flag("confirm_dialog_open"));

  // Listed again it is gone; "Удалить" on the other deletes it without sending it.
  ASSERT_NO_FATAL_FAILURE(open_list());
  ASSERT_TRUE(p.wait([&] { return p.picker_titles() == std::vector<QString>{second}; }));
  ASSERT_NO_FATAL_FAILURE(choose(second));
  p.clear_requests();
  p.click(p.find("confirm_extra"));
  ASSERT_TRUE(p.wait([&] { return p.requested("DELETE /api/messages/scheduled/sch0002"); }));
  EXPECT_FALSE(p.requested("POST /api/messages/scheduled/sch0002/send-now"));
  EXPECT_TRUE(p.wait([&] { return p.text("toast_text") == QStringLiteral("Отложенное сообщение удалено"); }));
  EXPECT_TRUE(p.wait([&] { return !p.flag("picker_open") && p.find("picker_card") == nullptr; }));
  EXPECT_TRUE(stored().empty());
  EXPECT_FALSE(p.flag("confirm_dialog_open"));
  EXPECT_EQ(p.text("confirm_extra_text"), QString());
  p.wait([] { return false; }, 300);
  EXPECT_EQ(p.message_row(second), nullptr);

  // The list is empty now and says so.
  ASSERT_NO_FATAL_FAILURE(open_list());
  EXPECT_TRUE(p.wait([&] { return p.label("picker_hint").startsWith(QStringLiteral("Отложенных сообщений нет.")); }));
  EXPECT_TRUE(p.picker_titles().empty());
}

TEST(DialogsEndToEnd, UnblockFromTheBlockedList) {
  DialogProgram p;
  // Boris, blocked, has a private chat with the account: it is listed from the start.
  std::string boris_chat;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test", [&](zz::test::ServiceDouble& service) {
    const auto demo = service.control("/__control/issue-tokens", {{"email", "demo@zazi.test"}});
    const auto boris = service.control("/__control/issue-tokens", {{"email", "boris@zazi.test"}});
    const auto made = service.request("POST", "/api/chats",
                                      {{"type", "private"}, {"participants", {boris.body["user"].value("_id", "")}}},
                                      demo.body.value("accessToken", ""));
    boris_chat = made.body.value("chat", nlohmann::json::object()).value("_id", "");
  }));
  ASSERT_FALSE(boris_chat.empty());
  const std::string boris = p.user_id_of("boris@zazi.test");
  // Its header menu offers to unblock him.
  ASSERT_NO_FATAL_FAILURE(p.open_chat(boris_chat.c_str()));
  p.click(p.find("chat_actions_button"));
  ASSERT_TRUE(p.wait([&] { return p.find("entry_block") != nullptr; }));
  EXPECT_EQ(p.label("entry_block"), QStringLiteral("Разблокировать"));
  QTest::keyClick(p.window(), Qt::Key_Escape);
  ASSERT_TRUE(p.wait([&] { return p.find("entry_block") == nullptr; }));
  auto blocked_ids = [&] {
    std::vector<std::string> ids;
    for (const auto& u : p.as_user("GET", "/api/users/blocked").body) ids.push_back(u.value("_id", ""));
    return ids;
  };
  ASSERT_EQ(blocked_ids().size(), 2u);
  ASSERT_NO_FATAL_FAILURE(p.open_settings());
  auto open_list = [&] {
    // The settings page takes clicks again once no question covers it.
    ASSERT_TRUE(p.wait([&] {
      return p.find("blocked_users_row") != nullptr && !p.flag("confirm_dialog_open") && p.find("confirm_card") == nullptr;
    }));
    p.clear_requests();
    ASSERT_NO_FATAL_FAILURE(p.click_on_settings_page(p.find("blocked_users_row")));
    ASSERT_TRUE(p.wait([&] { return p.find("picker_card") != nullptr && p.requested("GET /api/users/blocked"); }));
    EXPECT_EQ(p.label("picker_title"), QStringLiteral("Заблокированные"));
    EXPECT_EQ(p.find("picker_confirm"), nullptr);
  };
  ASSERT_NO_FATAL_FAILURE(open_list());
  const QString boris_title = QStringLiteral("boris");
  ASSERT_TRUE(p.wait([&] { return p.picker_titles().size() == 2 && p.picker_row(boris_title) != nullptr; }));
  ASSERT_NE(p.picker_row(QStringLiteral("Спамер <bot>")), nullptr);
  // The service gives this handle with its "@" already: it is shown with one.
  EXPECT_EQ(p.picker_row(QStringLiteral("Спамер <bot>"))->property("subtitle").toString(), QStringLiteral("@spam_bot"));
  EXPECT_EQ(p.label("picker_hint"), QStringLiteral("Нажмите на человека, чтобы разблокировать."));

  // A click asks first; the answer unblocks that one person at the service.
  p.click(p.picker_row(boris_title));
  ASSERT_TRUE(p.wait([&] { return p.find("confirm_card") != nullptr && p.find("confirm_ok") != nullptr; }));
  // Asked over the list, which stays under the question until it is answered.
  EXPECT_TRUE(p.flag("picker_open"));
  EXPECT_EQ(p.label("confirm_question"),
            QStringLiteral("Разблокировать «boris»? Этот человек снова сможет писать и звонить вам."));
  EXPECT_EQ(p.label("confirm_ok"), QStringLiteral("Разблокировать"));
  EXPECT_EQ(p.find("confirm_extra"), nullptr);
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("dialogs_double_unblock_question")));
  p.clear_requests();
  p.click(p.find("confirm_ok"));
  ASSERT_TRUE(p.wait([&] { return p.requested("POST /api/users/block"); }));
  const nlohmann::json body = p.body_of("POST /api/users/block");
  EXPECT_EQ(body.value("userId", ""), boris);
  EXPECT_EQ(body.value("blocked", true), false);
  EXPECT_TRUE(p.wait([&] { return !p.flag("picker_open") && p.find("picker_card") == nullptr; }));
  EXPECT_TRUE(p.wait([&] { return p.text("toast_text") == QStringLiteral("Пользователь разблокирован"); }));
  const std::vector<std::string> left = blocked_ids();
  EXPECT_EQ(left.size(), 1u);
  EXPECT_EQ(std::find(left.begin(), left.end(), boris), left.end());
  // The chat list is read again after the unblock, and his chat's menu now offers to block him.
  EXPECT_TRUE(p.wait([&] { return p.requested("GET /api/chats"); }));
  ASSERT_TRUE(p.wait([&] { return !p.flag("confirm_dialog_open") && p.find("confirm_card") == nullptr; }));
  p.click(p.find("chat_actions_button"));
  ASSERT_TRUE(p.wait([&] { return p.find("entry_block") != nullptr; }));
  EXPECT_TRUE(p.wait([&] { return p.label("entry_block") == QStringLiteral("Заблокировать"); }))
      << p.label("entry_block").toStdString();
  QTest::keyClick(p.window(), Qt::Key_Escape);
  ASSERT_TRUE(p.wait([&] { return p.find("entry_block") == nullptr; }));

  // Opened again, the list has lost that row and kept the other.
  ASSERT_NO_FATAL_FAILURE(open_list());
  ASSERT_TRUE(p.wait([&] { return p.picker_titles() == std::vector<QString>{QStringLiteral("Спамер <bot>")}; }));
}

TEST(DialogsEndToEnd, OwnProfileSavedAfterTheFormAndTheServiceRefuse) {
  DialogProgram p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_NO_FATAL_FAILURE(p.open_settings());
  ASSERT_TRUE(p.wait([&] { return p.find("settings_profile_touch") != nullptr; }));
  ASSERT_NO_FATAL_FAILURE(p.click_on_settings_page(p.find("settings_profile_touch")));
  // The form starts from the loaded profile, so it is opened once the panel shows it.
  ASSERT_TRUE(p.wait([&] { return p.find("edit_profile_button") != nullptr && !p.text("profile_handle").isEmpty(); }));
  p.click(p.find("edit_profile_button"));
  ASSERT_TRUE(p.wait([&] { return p.find("edit_form_card") != nullptr; }));
  EXPECT_EQ(p.label("edit_form_name_field"), QStringLiteral("demo"));
  EXPECT_EQ(p.label("edit_form_username_field"), QStringLiteral("demo_user"));

  // A one-letter name is refused on the form; nothing reaches the service.
  p.clear_requests();
  ASSERT_NO_FATAL_FAILURE(p.retype("edit_form_name_field", QStringLiteral("Д")));
  p.click(p.find("edit_form_save"));
  ASSERT_TRUE(p.wait([&] { return p.label("edit_form_error") == QStringLiteral("Имя — хотя бы 2 символа"); }));
  p.wait([] { return false; }, 300);
  EXPECT_FALSE(p.requested("POST /api/users/update"));

  // The service refuses the next save: its error shows, the form stays with what was typed.
  ASSERT_EQ(p.service->control("/__control/account/update-fail-once",
                               {{"status", 503}, {"error", "Сервис профилей недоступен"}}).status, 200);
  const QString name = QStringLiteral("Демо Обновлённый");
  const QString about = QStringLiteral("Пишу из теста");
  ASSERT_NO_FATAL_FAILURE(p.retype("edit_form_name_field", name));
  ASSERT_NO_FATAL_FAILURE(p.retype("edit_form_about_field", about));
  p.click(p.find("edit_form_save"));
  ASSERT_TRUE(p.wait([&] { return p.requested("POST /api/users/update"); }));
  ASSERT_TRUE(p.wait([&] { return p.label("edit_form_error") == QStringLiteral("Сервис профилей недоступен"); }));
  EXPECT_TRUE(p.flag("edit_form_open"));
  EXPECT_FALSE(p.flag("edit_form_busy"));
  EXPECT_EQ(p.label("edit_form_name_field"), name);
  EXPECT_EQ(p.label("edit_form_about_field"), about);
  EXPECT_EQ(p.label("edit_form_username_field"), QStringLiteral("demo_user"));
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("dialogs_double_profile_error")));
  EXPECT_NE(p.profile_field("customName"), name.toStdString());

  // The second save goes through: the form closes, the toast says so, the service has it.
  p.clear_requests();
  p.click(p.find("edit_form_save"));
  ASSERT_TRUE(p.wait([&] { return p.requested("POST /api/users/update"); }));
  const nlohmann::json body = p.body_of("POST /api/users/update");
  EXPECT_EQ(body.value("username", ""), name.toStdString());
  EXPECT_EQ(body.value("bio", ""), about.toStdString());
  EXPECT_FALSE(body.contains("handle"));
  ASSERT_TRUE(p.wait([&] { return !p.flag("edit_form_open") && p.find("edit_form_card") == nullptr; }));
  EXPECT_TRUE(p.wait([&] { return p.text("toast_text") == QStringLiteral("Профиль сохранён"); }));
  EXPECT_TRUE(p.wait([&] { return p.text("own_name") == name; })) << p.text("own_name").toStdString();
  EXPECT_EQ(p.profile_field("customName"), name.toStdString());
  EXPECT_EQ(p.profile_field("bio"), about.toStdString());
}

}  // namespace
