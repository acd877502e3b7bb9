// The program against the local service double: the own profile opened from the window's own
// avatar, the two-step code dialog through its wrong, refused and right codes, and the update
// offer with its do-not-show-again box, all through the live overlays.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

#include "app/app.h"
#include "store/session.h"
#include "store/settings.h"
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
    type_into("login_email", "demo@zazi.test");
    type_into("login_password", "demo-pass-2026");
    click(find("login_submit"));
    ASSERT_TRUE(pump_until([&] { return flag("signed_in") && !find("sign_in_shell"); }));
  }
  ~Program() {
    if (app) app->finish();
  }

  QQuickWindow* window() const { return app->window(); }
  QString text(const char* property) const { return window()->property(property).toString(); }
  bool flag(const char* property) const { return window()->property(property).toBool(); }
  QQuickItem* find(const char* name) const {
    for (const zz::test::ItemInfo& i : QmlHarness::walk(window()->contentItem()))
      if (i.object_name == QLatin1String(name) && i.visible) return i.item;
    return nullptr;
  }
  QString shown_text(const char* name) const {
    QQuickItem* i = find(name);
    return i ? i->property("text").toString() : QString("<none>");
  }
  void type_into(const char* field, const QString& text) {
    QQuickItem* f = find(field);
    ASSERT_NE(f, nullptr) << field;
    f->setProperty("text", text);
  }
  void click(QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, c.toPoint());
  }
  void click(const char* name) {
    ASSERT_TRUE(pump_until([&] { return find(name) != nullptr; })) << name;
    click(find(name));
  }
  void raise(const char* callback, QGenericArgument arg = QGenericArgument()) {
    ASSERT_TRUE(QMetaObject::invokeMethod(window(), callback, arg)) << callback;
  }
};

}  // namespace

// The window's own avatar opens the own profile: loading, then the name, the rows and the
// own buttons; "Закрыть" closes it.
TEST(ProfileEndToEnd, OwnProfile) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start());
  p.click("own_profile_button");
  ASSERT_TRUE(pump_until([&] { return p.find("profile_card") != nullptr; }));
  // The service's user name goes before its display name (the program's naming rule). The
  // rows and the title are filled as the profile's answer is taken in: wait for all of them.
  auto row_value = [&](const char* name) {
    QQuickItem* row = p.find(name);
    return row ? row->property("value").toString() : QStringLiteral("<none>");
  };
  pump_until([&] {
    return p.shown_text("profile_title") == "demo" && row_value("profile_username_row") == "@demo_user" &&
           row_value("profile_about_row") == "Аккаунт для проверки клиента";
  });
  EXPECT_EQ(p.shown_text("profile_title"), "demo");
  EXPECT_EQ(row_value("profile_username_row"), "@demo_user");
  EXPECT_EQ(row_value("profile_about_row"), "Аккаунт для проверки клиента");
  EXPECT_NE(p.find("edit_profile_button"), nullptr);
  EXPECT_NE(p.find("change_photo_button"), nullptr);
  EXPECT_EQ(p.find("write_message_button"), nullptr);
  EXPECT_EQ(p.find("contact_toggle_button"), nullptr);
  p.click("profile_close_button");
  EXPECT_TRUE(pump_until([&] { return !p.flag("profile_panel_open") && !p.find("profile_card"); }));
}

// The two-step switch's request opens the code dialog; a wrong code shows the service's
// error, a reply without "success": true is a refusal, the right code closes the dialog and
// turns the switch on.
TEST(ProfileEndToEnd, TwoStepCodeDialog) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start());
  p.raise("on_request_2fa_change", Q_ARG(bool, true));
  ASSERT_TRUE(pump_until([&] { return p.find("two_factor_card") != nullptr; }));
  EXPECT_EQ(p.shown_text("two_factor_title"), "Включить двухэтапную проверку");
  EXPECT_EQ(p.find("two_factor_code_field")->property("text").toString(), "");

  p.type_into("two_factor_code_field", "000000");
  p.click("two_factor_confirm_button");
  ASSERT_TRUE(pump_until([&] { return p.shown_text("two_factor_code_text_b") == "Код не подошёл"; }));

  p.service->control("/__control/account/2fa-confirm-next", {{"body", nlohmann::json::object()}});
  p.type_into("two_factor_code_field", "111111");
  p.click("two_factor_confirm_button");
  ASSERT_TRUE(pump_until([&] { return p.shown_text("two_factor_code_text_b") == "Неверный код"; }));
  EXPECT_TRUE(p.flag("two_factor_dialog_open"));
  EXPECT_FALSE(p.flag("two_factor_switch_on"));

  p.click("two_factor_confirm_button");
  ASSERT_TRUE(pump_until([&] { return !p.flag("two_factor_dialog_open"); }));
  EXPECT_TRUE(pump_until([&] { return p.flag("two_factor_switch_on"); }));
  EXPECT_TRUE(pump_until([&] { return p.text("toast_text") == "Двухэтапная проверка включена"; }));
}

// An offered 0.8.0 opens the update dialog; "Позже" with the box ticked stores the version as
// dismissed, and the next check opens nothing.
TEST(ProfileEndToEnd, UpdateOfferDismissed) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start());
  p.service->control("/__control/updates", {{"case", "newer"}, {"version", "0.8.0"}, {"notes", "Новые темы."}});
  p.raise("on_check_for_updates");
  ASSERT_TRUE(pump_until([&] { return p.find("info_card") != nullptr; }));
  EXPECT_EQ(p.shown_text("info_header_line"), "Zazadero Zazi 0.8.0 · у вас 0.7.0");
  EXPECT_EQ(p.shown_text("info_notes"), "Новые темы.");
  p.click("dont_show_again_box");
  ASSERT_TRUE(pump_until([&] { return p.flag("info_dont_show_again"); }));
  p.click("info_later_button");
  ASSERT_TRUE(pump_until([&] { return !p.flag("info_dialog_open"); }));
  EXPECT_EQ(zz::store::load_settings().update_dismissed, "0.8.0");
  // The next check reaches the service (however long a loaded machine takes to ask), and its
  // answer opens nothing.
  p.service->control("/__control/clear-update-requests");
  p.raise("on_check_for_updates");
  ASSERT_TRUE(pump_until([&] { return !p.service->request("GET", "/__control/update-requests").body.empty(); }));
  QTest::qWait(1500);
  EXPECT_FALSE(p.flag("info_dialog_open"));
}
