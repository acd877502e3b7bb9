// The dialogs of the running program against the service double, driven as a person would:
// a new group through the picker (name, a two-letter search that makes the confirm button
// wait, two members marked, "Создать группу"); the group's edit form refusing an empty name and
// then saving; the delete-chat question cancelled, then confirmed.

#include <algorithm>

#include "support/running_program.h"

namespace {

using zz::test::RunningProgram;

constexpr const char* kTestGroup = "6650b00000000000000000a1";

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
    ASSERT_TRUE(wait([&] { return find(entry) != nullptr; }, 5000)) << entry;
    click(find(entry));
  }
};

TEST(DialogsEndToEnd, NewGroupThroughThePicker) {
  DialogProgram p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return p.find("new_chat_button") != nullptr && p.chat_row(kTestGroup) != nullptr; }));
  p.click(p.find("new_chat_button"));
  ASSERT_TRUE(p.wait([&] { return p.find("new_chat_menu_group") != nullptr; }, 5000));
  p.click(p.find("new_chat_menu_group"));
  ASSERT_TRUE(p.wait([&] { return p.find("picker_card") != nullptr && p.find("picker_name_input") != nullptr; }, 5000));
  EXPECT_EQ(p.label("picker_title"), QStringLiteral("Новая группа"));
  EXPECT_EQ(p.label("picker_confirm"), QStringLiteral("Создать группу"));
  EXPECT_EQ(p.label("picker_search_placeholder"), QStringLiteral("Поиск"));
  // The contacts are offered from the start.
  ASSERT_TRUE(p.wait([&] { return p.picker_row(QStringLiteral("gleb")) != nullptr; }));

  // Nothing named yet: the footer says what is missing and nothing reaches the service.
  p.clear_requests();
  p.click(p.find("picker_confirm"));
  ASSERT_TRUE(p.wait([&] { return p.label("picker_hint") == QStringLiteral("Введите название"); }, 5000));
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
  ASSERT_TRUE(p.wait([&] { return p.requested("GET /api/search?q=%D0%B2%D0%B5"); }, 10000));
  ASSERT_TRUE(p.wait([&] { return p.label("picker_confirm") == QStringLiteral("Создать группу"); }));
  EXPECT_TRUE(p.find("picker_confirm")->isEnabled());
  ASSERT_TRUE(p.wait([&] { return p.picker_row(QStringLiteral("vera")) && p.picker_row(QStringLiteral("vera2")); }));
  EXPECT_EQ(p.picker_row(QStringLiteral("gleb")), nullptr);

  // Two members marked, each with one click; the hint counts them.
  p.click(p.picker_row(QStringLiteral("vera")));
  ASSERT_TRUE(p.wait([&] { return p.label("picker_hint") == QStringLiteral("Отмечено: 1"); }, 5000));
  p.click(p.picker_row(QStringLiteral("vera2")));
  ASSERT_TRUE(p.wait([&] { return p.label("picker_hint") == QStringLiteral("Отмечено: 2"); }, 5000));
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
  ASSERT_TRUE(p.wait([&] { return p.requested("POST /api/chats"); }, 10000));
  const nlohmann::json body = p.body_of("POST /api/chats");
  EXPECT_EQ(body.value("name", ""), "Команда проекта");
  EXPECT_EQ(body.value("type", ""), "group");
  std::vector<std::string> members = body.value("participants", std::vector<std::string>{});
  std::vector<std::string> expected = {p.user_id_of("vera@zazi.test"), p.user_id_of("vera2@zazi.test")};
  std::sort(members.begin(), members.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(members, expected);
  ASSERT_TRUE(p.wait([&] { return !p.flag("picker_open") && p.text("chat_title") == QStringLiteral("Команда проекта"); }));
  EXPECT_EQ(p.find("picker_card"), nullptr);
  EXPECT_NE(p.find_with("chat_row", "title", QStringLiteral("Команда проекта")), nullptr);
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
  ASSERT_TRUE(p.wait([&] { return p.label("edit_form_error") == QStringLiteral("Название — от 1 до 50 символов"); }, 5000));
  EXPECT_TRUE(p.flag("edit_form_open"));
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("dialogs_double_group_edit_error")));
  p.wait([] { return false; }, 300);
  EXPECT_FALSE(p.requested("PUT " + chat_path));

  // A new name saves: the service has it, the form closes, header and row show it.
  ASSERT_NO_FATAL_FAILURE(p.retype("edit_form_name_field", QStringLiteral("Группа после правки")));
  p.click(p.find("edit_form_save"));
  ASSERT_TRUE(p.wait([&] { return p.requested("PUT " + chat_path); }, 10000));
  EXPECT_EQ(p.body_of("PUT " + chat_path).value("name", ""), "Группа после правки");
  ASSERT_TRUE(p.wait([&] { return !p.flag("edit_form_open"); }));
  EXPECT_EQ(p.find("edit_form_card"), nullptr);
  EXPECT_TRUE(p.wait([&] { return p.label("chat_title_text") == QStringLiteral("Группа после правки"); }));
  EXPECT_TRUE(p.wait([&] { return p.chat_row(kTestGroup) && p.chat_row(kTestGroup)->property("title").toString() ==
                                                                  QStringLiteral("Группа после правки"); }));
  EXPECT_TRUE(p.wait([&] { return p.text("toast_text") == QStringLiteral("Сохранено"); }));
  p.click(p.find("profile_close_button"));
  ASSERT_TRUE(p.wait([&] { return !p.flag("profile_panel_open"); }));

  // "Удалить чат" asks first; "Отмена" closes the question and nothing is deleted.
  p.clear_requests();
  ASSERT_NO_FATAL_FAILURE(p.open_header_menu_entry("entry_delete"));
  ASSERT_TRUE(p.wait([&] { return p.find("confirm_card") != nullptr && p.find("confirm_ok") != nullptr; }, 5000));
  EXPECT_EQ(p.label("confirm_question"), QStringLiteral("Удалить чат из списка? Историю нельзя будет вернуть."));
  EXPECT_EQ(p.label("confirm_ok"), QStringLiteral("Удалить"));
  EXPECT_EQ(p.find("confirm_extra"), nullptr);
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("dialogs_double_delete_chat_question")));
  p.click(p.find("confirm_cancel"));
  ASSERT_TRUE(p.wait([&] { return !p.flag("confirm_dialog_open") && p.find("confirm_card") == nullptr; }, 5000));
  p.wait([] { return false; }, 300);
  EXPECT_FALSE(p.requested("DELETE " + chat_path));
  EXPECT_EQ(p.text("open_chat_id"), QLatin1String(kTestGroup));
  EXPECT_NE(p.chat_row(kTestGroup), nullptr);

  // Asked again and confirmed: the service deletes it, the row goes, the chat closes.
  ASSERT_NO_FATAL_FAILURE(p.open_header_menu_entry("entry_delete"));
  ASSERT_TRUE(p.wait([&] { return p.find("confirm_ok") != nullptr; }, 5000));
  p.click(p.find("confirm_ok"));
  ASSERT_TRUE(p.wait([&] { return p.requested("DELETE " + chat_path); }, 10000));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kTestGroup) == nullptr && p.text("open_chat_id").isEmpty(); }));
  EXPECT_FALSE(p.flag("confirm_dialog_open"));
  EXPECT_NE(p.find("chat_placeholder"), nullptr);
  EXPECT_TRUE(p.wait([&] { return p.text("toast_text") == QStringLiteral("Чат удалён"); }));
}

}  // namespace
