// The message menu of the running program against the service double: a right click on a
// real message row opens it; 🔥 reaches the service and the row shows the answer's
// reactions; "Ответить" quotes the message and the sent reply carries its id; "Закрепить"
// pins it and the pinned bar shows it.

#include <QMetaObject>

#include "support/running_program.h"

namespace {

using zz::test::RunningProgram;

constexpr const char* kAnnaChat = "6650b0000000000000000001";

struct MenuProgram : RunningProgram {
  // The message row whose text reads `text`.
  QQuickItem* message_row(const QString& text) const {
    for (QQuickItem* row : all(QStringLiteral("message_list_row"))) {
      const QVariant data = row->property("row");
      if (data.toMap().value(QStringLiteral("text")).toString() == text) return row;
    }
    return nullptr;
  }
  std::string message_id(QQuickItem* row) const {
    return row->property("row").toMap().value(QStringLiteral("id")).toString().toStdString();
  }
  // A right click on the row's bubble opens the message menu.
  void open_menu_on(QQuickItem* row) {
    ASSERT_NE(row, nullptr);
    QQuickItem* bubble = inside(row, "bubbleTouch");
    ASSERT_NE(bubble, nullptr);
    click(bubble, Qt::RightButton);
    ASSERT_TRUE(wait([&] { return find("message_menu") != nullptr; }, 5000));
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
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return p.find_with("chat_row", "title", QStringLiteral("Анна Смирнова")) != nullptr; }));
  p.click(p.find_with("chat_row", "title", QStringLiteral("Анна Смирнова")));
  const QString hello = QStringLiteral("Привет! Как дела?");
  ASSERT_TRUE(p.wait([&] { return p.message_row(hello) != nullptr; }));
  const std::string id = p.message_id(p.message_row(hello));
  ASSERT_FALSE(id.empty());

  // 🔥: the service gets the reaction, and the row shows what it answered.
  ASSERT_NO_FATAL_FAILURE(p.open_menu_on(p.message_row(hello)));
  QQuickItem* fire = nullptr;
  for (QQuickItem* b : p.all(QStringLiteral("reaction_emoji")))
    if (b->property("text").toString() == QStringLiteral("🔥")) fire = b;
  ASSERT_NE(fire, nullptr);
  p.clear_requests();
  p.click(fire);
  ASSERT_TRUE(p.wait([&] { return p.requested("POST /api/messages/" + id + "/reactions"); }, 10000));
  EXPECT_EQ(p.body_of("POST /api/messages/" + id + "/reactions").value("emoji", ""), "🔥");
  EXPECT_TRUE(p.wait([&] { return p.find("message_menu") == nullptr; }, 2000));
  ASSERT_TRUE(p.wait([&] {
    QQuickItem* row = p.message_row(hello);
    if (!row) return false;
    const QVariantList reactions = row->property("row").toMap().value(QStringLiteral("reactions")).toList();
    return reactions.size() == 1 && reactions[0].toMap().value(QStringLiteral("emoji")).toString() == QStringLiteral("🔥") &&
           reactions[0].toMap().value(QStringLiteral("mine")).toBool();
  }));

  // "Ответить": the composer quotes it, and the reply sent carries the quoted id.
  ASSERT_NO_FATAL_FAILURE(p.open_menu_on(p.message_row(hello)));
  p.click(p.find("entry_reply"));
  ASSERT_TRUE(p.wait([&] { return p.text("reply_preview") == hello; }, 5000));
  EXPECT_EQ(p.text("reply_author"), QStringLiteral("Анна Смирнова"));
  p.clear_requests();
  QMetaObject::invokeMethod(p.window(), "on_composer_edited", Q_ARG(QString, QStringLiteral("Отлично!")));
  QMetaObject::invokeMethod(p.window(), "on_send_text");
  ASSERT_TRUE(p.wait([&] { return p.requested("POST /api/messages"); }, 10000));
  const nlohmann::json sent = p.body_of("POST /api/messages");
  EXPECT_EQ(sent.value("replyToId", ""), id);
  EXPECT_EQ(sent.value("content", ""), "Отлично!");
  EXPECT_EQ(sent.value("chatId", ""), kAnnaChat);

  // "Закрепить": the service pins it and the pinned bar shows it.
  ASSERT_NO_FATAL_FAILURE(p.open_menu_on(p.message_row(hello)));
  p.clear_requests();
  p.click(p.find("entry_pin"));
  ASSERT_TRUE(p.wait([&] { return p.requested("POST /api/messages/" + id + "/pin"); }, 10000));
  ASSERT_TRUE(p.wait([&] { return p.text("pinned_message_id").toStdString() == id; }));
  EXPECT_EQ(p.prop("pinned_count").toInt(), 1);
}

}  // namespace
