// The program started signed out against the local service double: a person's way through
// the real sign-in screens, typed into the live fields and pressed on the live buttons, up
// to the signed-in main window.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>

#include "support/running_program.h"

namespace {

using zz::test::QmlHarness;
using zz::test::ServiceDouble;

// The program's start-up and the service round trips can take seconds on a loaded machine.
bool pump_until(const std::function<bool()>& done, int ms = 20000) {
  return QmlHarness::wait_until(done, ms);
}

// The program started with no stored session.
struct Program : zz::test::RunningProgram {
  void start() { ASSERT_NO_FATAL_FAILURE(start_signed_out()); }
  // The method button with this label.
  QQuickItem* method_button(const QString& label) const {
    for (const zz::test::ItemInfo& i : QmlHarness::walk(window()->contentItem()))
      if (i.visible && i.object_name.startsWith(QLatin1String("method_button_")) &&
          i.item->property("text").toString() == label)
        return i.item;
    return nullptr;
  }
};

}  // namespace

// A sign-in with a confirmation challenge: e-mail and password, the method choice, a wrong
// code, the right one, and the main window.
TEST(SignInEndToEnd, ChallengeAndCodeReachTheMainWindow) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start());
  ASSERT_FALSE(p.flag("signed_in"));
  ASSERT_TRUE(pump_until([&] { return p.shown("login_form"); }));

  p.type_into("login_email", QStringLiteral("challenge@zazi.test"));
  p.type_into("login_password", QStringLiteral("challenge-pass-2026"));
  p.click("login_submit");
  ASSERT_TRUE(pump_until([&] { return p.shown("method_choice_form"); })) << p.text("auth_message").toStdString();
  // Offered "totp", "email" and an unknown method: two buttons in the offered order.
  EXPECT_NE(p.find("method_button_0"), nullptr);
  EXPECT_EQ(p.find("method_button_0")->property("text").toString(), QStringLiteral("Приложение-аутентификатор"));
  EXPECT_EQ(p.find("method_button_2"), nullptr);

  p.click(p.method_button(QStringLiteral("Код на почту")));
  ASSERT_TRUE(pump_until([&] { return p.shown("code_entry_form"); }));
  EXPECT_EQ(p.find("code_prompt")->property("text").toString(), QStringLiteral("Мы отправили код на c***@zazi.test"));

  p.type_into("code_field", QStringLiteral("000000"));
  p.click("code_submit");
  ASSERT_TRUE(pump_until([&] { return p.shown("auth_message_text"); }));
  EXPECT_EQ(p.find("auth_message_text")->property("text").toString(), QStringLiteral("Неверный код"));
  ASSERT_TRUE(pump_until([&] { return p.find("code_submit") && p.find("code_submit")->isEnabled(); }));
  EXPECT_EQ(p.find("code_field")->property("text").toString(), QStringLiteral("000000"));

  p.type_into("code_field", QStringLiteral(" 123456 "));
  p.click("code_submit");
  ASSERT_TRUE(pump_until([&] { return p.flag("signed_in"); })) << p.text("auth_message").toStdString();
  ASSERT_TRUE(pump_until([&] { return !p.shown("sign_in_shell"); }));
  EXPECT_TRUE(p.shown("main_area"));
  EXPECT_TRUE(zz::store::load_session().has_value());
  // Signed in for real: the service accepts the new session on the real-time connection.
  ASSERT_TRUE(pump_until([&] { return p.flag("connected"); }));
}

// A two-step account: the code form, then Enter in the code field signs in.
TEST(SignInEndToEnd, TwoStepCodeByEnterReachesTheMainWindow) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start());
  ASSERT_TRUE(pump_until([&] { return p.shown("login_form"); }));
  p.type_into("login_email", QStringLiteral("twofa@zazi.test"));
  p.type_into("login_password", QStringLiteral("twofa-pass-2026"));
  // Enter in the password field submits.
  p.find("login_password")->forceActiveFocus();
  QTest::keyClick(p.window(), Qt::Key_Return);
  ASSERT_TRUE(pump_until([&] { return p.shown("code_entry_form"); })) << p.text("auth_message").toStdString();
  EXPECT_EQ(p.find("code_prompt")->property("text").toString(),
            QStringLiteral("Введите код двухфакторной аутентификации"));
  p.type_into("code_field", QStringLiteral("654321"));
  p.find("code_field")->forceActiveFocus();
  QTest::keyClick(p.window(), Qt::Key_Return);
  ASSERT_TRUE(pump_until([&] { return p.flag("signed_in"); })) << p.text("auth_message").toStdString();
  ASSERT_TRUE(pump_until([&] { return !p.shown("sign_in_shell"); }));
  EXPECT_TRUE(p.shown("main_area"));
  ASSERT_TRUE(pump_until([&] { return p.flag("connected"); }));
}

