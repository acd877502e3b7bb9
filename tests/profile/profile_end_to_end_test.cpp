// The program against the local service double: the own profile opened from the window's own
// avatar, the two-step code dialog through its wrong, refused and right codes, and the update
// offer with its do-not-show-again box, all through the live overlays.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

#include "store/settings.h"
#include "support/running_program.h"

namespace {

using zz::test::QmlHarness;
using zz::test::ServiceDouble;

bool pump_until(const std::function<bool()>& done, int ms = 20000) { return QmlHarness::wait_until(done, ms); }

// The program signed in through its sign-in screen as the demo account.
struct Program : zz::test::RunningProgram {
  void start() {
    ASSERT_NO_FATAL_FAILURE(start_signed_out());
    ASSERT_NO_FATAL_FAILURE(sign_in_through_the_form(QStringLiteral("demo@zazi.test"), QStringLiteral("demo-pass-2026")));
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
  // The service's user name goes before its display name (the program's naming rule).
  ASSERT_TRUE(pump_until([&] { return p.find("profile_username_row") != nullptr; }));
  EXPECT_EQ(p.shown_text("profile_title"), "demo");
  EXPECT_EQ(p.find("profile_username_row")->property("value").toString(), "@demo_user");
  EXPECT_EQ(p.find("profile_about_row")->property("value").toString(), "Аккаунт для проверки клиента");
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
  p.raise("on_check_for_updates");
  QTest::qWait(1500);
  EXPECT_FALSE(p.flag("info_dialog_open"));
}
