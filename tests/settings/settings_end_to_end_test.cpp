// The program against the local service double, on its settings tab: the tab fills the page
// from the account (own name, privacy, sessions), and the page's switches, themes and sizes
// reach the account's handlers, which write what the page shows.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

#include "app/app.h"
#include "foundation/theme_colors.h"
#include "store/session.h"
#include "support/qml_harness.h"
#include "support/running_program.h"
#include "support/service_double.h"

namespace {

using zz::test::QmlHarness;
using zz::test::ServiceDouble;

bool pump_until(const std::function<bool()>& done, int ms = 20000) { return QmlHarness::wait_until(done, ms); }

// The whole program signed in as the demo account; a click first scrolls the settings page
// to the item, as a user does.
struct Program : zz::test::RunningProgram {
  void start() { RunningProgram::start("demo@zazi.test"); }

  void click(QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    // Bring the item into the page's view first, as a user scrolls to it.
    if (QQuickItem* scroll = find("settings_scroll")) {
      QQuickItem* content = scroll->property("contentItem").value<QQuickItem*>();
      if (content && content->isAncestorOf(item)) {
        const QRectF r = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        const double room = std::max(0.0, scroll->property("contentHeight").toDouble() - scroll->height());
        scroll->setProperty("contentY", std::clamp(r.center().y() - scroll->height() / 2, 0.0, room));
        QTest::qWait(20);
      }
    }
    RunningProgram::click(item);
  }
};

}  // namespace

// The settings tab loads the page from the account; a switch, a theme and a text size go
// through the handlers and come back as what the page shows.
TEST(SettingsEndToEnd, TabFillsAndChoicesReachTheHandlers) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start());
  p.click(p.find("tab_button_3"));
  ASSERT_TRUE(pump_until([&] { return p.find("settings_page") != nullptr; }));
  ASSERT_TRUE(pump_until([&] { return p.find("privacy_row_online") && p.find("session_row_0"); }));
  EXPECT_FALSE(p.find("settings_profile_name")->property("text").toString().isEmpty());
  EXPECT_EQ(p.find("privacy_loading"), nullptr);
  EXPECT_EQ(p.find("session_loading"), nullptr);

  // Notifications off: the handler writes the property and the switch follows.
  ASSERT_TRUE(p.flag("notify_on"));
  QQuickItem* notify = nullptr;
  for (const zz::test::ItemInfo& i : QmlHarness::walk(p.find("toggle_notify")))
    if (i.object_name == "settings_switch") notify = i.item;
  p.click(notify);
  EXPECT_TRUE(pump_until([&] { return !p.flag("notify_on") && !notify->property("checked").toBool(); }, 5000));

  // "Тёмная": the window's colours and the mark move to the dark theme.
  p.click(p.find("theme_option_dark"));
  EXPECT_TRUE(pump_until([&] { return p.window()->property("theme_id").toString() == "dark"; }, 5000));
  EXPECT_EQ(zz::ui::ThemeColors::instance()->themeId(), "dark");
  EXPECT_TRUE(pump_until([&] { return p.find("theme_mark") != nullptr; }, 5000));
  EXPECT_TRUE(p.find("theme_option_dark")->isAncestorOf(p.find("theme_mark")));

  // "Крупный": 17 px messages and that tile chosen.
  p.click(p.find("size_option_17"));
  EXPECT_TRUE(pump_until([&] { return p.window()->property("message_font_size").toInt() == 17; }, 5000));
  EXPECT_TRUE(p.find("size_option_17")->property("selected").toBool());

  // Ending the session whose id has a slash ends that one alone: the id goes as one encoded
  // path segment, and the reloaded list keeps the current session and the other device.
  auto session_titled = [&](const QString& title) -> QQuickItem* {
    for (int i = 0; i < 8; ++i) {
      QQuickItem* row = p.find(QStringLiteral("session_row_%1").arg(i).toUtf8().constData());
      if (row && row->property("title").toString() == title) return row;
    }
    return nullptr;
  };
  QQuickItem* old_laptop = session_titled("Старый ноутбук");
  ASSERT_NE(old_laptop, nullptr);
  QQuickItem* end = nullptr;
  for (const zz::test::ItemInfo& i : QmlHarness::walk(old_laptop))
    if (i.object_name == "end_session_button") end = i.item;
  p.click(end);
  EXPECT_TRUE(pump_until([&] { return session_titled("Старый ноутбук") == nullptr; }, 10000));
  EXPECT_NE(session_titled("Pixel 8 · Duvuvura Android"), nullptr);
  EXPECT_NE(p.find("end_other_sessions_button"), nullptr);
  bool encoded = false;
  for (const auto& r : p.service->requests())
    if (r.value("method", "") == "DELETE" && r.value("path", "") == "/api/users/sessions/actions%2Frevoke-others")
      encoded = true;
  EXPECT_TRUE(encoded);
  zz::ui::ThemeColors::instance()->applyTheme("light");
}
