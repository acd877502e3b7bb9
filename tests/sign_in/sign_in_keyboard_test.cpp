// Every sign-in form from the keyboard alone, with real key events on the window: the Tab
// order over fields and buttons both ways, the focus ring following the focus, and Space,
// Return and Enter pressing each button with what the window then receives.

#include "sign_in_fixture.h"

namespace zz::test {
namespace {

// A form as the tests show it: every field filled, so every button is enabled unless the
// case says otherwise.
enum class Form { sign_in, sign_in_empty, registration, recovery, method_choice, code, code_busy };

struct TabCase {
  const char* what;
  Form form;
  QStringList order;  // one round of Tab stops, from the first
};

}  // namespace

class SignInKeyboard : public SignInWindow {
 protected:
  void show(Form form) {
    w->account()->set_auth_screen(QString());
    w->account()->set_auth_busy(false);
    w->account()->set_auth_message(QString());
    set_auth_form(QString());
    settle();
    switch (form) {
      case Form::sign_in:
        set_field("login_email", QStringLiteral("me@zazi.test"));
        set_field("login_password", QStringLiteral("pw-1"));
        break;
      case Form::sign_in_empty:
        set_field("login_email", QString());
        set_field("login_password", QString());
        break;
      case Form::registration:
        fill_registration(QStringLiteral("anya@zazi.test"), QStringLiteral("password1"), QStringLiteral("password1"));
        break;
      case Form::recovery:
        set_auth_form(QStringLiteral("forgot"));
        settle();
        set_field("recovery_email", QStringLiteral("me@zazi.test"));
        break;
      case Form::method_choice:
        set_methods({{"totp", "Приложение-аутентификатор"}, {"email", "Код на почту"}});
        w->account()->set_auth_screen(QStringLiteral("challenge-select"));
        break;
      case Form::code:
      case Form::code_busy:
        w->account()->set_auth_screen(QStringLiteral("2fa"));
        settle();
        set_field("code_field", QStringLiteral("123456"));
        w->account()->set_auth_busy(form == Form::code_busy);
        break;
    }
    settle();
  }
  // The TextButtons of the card whose focus ring shows.
  QStringList ringed() const {
    QStringList out;
    QQuickItem* card = find("auth_screen");
    if (!card) return out;
    for (const ItemInfo& i : QmlHarness::walk(card))
      if (i.object_name == QLatin1String("focusRing") && i.visible) out << i.item->parentItem()->objectName();
    return out;
  }
  // Tabs from the focused item until `name` has the focus; false when a whole round of
  // `limit` stops passes without it.
  bool tab_to(const QString& name, int limit = 12) {
    for (int i = 0; i < limit && focused() != name; ++i) key(Qt::Key_Tab);
    return focused() == name;
  }
};

// One round of Tab walks the form's fields and enabled buttons in tree order and comes back
// to the first; Shift+Tab walks the same round backwards. The ring shows on a focused button
// and nowhere else.
TEST_F(SignInKeyboard, TabOrderOfEachForm) {
  const TabCase cases[] = {
      {"sign-in", Form::sign_in,
       {"login_email", "login_password", "login_submit", "login_register_link", "login_forgot_link"}},
      {"sign-in with empty fields: the disabled button is passed over", Form::sign_in_empty,
       {"login_email", "login_password", "login_register_link", "login_forgot_link"}},
      {"registration", Form::registration,
       {"registration_name", "registration_email", "registration_password", "registration_repeat",
        "registration_submit", "registration_back"}},
      {"recovery", Form::recovery, {"recovery_email", "recovery_submit", "recovery_back"}},
      {"method choice", Form::method_choice, {"method_button_0", "method_button_1", "method_choice_back"}},
      {"code", Form::code, {"code_field", "code_submit", "code_back"}},
      {"code while busy: only \"Назад\" takes the focus", Form::code_busy, {"code_back"}},
  };
  for (const TabCase& c : cases) {
    SCOPED_TRACE(c.what);
    show(c.form);
    QQuickItem* first = item(c.order.first().toLatin1().constData());
    ASSERT_NE(first, nullptr);
    first->forceActiveFocus();
    settle();
    const qsizetype n = c.order.size();
    for (qsizetype i = 1; i <= n; ++i) {
      key(Qt::Key_Tab);
      const QString want = c.order.at(i % n);
      EXPECT_EQ(focused(), want) << "Tab " << i;
      QQuickItem* stop = find(want.toLatin1().constData());
      // A button wears its own ring (a field's ring belongs to its clear and reveal buttons).
      const bool is_button = stop &&
                             stop->findChild<QQuickItem*>(QStringLiteral("focusRing"), Qt::FindDirectChildrenOnly);
      EXPECT_EQ(ringed(), is_button ? QStringList{want} : QStringList{}) << "Tab " << i;
    }
    for (qsizetype i = 1; i <= n; ++i) {
      key(Qt::Key_Backtab, Qt::ShiftModifier);
      EXPECT_EQ(focused(), c.order.at((n - i % n) % n)) << "Shift+Tab " << i;
    }
    EXPECT_TRUE(take_raised().empty());
  }
}

// Each button reached with Tab and pressed with a key does what its click does.
TEST_F(SignInKeyboard, SpaceAndEnterPressEachButton) {
  struct Case {
    const char* what;
    Form form;
    const char* button;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::vector<Raised> raised;
    const char* form_after;
    const char* form_mode_after;
  };
  const Case cases[] = {
      {"Войти, Space", Form::sign_in, "login_submit", Qt::Key_Space, Qt::NoModifier,
       {{"on_login", {"me@zazi.test", "pw-1"}}}, "login_form", ""},
      {"Войти, Return", Form::sign_in, "login_submit", Qt::Key_Return, Qt::NoModifier,
       {{"on_login", {"me@zazi.test", "pw-1"}}}, "login_form", ""},
      {"Создать аккаунт, Space", Form::sign_in, "login_register_link", Qt::Key_Space, Qt::NoModifier, {},
       "registration_form", "register"},
      {"Создать аккаунт, Return", Form::sign_in_empty, "login_register_link", Qt::Key_Return, Qt::NoModifier, {},
       "registration_form", "register"},
      {"Забыли пароль?, keypad Enter", Form::sign_in, "login_forgot_link", Qt::Key_Enter, Qt::KeypadModifier, {},
       "recovery_form", "forgot"},
      {"Забыли пароль?, Space", Form::sign_in_empty, "login_forgot_link", Qt::Key_Space, Qt::NoModifier, {},
       "recovery_form", "forgot"},
      {"Зарегистрироваться, Return", Form::registration, "registration_submit", Qt::Key_Return, Qt::NoModifier,
       {{"on_register", {"Аня", "anya@zazi.test", "password1"}}}, "registration_form", "register"},
      {"Назад ко входу from registration, Space", Form::registration, "registration_back", Qt::Key_Space,
       Qt::NoModifier, {}, "login_form", ""},
      {"Отправить ссылку, Space", Form::recovery, "recovery_submit", Qt::Key_Space, Qt::NoModifier,
       {{"on_forgot_password", {"me@zazi.test"}}}, "recovery_form", "forgot"},
      {"Назад ко входу from recovery, keypad Enter", Form::recovery, "recovery_back", Qt::Key_Enter,
       Qt::KeypadModifier, {}, "login_form", ""},
      {"first method, Return", Form::method_choice, "method_button_0", Qt::Key_Return, Qt::NoModifier,
       {{"on_select_login_method", {"totp"}}}, "method_choice_form", ""},
      {"second method, Space", Form::method_choice, "method_button_1", Qt::Key_Space, Qt::NoModifier,
       {{"on_select_login_method", {"email"}}}, "method_choice_form", ""},
      {"Назад from the method choice, Space", Form::method_choice, "method_choice_back", Qt::Key_Space,
       Qt::NoModifier, {{"on_sign_in_back", {}}}, "method_choice_form", ""},
      {"Подтвердить, Space", Form::code, "code_submit", Qt::Key_Space, Qt::NoModifier,
       {{"on_submit_login_code", {"123456"}}}, "code_entry_form", ""},
      {"Назад from the code, Return", Form::code, "code_back", Qt::Key_Return, Qt::NoModifier,
       {{"on_sign_in_back", {}}}, "code_entry_form", ""},
      {"Назад from the code while busy, Space", Form::code_busy, "code_back", Qt::Key_Space, Qt::NoModifier,
       {{"on_sign_in_back", {}}}, "code_entry_form", ""},
  };
  const char* const firsts[] = {"login_email", "registration_name", "recovery_email", "method_button_0",
                                "code_field", "code_back"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    show(c.form);
    // Start at the form's first stop, as a user arriving with Tab would.
    for (const char* f : firsts) {
      if (QQuickItem* i = find(f); i && i->isVisible() && i->isEnabled()) {
        i->forceActiveFocus();
        break;
      }
    }
    settle();
    ASSERT_TRUE(tab_to(QString::fromLatin1(c.button))) << "focus on " << focused().toStdString();
    take_raised();
    key(c.key, c.modifiers);
    EXPECT_EQ(take_raised(), c.raised);
    EXPECT_TRUE(present(c.form_after));
    EXPECT_EQ(auth_form(), QString::fromLatin1(c.form_mode_after));
  }
}

// A new user signs up without the pointer: the sign-in form shows with the focus in its first
// field, Tab goes on to "Создать аккаунт", Space, then the registration form shows with the
// focus in its first field, and Tab goes from there to its button.
TEST_F(SignInKeyboard, RegistrationFromTheKeyboardAlone) {
  EXPECT_EQ(focused(), QStringLiteral("login_email"));
  ASSERT_TRUE(tab_to(QStringLiteral("login_register_link")));
  key(Qt::Key_Space);
  ASSERT_TRUE(present("registration_form"));
  EXPECT_EQ(focused(), QStringLiteral("registration_name"));
  type(QStringLiteral("Anya"));
  key(Qt::Key_Tab);
  type(QStringLiteral("anya@zazi.test"));
  key(Qt::Key_Tab);
  type(QStringLiteral("password1"));
  key(Qt::Key_Tab);
  type(QStringLiteral("password1"));
  key(Qt::Key_Tab);
  EXPECT_EQ(focused(), QStringLiteral("registration_submit"));
  key(Qt::Key_Return);
  EXPECT_EQ(take_raised(), (std::vector<Raised>{{"on_register", {"Anya", "anya@zazi.test", "password1"}}}));
}

}  // namespace zz::test
