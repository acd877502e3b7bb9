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
#include "support/isolated_home.h"
#include "support/qml_harness.h"
#include "support/service_double.h"

namespace {

using zz::test::QmlHarness;
using zz::test::ServiceDouble;

bool pump_until(const std::function<bool()>& done, int ms = 20000) { return QmlHarness::wait_until(done, ms); }

struct Program {
  std::unique_ptr<ServiceDouble> service;
  std::unique_ptr<zz::app::ShellApp> app;

  void start() {
    zz::test::isolated_home();
    service = ServiceDouble::start();
    ASSERT_NE(service, nullptr);
    ::setenv("DUVUVURA_ZAZI_HOST", service->host().c_str(), 1);
    ::setenv("DUVUVURA_ZAZI_CA_FILE", service->ca_file().c_str(), 1);
    zz::store::delete_session_file();
    app = std::make_unique<zz::app::ShellApp>();
    ASSERT_FALSE(app->start({}).has_value());
    ASSERT_NE(app->window(), nullptr);
    ASSERT_TRUE(pump_until([&] { return find("login_form") != nullptr; }));
    find("login_email")->setProperty("text", "demo@zazi.test");
    find("login_password")->setProperty("text", "demo-pass-2026");
    click(find("login_submit"));
    ASSERT_TRUE(pump_until([&] { return flag("signed_in") && !find("sign_in_shell"); }));
  }
  ~Program() {
    if (app) app->finish();
  }

  QQuickWindow* window() const { return app->window(); }
  bool flag(const char* property) const { return window()->property(property).toBool(); }
  QQuickItem* find(const char* name) const {
    for (const zz::test::ItemInfo& i : QmlHarness::walk(window()->contentItem()))
      if (i.object_name == QLatin1String(name) && i.visible) return i.item;
    return nullptr;
  }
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
    const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, c.toPoint());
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