// "Назад" right after choosing a method: the choice's answer arrives later and must not
// bring the abandoned code form back; the sign-in form stays, empty, with no message.
TEST(SignInEndToEnd, LateAnswerAfterBackDoesNotReturnTheAbandonedForm) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start());
  ASSERT_TRUE(pump_until([&] { return p.shown("login_form"); }));
  p.type_into("login_email", QStringLiteral("challenge@zazi.test"));
  p.type_into("login_password", QStringLiteral("challenge-pass-2026"));
  p.click("login_submit");
  ASSERT_TRUE(pump_until([&] { return p.shown("method_choice_form"); })) << p.text("auth_message").toStdString();

  // Both in the same turn of the event loop, so the answer can only come after "Назад".
  p.press(p.method_button(QStringLiteral("Код на почту")));
  p.press(p.find("method_choice_back"));
  EXPECT_TRUE(p.shown("login_form"));

  ASSERT_TRUE(pump_until([&] { return p.requests_to("/api/auth/security/select") == 1; }));
  pump_until([] { return false; }, 1500);  // the answer has come back by now
  EXPECT_TRUE(p.shown("login_form"));
  EXPECT_FALSE(p.shown("code_entry_form"));
  EXPECT_FALSE(p.shown("method_choice_form"));
  EXPECT_EQ(p.text("auth_screen"), QString());
  EXPECT_EQ(p.text("auth_message"), QString());
  EXPECT_FALSE(p.flag("auth_busy"));
  EXPECT_EQ(p.find("login_email")->property("text").toString(), QString());
  EXPECT_FALSE(p.flag("signed_in"));
}

// The README's demo account: a plain sign-in through the form, straight to the main window;
// a wrong password first leaves the typed texts and shows the service's refusal.
TEST(SignInEndToEnd, DemoAccountSignsInThroughTheForm) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start());
  ASSERT_TRUE(pump_until([&] { return p.shown("login_form"); }));
  p.type_into("login_email", QStringLiteral("demo@zazi.test"));
  p.type_into("login_password", QStringLiteral("wrong-pass"));
  p.click("login_submit");
  ASSERT_TRUE(pump_until([&] { return p.shown("auth_message_text"); }));
  ASSERT_TRUE(pump_until([&] { return !p.flag("auth_busy"); }));
  EXPECT_TRUE(p.shown("login_form"));
  EXPECT_FALSE(p.flag("signed_in"));
  EXPECT_EQ(p.find("login_email")->property("text").toString(), QStringLiteral("demo@zazi.test"));

  p.type_into("login_password", QStringLiteral("demo-pass-2026"));
  p.click("login_submit");
  ASSERT_TRUE(pump_until([&] { return p.flag("signed_in"); })) << p.text("auth_message").toStdString();
  ASSERT_TRUE(pump_until([&] { return !p.shown("sign_in_shell"); }));
  EXPECT_TRUE(p.shown("main_area"));
  ASSERT_TRUE(pump_until([&] { return p.flag("connected"); }));
}

// The password is sent as the field holds it after keys moved and deleted in it, whole
// characters and valid UTF-8: Right over an emoji in the masked field steps over the whole of
// it, and Delete then takes the letter after it. (The field's mask has a dot per UTF-16 unit;
// the toolkit's own keys stopped between the emoji's halves and Delete took one of them, and
// the sign-in sent the half that was left.)
TEST(SignInEndToEnd, ThePasswordIsSentAsTheFieldHoldsIt) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start());
  ASSERT_TRUE(pump_until([&] { return p.shown("login_form"); }));
  p.type_into("login_email", QStringLiteral("demo@zazi.test"));
  p.type_into("login_password", QString::fromUtf8("ab😀cd"));
  QQuickItem* password = p.find("login_password");
  ASSERT_NE(password, nullptr);
  password->forceActiveFocus();
  ASSERT_TRUE(pump_until([&] { return password->property("hasFocus").toBool(); }));
  QTest::keyClick(p.window(), Qt::Key_Home);
  for (int i = 0; i < 3; ++i) QTest::keyClick(p.window(), Qt::Key_Right);
  QTest::keyClick(p.window(), Qt::Key_Delete);
  const QString held = password->property("text").toString();
  EXPECT_EQ(held.toStdString(), "ab😀d");
  p.clear_requests();
  p.click("login_submit");
  ASSERT_TRUE(pump_until([&] {
    for (const auto& r : p.service->requests())
      if (r.value("path", "") == "/api/auth/login") return true;
    return false;
  }));
  for (const auto& r : p.service->requests()) {
    if (r.value("path", "") != "/api/auth/login") continue;
    const nlohmann::json body = nlohmann::json::parse(r.value("body", std::string("{}")));
    const std::string sent = body.value("password", "");
    EXPECT_EQ(sent, held.toStdString());
  }
  ASSERT_TRUE(pump_until([&] { return !p.flag("auth_busy"); }));
}
