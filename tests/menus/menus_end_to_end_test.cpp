// The message menu of the running program against the service double: a right click on a
// real message row opens it; 🔥 reaches the service and the row shows the answer's
// reactions; "Ответить" quotes the message and the sent reply carries its id; "Закрепить"
// pins it and the pinned bar shows it; "Удалить у всех" asks first and only the confirmation
// reaches the service; "Без звука на 1 час" in the chat header menu mutes the chat at the
// service, on its row and in the next opening of the menu.

#include <QMetaObject>

#include "support/running_program.h"

namespace {

using zz::test::RunningProgram;
const auto field = zz::test::row_field;

constexpr const char* kAnnaChat = "6650b0000000000000000001";

struct MenuProgram : RunningProgram {
  // The message row whose text reads `text`.
  QQuickItem* message_row(const QString& text) const {
    for (QQuickItem* row : all(QStringLiteral("message_list_row")))
      if (field(row->property("row"), "text").toString() == text) return row;
    return nullptr;
  }
  std::string message_id(QQuickItem* row) const { return field(row->property("row"), "id").toString().toStdString(); }
  // The window's handle of its message menu: set while one is open.
  bool menu_open() const { return prop("message_menu").value<QObject*>() != nullptr; }
  bool header_menu_open() const { return prop("chat_header_menu").value<QObject*>() != nullptr; }
  // The chat header's actions button opens the header menu.
  void open_header_menu() {
    click(find("chat_actions_button"));
    ASSERT_TRUE(wait([&] { return header_menu_open() && find("chat_header_menu_frame") != nullptr; }));
  }
  // A right click on the row's bubble opens the message menu. A row of a chat just opened
  // shows its bubble a few frames after the row itself.
  void open_menu_on(QQuickItem* row) {
    ASSERT_NE(row, nullptr);
    QQuickItem* bubble = nullptr;
    ASSERT_TRUE(wait([&] { return (bubble = inside(row, "bubbleTouch")) != nullptr; }));
    click(bubble, Qt::RightButton);
    ASSERT_TRUE(wait([&] { return menu_open() && find("message_menu_frame") != nullptr; }));
  }
  // Signed in as demo with anna's chat open, once the row reading `text` is shown: its id.
  void open_anna_chat_at(const QString& text, std::string& id) {
    ASSERT_NO_FATAL_FAILURE(start("demo@zazi.test"));
    ASSERT_TRUE(wait([&] { return chat_row(kAnnaChat) != nullptr; }));
    click(chat_row(kAnnaChat));
    ASSERT_TRUE(wait([&] { return message_row(text) != nullptr; }));
    id = message_id(message_row(text));
    ASSERT_FALSE(id.empty());
  }
  // The body of the last request to that line, as JSON.
  nlohmann::json body_of(const std::string& line) const {
    nlohmann::json found;
    for (const auto& r : service->requests())
      if (r.value("method", "") + " " + r.value("path", "") == line)
        found = nlohmann::json::parse(r.value("body", "null"), nullptr, false);
    return found;
  }
};

TEST(MenusEndToEnd, ReactReplyAndPinFromTheMessageMenu) {
  MenuProgram p;
  const QString hello = QStringLiteral("Привет! Как дела?");
  std::string id;
  ASSERT_NO_FATAL_FAILURE(p.open_anna_chat_at(hello, id));

  // 🔥: the service gets the reaction, and the row shows what it answered.
  ASSERT_NO_FATAL_FAILURE(p.open_menu_on(p.message_row(hello)));
  QQuickItem* fire = nullptr;
  for (QQuickItem* b : p.all(QStringLiteral("reaction_emoji")))
    if (b->property("text").toString() == QStringLiteral("🔥")) fire = b;
  ASSERT_NE(fire, nullptr);
  p.clear_requests();
  p.click(fire);
  ASSERT_TRUE(p.wait([&] { return p.requested("POST /api/messages/" + id + "/reactions"); }));
  EXPECT_EQ(p.body_of("POST /api/messages/" + id + "/reactions").value("emoji", ""), "🔥");
  EXPECT_TRUE(p.wait([&] { return !p.menu_open(); }));
  ASSERT_TRUE(p.wait([&] {
    QQuickItem* row = p.message_row(hello);
    if (!row) return false;
    const QVariantList reactions = field(row->property("row"), "reactions").toList();
    return reactions.size() == 1 && field(reactions[0], "emoji").toString() == QStringLiteral("🔥") &&
           field(reactions[0], "mine").toBool();
  }));

  // "Ответить": the composer quotes it, and the reply sent carries the quoted id.
  ASSERT_NO_FATAL_FAILURE(p.open_menu_on(p.message_row(hello)));
  p.click(p.find("entry_reply"));
  ASSERT_TRUE(p.wait([&] { return p.text("reply_preview") == hello; }));
  EXPECT_EQ(p.text("reply_author"), field(p.message_row(hello)->property("row"), "sender_name").toString());
  p.clear_requests();
  // What the composer does: the edit on typing, then the send with the text.
  QMetaObject::invokeMethod(p.part("messages"), "on_composer_edited", Q_ARG(QString, QStringLiteral("Отлично!")));
  QMetaObject::invokeMethod(p.part("messages"), "on_send_text", Q_ARG(QString, QStringLiteral("Отлично!")));
  ASSERT_TRUE(p.wait([&] { return p.requested("POST /api/messages"); }));
  const nlohmann::json sent = p.body_of("POST /api/messages");
  EXPECT_EQ(sent.value("replyToId", ""), id);
  EXPECT_EQ(sent.value("content", ""), "Отлично!");
  EXPECT_EQ(sent.value("chatId", ""), kAnnaChat);

  // "Закрепить": the service pins it and the pinned bar shows it.
  ASSERT_NO_FATAL_FAILURE(p.open_menu_on(p.message_row(hello)));
  p.clear_requests();
  p.click(p.find("entry_pin"));
  ASSERT_TRUE(p.wait([&] { return p.requested("POST /api/messages/" + id + "/pin"); }));
  ASSERT_TRUE(p.wait([&] { return p.text("pinned_message_id").toStdString() == id; }));
  EXPECT_EQ(p.prop("pinned_count").toInt(), 1);
}

// A pinned message: its menu offers «Открепить у меня» in the pin's place (and no second pin
// reaches the service); when the other side deletes it while its menu is open, the menu
// closes and the pinned bar lets it go, though the service sends no new pinned list.
TEST(MenusEndToEnd, APinnedMessageIsUnpinnedFromItsMenuAndItsDeleteTakesBarAndMenuAway) {
  MenuProgram p;
  const QString hello = QStringLiteral("Привет! Как дела?");
  std::string id;
  ASSERT_NO_FATAL_FAILURE(p.open_anna_chat_at(hello, id));
  const std::string pin_line = "POST /api/messages/" + id + "/pin";
  auto pin = [&] {
    ASSERT_NO_FATAL_FAILURE(p.open_menu_on(p.message_row(hello)));
    ASSERT_EQ(p.shown_text("entry_pin"), QStringLiteral("Закрепить"));
    p.click(p.find("entry_pin"));
    ASSERT_TRUE(p.wait([&] { return p.text("pinned_message_id").toStdString() == id && !p.menu_open(); }));
  };
  ASSERT_NO_FATAL_FAILURE(pin());

  ASSERT_NO_FATAL_FAILURE(p.open_menu_on(p.message_row(hello)));
  EXPECT_EQ(p.find("entry_pin"), nullptr);
  EXPECT_EQ(p.shown_text("entry_unpin"), QStringLiteral("Открепить у меня"));
  p.clear_requests();
  p.click(p.find("entry_unpin"));
  ASSERT_TRUE(p.wait([&] { return p.text("pinned_message_id").isEmpty(); }));
  EXPECT_TRUE(p.requested("DELETE /api/messages/" + id + "/pin?mode=me"));
  EXPECT_FALSE(p.requested(pin_line));

  ASSERT_NO_FATAL_FAILURE(pin());
  ASSERT_TRUE(p.wait([&] { return p.find("pinned_messages_bar") != nullptr; }));
  ASSERT_NO_FATAL_FAILURE(p.open_menu_on(p.message_row(hello)));
  const auto anna = p.service->control("/__control/issue-tokens", {{"email", "anna@zazi.test"}});
  ASSERT_EQ(anna.status, 200) << anna.error;
  const auto deleted = p.service->request("DELETE", "/api/messages/" + id, nullptr, anna.body.value("accessToken", ""));
  ASSERT_EQ(deleted.status, 200) << deleted.error;
  ASSERT_TRUE(p.wait([&] { return p.message_row(hello) == nullptr; }));
  EXPECT_TRUE(p.wait([&] { return !p.menu_open(); }));
  EXPECT_TRUE(p.text("pinned_message_id").isEmpty());
  EXPECT_EQ(p.find("pinned_messages_bar"), nullptr);
}

TEST(MenusEndToEnd, DeleteForAllAsksFirstAndMuteFromTheHeaderMenuReachesServiceAndRow) {
  MenuProgram p;
  const QString own = QStringLiteral("Всё хорошо, спасибо.");
  std::string id;
  ASSERT_NO_FATAL_FAILURE(p.open_anna_chat_at(own, id));
  const std::string delete_line = "DELETE /api/messages/" + id;

  // "Удалить у всех": the click opens the confirmation (and that click does not close it);
  // nothing reaches the service until it is confirmed.
  ASSERT_NO_FATAL_FAILURE(p.open_menu_on(p.message_row(own)));
  p.clear_requests();
  p.click(p.find("entry_delete-all"));
  ASSERT_TRUE(p.wait([&] { return p.flag("confirm_dialog_open") && p.find("confirm_ok") != nullptr; }));
  EXPECT_TRUE(p.wait([&] { return !p.menu_open(); }));
  EXPECT_EQ(p.text("confirm_text"), QStringLiteral("Удалить сообщение у всех участников чата? Это нельзя отменить."));
  EXPECT_EQ(p.text("confirm_ok_text"), QStringLiteral("Удалить у всех"));
  p.wait([] { return false; }, 300);
  EXPECT_TRUE(p.flag("confirm_dialog_open"));
  EXPECT_FALSE(p.requested(delete_line));
  ASSERT_NE(p.message_row(own), nullptr);
  p.click(p.find("confirm_ok"));
  ASSERT_TRUE(p.wait([&] { return p.requested(delete_line); }));
  EXPECT_TRUE(p.wait([&] { return p.message_row(own) == nullptr; }));
  EXPECT_FALSE(p.flag("confirm_dialog_open"));
  // The other message stays.
  EXPECT_NE(p.message_row(QStringLiteral("Привет! Как дела?")), nullptr);

  // "Без звука на 1 час": the service mutes the chat for 60 minutes, the row shows the
  // muted mark, and the next opening offers "Включить уведомления" in place of the four.
  ASSERT_FALSE(p.flag("chat_muted"));
  ASSERT_EQ(RunningProgram::inside(p.chat_row(kAnnaChat), "chat_row_muted_mark"), nullptr);
  ASSERT_NO_FATAL_FAILURE(p.open_header_menu());
  ASSERT_EQ(p.find("entry_unmute"), nullptr);
  p.clear_requests();
  p.click(p.find("entry_mute-60"));
  const std::string mute_line = std::string("POST /api/chats/") + kAnnaChat + "/mute";
  ASSERT_TRUE(p.wait([&] { return p.requested(mute_line); }));
  EXPECT_EQ(p.body_of(mute_line).value("durationMinutes", 0), 60);
  EXPECT_TRUE(p.wait([&] { return !p.header_menu_open(); }));
  ASSERT_TRUE(p.wait([&] { return p.flag("chat_muted"); }));
  EXPECT_TRUE(p.wait([&] { return RunningProgram::inside(p.chat_row(kAnnaChat), "chat_row_muted_mark") != nullptr; }));
  ASSERT_NO_FATAL_FAILURE(p.open_header_menu());
  EXPECT_NE(p.find("entry_unmute"), nullptr);
  for (const char* gone : {"entry_mute-60", "entry_mute-480", "entry_mute-10080", "entry_mute-0"})
    EXPECT_EQ(p.find(gone), nullptr) << gone;
}

}  // namespace

