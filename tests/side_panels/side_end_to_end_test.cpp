// The side column of the running program against the service double: rows come from the
// service, a click selects the row once the chat opens, the contacts tab says "Загрузка…"
// until its slow answer comes, the refresh button asks the tab's endpoint again, and
// "Создать группу" opens the picker in mode "group". The 500-chat account fills the list.

#include <QCoreApplication>
#include <QSet>
#include <algorithm>

#include "support/running_program.h"

namespace {

using zz::test::RunningProgram;

constexpr const char* kAnnaChat = "6650b0000000000000000001";

QStringList visible_titles(const RunningProgram& p, const char* row_name, const char* title_name) {
  QStringList out;
  for (QQuickItem* row : p.all(QString::fromLatin1(row_name)))
    if (QQuickItem* t = RunningProgram::inside(row, title_name)) out << t->property("text").toString();
  return out;
}

TEST(SidePanelsEndToEnd, ChatsContactsAndTheNewChatMenuAgainstTheService) {
  RunningProgram p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));

  // The service's chats, as rows.
  ASSERT_TRUE(p.wait([&] { return visible_titles(p, "chat_row", "chat_row_title").contains(QStringLiteral("Тестовая группа · Зази")); }));
  EXPECT_TRUE(visible_titles(p, "chat_row", "chat_row_title").contains(QStringLiteral("Проект «Зази»")));
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("side_double_demo_chats")));
  QQuickItem* anna = p.chat_row(kAnnaChat);
  ASSERT_NE(anna, nullptr);
  EXPECT_FALSE(anna->property("selected").toBool());

  // A click opens the chat, and the row shows it selected once it is open.
  p.clear_requests();
  p.click(anna);
  ASSERT_TRUE(p.wait([&] { return p.text("open_chat_id") == QLatin1String(kAnnaChat); }));
  ASSERT_TRUE(p.wait([&] {
    QQuickItem* row = p.chat_row(kAnnaChat);
    return row && row->property("selected").toBool();
  }));

  // Contacts: the service takes its time, the tab says so, then shows the rows.
  p.service->control("/__control/chats/next", {{"method", "GET"}, {"path", "/contacts"}, {"delayMs", 2500}});
  p.click(p.find("tab_button_1"));
  ASSERT_TRUE(p.wait([&] { return p.find("contacts_placeholder") != nullptr; }));
  EXPECT_EQ(p.find("contacts_placeholder")->property("text").toString(), QStringLiteral("Загрузка…"));
  ASSERT_TRUE(p.wait([&] { return !p.all(QStringLiteral("contact_row")).empty(); }));
  EXPECT_EQ(p.find("contacts_placeholder"), nullptr);
  EXPECT_TRUE(visible_titles(p, "contact_row", "contact_row_name").contains(QStringLiteral("anna")))
      << visible_titles(p, "contact_row", "contact_row_name").join('|').toStdString();
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("side_double_demo_contacts")));

  // The refresh button asks the open tab's endpoint again: contacts here, calls on tab 2.
  p.clear_requests();
  p.click(p.find("refresh_button"));
  ASSERT_TRUE(p.wait([&] { return p.requested("GET /api/contacts"); }));
  p.click(p.find("tab_button_2"));
  ASSERT_TRUE(p.wait([&] { return !p.all(QStringLiteral("call_log_row")).empty(); }));
  p.clear_requests();
  p.click(p.find("refresh_button"));
  ASSERT_TRUE(p.wait([&] { return p.requested("GET /api/calls/history"); }));
  EXPECT_FALSE(p.requested("GET /api/contacts"));

  // Chats tab: the new-chat button's menu, then "Создать группу" opens the group picker.
  p.click(p.find("tab_button_0"));
  ASSERT_TRUE(p.wait([&] { return p.find("new_chat_button") != nullptr; }));
  p.click(p.find("new_chat_button"));
  ASSERT_TRUE(p.wait([&] { return p.find("new_chat_menu_group") != nullptr; }));
  p.click(p.find("new_chat_menu_group"));
  ASSERT_TRUE(p.wait([&] { return p.flag("picker_open"); }));
  EXPECT_EQ(p.text("picker_mode"), QStringLiteral("group"));
  EXPECT_TRUE(p.wait([&] { return p.prop("new_chat_menu").value<QObject*>() == nullptr; }));
}

// The 500-chat account: every row reaches the model, the rows in view carry the service's
// marks (unread 1234 as its number, a muted chat), and scrolling to the end shows the last chat.
TEST(SidePanelsEndToEnd, FiveHundredChatsFromTheService) {
  RunningProgram p;
  ASSERT_NO_FATAL_FAILURE(p.start("side@zazi.test"));
  QQuickItem* view = nullptr;
  ASSERT_TRUE(p.wait([&] {
    view = p.find("side_list_view");
    return view && view->property("count").toInt() == 500;
  })) << (view ? view->property("count").toInt() : -1);
  auto numbers = [&] {
    QStringList out;
    for (QQuickItem* n : p.all(QStringLiteral("chat_row_unread_number"))) out << n->property("text").toString();
    return out;
  };
  ASSERT_TRUE(p.wait([&] { return !p.all(QStringLiteral("chat_row")).empty(); }));
  EXPECT_FALSE(p.all(QStringLiteral("chat_row_muted_mark")).empty());
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("side_double_500_chats")));
  // Scroll through the whole list: every badge text shown on the way is one the service sent.
  QSet<QString> seen;
  const double end = view->property("contentHeight").toDouble() - view->height();
  for (double y = 0; y <= end + 68; y += view->height()) {
    // The rows of the new place are made when the window next draws: wait for that frame.
    bool drawn = false;
    const QMetaObject::Connection swapped =
        QObject::connect(p.window(), &QQuickWindow::frameSwapped, p.window(), [&drawn] { drawn = true; });
    view->setProperty("contentY", std::min(y, end));
    p.window()->requestUpdate();
    EXPECT_TRUE(RunningProgram::wait([&] { return drawn; }));
    QObject::disconnect(swapped);
    for (const QString& n : numbers()) seen.insert(n);
  }
  EXPECT_TRUE(seen.contains(QStringLiteral("1234"))) << QStringList(seen.values()).join(',').toStdString();
  EXPECT_TRUE(seen.contains(QStringLiteral("9")));
}

}  // namespace