namespace {

constexpr const char* kProjectGroup = "6650b0000000000000000002";

// Each popup menu of the window, opened in the chat with anna: the pointer over the
// project's row lights nothing while the menu is open, and a click there only closes the
// menu (the open chat stays, nothing is asked of the service for the other chat).
TEST(MenusEndToEnd, PressOutsideAMenuOnlyClosesItAndHoverUnderItLightsNothing) {
  struct Menu {
    const char* name;
    std::function<void(MenuProgram&)> open;
    std::function<bool(const MenuProgram&)> is_open;
  };
  const auto window_menu = [](const char* property) {
    return [property](const MenuProgram& p) { return p.prop(property).value<QObject*>() != nullptr; };
  };
  const Menu menus[] = {
      {"message menu",
       [](MenuProgram& p) {
         ASSERT_TRUE(p.wait([&] { return p.message_row(QStringLiteral("Привет! Как дела?")) != nullptr; }));
         p.open_menu_on(p.message_row(QStringLiteral("Привет! Как дела?")));
       },
       window_menu("message_menu")},
      {"chat header menu", [](MenuProgram& p) { p.open_header_menu(); }, window_menu("chat_header_menu")},
      {"schedule menu",
       [](MenuProgram& p) {
         p.click(p.find("composer_input"));
         for (const QChar ch : QStringLiteral("later"))
           QTest::sendKeyEvent(QTest::Click, p.window(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
         p.click("schedule_send_button");
         ASSERT_TRUE(p.wait([&] { return p.find("schedule_menu_frame") != nullptr; }));
       },
       window_menu("schedule_menu")},
      {"new chat menu",
       [](MenuProgram& p) {
         p.click("new_chat_button");
         ASSERT_TRUE(p.wait([&] { return p.find("new_chat_menu_group") != nullptr; }));
       },
       window_menu("new_chat_menu")},
  };
  MenuProgram p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kAnnaChat) != nullptr && p.chat_row(kProjectGroup) != nullptr; }));
  p.click(p.chat_row(kAnnaChat));
  ASSERT_TRUE(p.wait([&] { return p.text("open_chat_id") == QLatin1String(kAnnaChat); }));
  bool shot = false;
  for (const Menu& m : menus) {
    SCOPED_TRACE(m.name);
    ASSERT_NO_FATAL_FAILURE(m.open(p));
    ASSERT_TRUE(p.wait([&] { return m.is_open(p); }));
    QQuickItem* project = p.chat_row(kProjectGroup);
    ASSERT_NE(project, nullptr);
    const QPoint over = project->mapToScene(QPointF(project->width() / 2, project->height() / 2)).toPoint();
    QTest::mouseMove(p.window(), over - QPoint(4, 0));
    QTest::mouseMove(p.window(), over);
    p.wait([] { return false; }, 200);
    EXPECT_FALSE(project->property("hovered").toBool());
    if (!shot) shot = p.save_screenshots(QStringLiteral("menus_double_hover_under_open_menu"));
    p.clear_requests();
    p.click(project);
    EXPECT_TRUE(p.wait([&] { return !m.is_open(p); }));
    p.wait([] { return false; }, 500);
    EXPECT_EQ(p.text("open_chat_id"), QLatin1String(kAnnaChat));
    for (const std::string& r : p.requests()) EXPECT_EQ(r.find(kProjectGroup), std::string::npos) << r;
    // The pointer leaves the row, so the next opening starts from no hover.
    QTest::mouseMove(p.window(), QPoint(p.window()->width() - 5, p.window()->height() / 2));
    // Text typed for the schedule menu goes, so the composer is as it was.
    if (QQuickItem* input = p.find("composer_input")) input->setProperty("text", QString());
    // A click that went through opened the other chat: back to anna for the next menu.
    if (p.text("open_chat_id") != QLatin1String(kAnnaChat)) {
      p.click(p.chat_row(kAnnaChat));
      ASSERT_TRUE(p.wait([&] { return p.text("open_chat_id") == QLatin1String(kAnnaChat); }));
    }
  }
  EXPECT_TRUE(shot);
}

}  // namespace
