// The sign-in screens in the real window: which form the window's sign-in properties show,
// what each form answers assistive technology, how the keyboard moves through it and what
// the window's callbacks receive.

#include <QAccessible>

#include "sign_in_demo.h"
#include "sign_in_fixture.h"

namespace zz::test {
namespace {

const QString kLogo = QStringLiteral("text:ZAZADERO");
const QString kSubtitle = QStringLiteral("text:Вход в аккаунт · Zazi для Windows 7, 8, 10");

QStringList card(const QStringList& form) { return QStringList{kLogo, kSubtitle} + form; }
QStringList button(const char* label) {
  return {QStringLiteral("button:") + QString::fromUtf8(label), QStringLiteral("text:") + QString::fromUtf8(label)};
}

const char* const kForms[] = {"login_form", "registration_form", "recovery_form", "method_choice_form",
                              "code_entry_form"};

}  // namespace

// The stage and the credentials-form choice pick exactly one form (or none for unknown
// values); the message line is there whenever the message is not empty.
TEST_F(SignInWindow, StageAndFormModePickTheForm) {
  struct Case {
    const char* what;
    const char* stage;
    const char* form_mode;
    const char* message;
    const char* form;  // nullptr: no form
  };
  const Case cases[] = {
      {"start", "", "", "", "login_form"},
      {"register link", "", "register", "", "registration_form"},
      {"forgot link", "", "forgot", "", "recovery_form"},
      {"challenge over register", "challenge-select", "register", "", "method_choice_form"},
      {"two-step", "2fa", "", "", "code_entry_form"},
      {"challenge code", "challenge-code", "forgot", "", "code_entry_form"},
      {"unknown stage", "passkey", "", "Ошибка", nullptr},
      {"stage compared whole", "2FA", "", "", nullptr},
      {"unknown form mode", "", "Register", " ", nullptr},
  };
  for (const Case& c : cases) {
    w->account()->set_auth_screen(QString::fromUtf8(c.stage));
    w->account()->set_auth_message(QString::fromUtf8(c.message));
    set_auth_form(QString::fromUtf8(c.form_mode));
    settle();
    for (const char* f : kForms)
      EXPECT_EQ(present(f), c.form && std::string(f) == c.form) << c.what << ": " << f;
    EXPECT_EQ(present("auth_message_text"), std::string(c.message) != "") << c.what;
  }
  // With no form the card holds the logo, the subtitle and the message only.
  EXPECT_EQ(accessible_tree(), card({QStringLiteral("text: ")}));
}

// The program's stage wins over the credentials form, and going back to the credentials
// stage shows the form the links last chose, new and empty.
TEST_F(SignInWindow, StageHidesTheCredentialsFormsAndBackRestoresThem) {
  click("login_register_link");
  ASSERT_TRUE(present("registration_form"));
  // The links choose the form, which the shell keeps.
  EXPECT_EQ(auth_form(), QStringLiteral("register"));
  set_field("registration_name", QStringLiteral("Аня"));
  w->account()->set_auth_screen(QStringLiteral("challenge-select"));
  settle();
  EXPECT_FALSE(present("registration_form"));
  EXPECT_TRUE(present("method_choice_form"));
  w->account()->set_auth_screen(QString());
  settle();
  ASSERT_TRUE(present("registration_form"));
  EXPECT_EQ(text_of("registration_name"), QString());
  click("registration_back");
  EXPECT_TRUE(present("login_form"));
  EXPECT_EQ(auth_form(), QString());
  click("login_forgot_link");
  EXPECT_TRUE(present("recovery_form"));
  EXPECT_EQ(auth_form(), QStringLiteral("forgot"));
  click("recovery_back");
  EXPECT_TRUE(present("login_form"));
  EXPECT_EQ(auth_form(), QString());
}

// What assistive technology finds on the card for each form, in tree order.
TEST_F(SignInWindow, AccessibleElementsOfEachForm) {
  struct Case {
    const char* what;
    std::function<void()> show;
    QStringList expected;
  };
  const Case cases[] = {
      {"sign-in", [] {},
       card(QStringList{"input:Почта", "input:Пароль"} + button("Войти") + button("Создать аккаунт") +
            button("Забыли пароль?"))},
      {"registration", [&] { set_auth_form(QStringLiteral("register")); },
       card(QStringList{"text:Регистрация", "input:Имя", "input:Почта", "input:Пароль", "input:Повтор пароля"} +
            button("Зарегистрироваться") +
            QStringList{"text:Регистрируясь, вы принимаете Условия использования и Политику "
                        "конфиденциальности на zazadero.app."} +
            button("Назад ко входу"))},
      {"recovery", [&] { set_auth_form(QStringLiteral("forgot")); },
       card(QStringList{"text:Восстановление пароля", "text:Пришлём ссылку для нового пароля на почту аккаунта.",
                        "input:Почта"} +
            button("Отправить ссылку") + button("Назад ко входу"))},
      {"method choice",
       [&] {
         set_methods({{"totp", "Приложение-аутентификатор"}, {"email", "Код на почту"}});
         w->account()->set_auth_screen(QStringLiteral("challenge-select"));
       },
       card(QStringList{"text:Подтвердите вход одним из способов:"} + button("Приложение-аутентификатор") +
            button("Код на почту") + button("Назад"))},
      {"two-step code", [&] { w->account()->set_auth_screen(QStringLiteral("2fa")); },
       card(QStringList{"text:Введите код двухфакторной аутентификации", "input:Код подтверждения"} +
            button("Подтвердить") + button("Назад"))},
      {"message line", [&] { w->account()->set_auth_message(QStringLiteral("Неверный пароль")); },
       card(QStringList{"input:Почта", "input:Пароль"} + button("Войти") + button("Создать аккаунт") +
            button("Забыли пароль?") + QStringList{"text:Неверный пароль"})},
  };
  for (const Case& c : cases) {
    w->account()->set_auth_screen(QString());
    w->account()->set_auth_message(QString());
    set_auth_form(QString());
    settle();
    c.show();
    settle();
    EXPECT_EQ(accessible_tree(), c.expected) << c.what;
  }
}

// Fields answer their label, placeholder and value; the password is masked, the one-time
// code is not; a disabled button ignores its default action.
TEST_F(SignInWindow, FieldAndButtonAccessibility) {
  set_field("login_email", QStringLiteral("a@zazi.test"));
  set_field("login_password", QStringLiteral("secret-pass"));
  QAccessibleInterface* email = acc(input_of(item("login_email")));
  QAccessibleInterface* password = acc(input_of(item("login_password")));
  ASSERT_NE(email, nullptr);
  ASSERT_NE(password, nullptr);
  EXPECT_EQ(email->text(QAccessible::Description).toStdString(), "Почта");
  EXPECT_EQ(email->text(QAccessible::Value).toStdString(), "a@zazi.test");
  EXPECT_FALSE(email->state().passwordEdit);
  EXPECT_TRUE(password->state().passwordEdit);
  EXPECT_EQ(input_of(item("login_password"))->property("echoMode").toInt(), 2);  // TextInput.Password
  EXPECT_EQ(password->text(QAccessible::Name).toStdString(), "Пароль");

  // Setting the value through the assistive interface is typing: the button follows.
  set_field("login_password", QString());
  EXPECT_FALSE(enabled("login_submit"));
  password->setText(QAccessible::Value, QStringLiteral("typed"));
  settle();
  EXPECT_TRUE(enabled("login_submit"));

  // A disabled button ignores its default action.
  w->account()->set_auth_busy(true);
  settle();
  QAccessibleInterface* submit = acc(item("login_submit"));
  ASSERT_NE(submit, nullptr);
  EXPECT_EQ(submit->text(QAccessible::Name).toStdString(), "Вход…");
  press_action("login_submit");
  EXPECT_TRUE(take_raised().empty());
  w->account()->set_auth_busy(false);
  settle();
  press_action("login_submit");
  EXPECT_EQ(take_raised(), (std::vector<Raised>{{"on_login", {"a@zazi.test", "typed"}}}));

  // The one-time code is typed in plain sight: no mask, no show button, and assistive
  // technology reads what was typed.
  w->account()->set_auth_screen(QStringLiteral("2fa"));
  settle();
  set_field("code_field", QStringLiteral("RECOVERY-1234"));
  item("code_field")->forceActiveFocus();
  settle();
  QQuickItem* code_input = input_of(item("code_field"));
  QAccessibleInterface* code = acc(code_input);
  ASSERT_NE(code, nullptr);
  EXPECT_FALSE(code->state().passwordEdit);
  EXPECT_EQ(code_input->property("echoMode").toInt(), 0);  // TextInput.Normal
  EXPECT_EQ(code->text(QAccessible::Value).toStdString(), "RECOVERY-1234");
  EXPECT_EQ(code->text(QAccessible::Name).toStdString(), "Код подтверждения");
  QQuickItem* reveal = item("code_field")->findChild<QQuickItem*>(QStringLiteral("revealButton"));
  ASSERT_NE(reveal, nullptr);
  EXPECT_FALSE(reveal->isVisible());
  EXPECT_FALSE(item("code_field")->property("revealButtonShown").toBool());
}

// The sign-in form's button rule and what reaches the window: texts as typed, Enter in the
// password field submitting whatever the button's state, Enter in the e-mail field nothing.
TEST_F(SignInWindow, SignInFormSubmitRules) {
  struct Case {
    const char* what;
    const char* email;
    const char* password;
    bool button_enabled;
  };
  const Case cases[] = {
      {"both empty", "", "", false},
      {"no e-mail", "", "pw", false},
      {"no password", "a@zazi.test", "", false},
      {"a space counts", " ", "pw", true},
      {"long password", "a@zazi.test", "0123456789012345678901234567890123456789012345678901234567890123456789"
                                       "012345678901234567890123456789", true},
  };
  for (const Case& c : cases) {
    set_field("login_email", QString::fromUtf8(c.email));
    set_field("login_password", QString::fromUtf8(c.password));
    EXPECT_EQ(enabled("login_submit"), c.button_enabled) << c.what;
    take_raised();
    click("login_submit");
    const std::vector<Raised> expected = {{"on_login", {QString::fromUtf8(c.email), QString::fromUtf8(c.password)}}};
    EXPECT_EQ(take_raised(), c.button_enabled ? expected : std::vector<Raised>{}) << c.what;
    item("login_password")->forceActiveFocus();
    key(Qt::Key_Return);
    EXPECT_EQ(take_raised(), expected) << c.what << " (Enter)";
    item("login_email")->forceActiveFocus();
    key(Qt::Key_Return);
    EXPECT_TRUE(take_raised().empty()) << c.what << " (Enter in the e-mail field)";
  }
}

// Tab walks the fields of each form in order; typing lands in the focused field; Enter
// submits only where the form says so.
TEST_F(SignInWindow, KeyboardFlow) {
  // Sign-in: Tab from the e-mail to the password, type, Enter submits.
  item("login_email")->forceActiveFocus();
  type(QStringLiteral("me@zazi.test"));
  key(Qt::Key_Tab);
  EXPECT_EQ(focused(), QStringLiteral("login_password"));
  type(QStringLiteral("pw 1"));
  key(Qt::Key_Tab);
  EXPECT_EQ(focused(), QStringLiteral("login_submit"));
  key(Qt::Key_Backtab);
  EXPECT_EQ(focused(), QStringLiteral("login_password"));
  key(Qt::Key_Return);
  EXPECT_EQ(take_raised(), (std::vector<Raised>{{"on_login", {"me@zazi.test", "pw 1"}}}));

  // While a request runs the fields take no typing and no Enter.
  w->account()->set_auth_busy(true);
  settle();
  type(QStringLiteral("x"));
  key(Qt::Key_Return);
  EXPECT_TRUE(take_raised().empty());
  EXPECT_EQ(text_of("login_password"), QStringLiteral("pw 1"));
  w->account()->set_auth_busy(false);
  settle();

  // Registration: four fields in order, none submits on Enter; the disabled submit button is
  // passed over.
  click("login_register_link");
  item("registration_name")->forceActiveFocus();
  const char* order[] = {"registration_email", "registration_password", "registration_repeat", "registration_back"};
  for (const char* next : order) {
    key(Qt::Key_Return);
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), QString::fromLatin1(next));
  }
  EXPECT_TRUE(take_raised().empty());

  // Recovery: Enter in the field does nothing.
  click("registration_back");
  click("login_forgot_link");
  item("recovery_email")->forceActiveFocus();
  type(QStringLiteral("me@zazi.test"));
  key(Qt::Key_Return);
  EXPECT_TRUE(take_raised().empty());

  // Code entry: Enter submits the text unchanged, even an empty one.
  w->account()->set_auth_screen(QStringLiteral("challenge-code"));
  settle();
  item("code_field")->forceActiveFocus();
  key(Qt::Key_Return);
  type(QStringLiteral(" 123 "));
  key(Qt::Key_Enter);
  EXPECT_EQ(take_raised(), (std::vector<Raised>{{"on_submit_login_code", {""}}, {"on_submit_login_code", {" 123 "}}}));
}

// The registration form's note and button rule, and what it sends.
TEST_F(SignInWindow, RegistrationRules) {
  set_auth_form(QStringLiteral("register"));
  settle();
  struct Case {
    const char* what;
    const char* name;
    const char* email;
    const char* password;
    const char* repeat;
    bool note;
    bool button;
  };
  const Case cases[] = {
      {"empty", "", "", "", "", false, false},
      {"repeat missing", "Аня", "a@zazi.test", "password1", "", false, false},
      {"only the repeat", "Аня", "a@zazi.test", "", "password1", true, false},
      {"trailing space", "Аня", "a@zazi.test", "password1", "password1 ", true, false},
      {"letter case", "Аня", "a@zazi.test", "Password1", "password1", true, false},
      {"spaces for a name", "   ", "a@zazi.test", "password1", "password1", false, true},
      {"lengths are the service's", "0123456789012345678901234567890", "x", "short", "short", false, true},
      {"no e-mail", "Аня", "", "password1", "password1", false, false},
  };
  for (const Case& c : cases) {
    set_field("registration_name", QString::fromUtf8(c.name));
    set_field("registration_email", QString::fromUtf8(c.email));
    set_field("registration_password", QString::fromUtf8(c.password));
    set_field("registration_repeat", QString::fromUtf8(c.repeat));
    EXPECT_EQ(present("registration_mismatch_slot"), c.note) << c.what;
    EXPECT_EQ(enabled("registration_submit"), c.button) << c.what;
    take_raised();
    click("registration_submit");
    const std::vector<Raised> sent = {
        {"on_register", {QString::fromUtf8(c.name), QString::fromUtf8(c.email), QString::fromUtf8(c.password)}}};
    EXPECT_EQ(take_raised(), c.button ? sent : std::vector<Raised>{}) << c.what;
  }
  // The note takes a cell of its own only while it shows.
  set_field("registration_repeat", QStringLiteral("other"));
  const qreal with_note = item("registration_form")->height();
  set_field("registration_repeat", QString());
  EXPECT_GT(with_note, item("registration_form")->height() + 10);

  // While busy: fields and submit disabled with the busy label, the back button works.
  set_field("registration_repeat", QStringLiteral("password1"));
  w->account()->set_auth_busy(true);
  settle();
  for (const char* f : {"registration_name", "registration_email", "registration_password", "registration_repeat",
                        "registration_submit"})
    EXPECT_FALSE(enabled(f)) << f;
  EXPECT_EQ(text_of("registration_submit"), QStringLiteral("Создание…"));
  click("registration_back");
  EXPECT_TRUE(present("login_form"));
  click("login_register_link");
  EXPECT_EQ(text_of("registration_name"), QString());
  EXPECT_FALSE(present("registration_mismatch_slot"));
}

// The recovery form: enabled by a non-empty address (spaces count), unaffected by its own
// requests, so every click sends one more.
TEST_F(SignInWindow, RecoveryRules) {
  set_auth_form(QStringLiteral("forgot"));
  settle();
  EXPECT_FALSE(enabled("recovery_submit"));
  set_field("recovery_email", QStringLiteral("  "));
  EXPECT_TRUE(enabled("recovery_submit"));
  click("recovery_submit");
  click("recovery_submit");
  EXPECT_EQ(take_raised(), (std::vector<Raised>{{"on_forgot_password", {"  "}}, {"on_forgot_password", {"  "}}}));
  EXPECT_EQ(text_of("recovery_email"), QStringLiteral("  "));
  w->account()->set_auth_busy(true);
  settle();
  EXPECT_FALSE(enabled("recovery_submit"));
  EXPECT_EQ(text_of("recovery_submit"), QStringLiteral("Отправить ссылку"));
  EXPECT_TRUE(enabled("recovery_back"));
}

// Method buttons follow the model in order; a click sends the row's id; while a request runs
// only "Назад" still works; a new model gives a fresh list.
TEST_F(SignInWindow, MethodChoice) {
  set_methods({{"totp", "Приложение-аутентификатор"}, {"email", "Код на почту"}});
  w->account()->set_auth_screen(QStringLiteral("challenge-select"));
  settle();
  EXPECT_EQ(text_of("method_button_0"), QStringLiteral("Приложение-аутентификатор"));
  EXPECT_EQ(text_of("method_button_1"), QStringLiteral("Код на почту"));
  click("method_button_1");
  press_action("method_button_0");
  EXPECT_EQ(take_raised(), (std::vector<Raised>{{"on_select_login_method", {"email"}},
                                                {"on_select_login_method", {"totp"}}}));
  w->account()->set_auth_busy(true);
  settle();
  EXPECT_FALSE(enabled("method_button_0"));
  EXPECT_FALSE(enabled("method_button_1"));
  click("method_button_0");
  click("method_choice_back");
  EXPECT_EQ(take_raised(), (std::vector<Raised>{{"on_sign_in_back", {}}}));

  // A row changed in place renames its button; a new list replaces the buttons.
  w->account()->set_auth_busy(false);
  set_methods({{"recovery_code", "Резервный код"}});
  EXPECT_EQ(text_of("method_button_0"), QStringLiteral("Резервный код"));
  EXPECT_EQ(find("method_button_1"), nullptr);
  click("method_button_0");
  EXPECT_EQ(take_raised(), (std::vector<Raised>{{"on_select_login_method", {"recovery_code"}}}));

  // A label wider than the card's content widens its button only.
  const QString wide = QString(60, QChar(u'Ш'));
  set_methods({{"email", wide}});
  QQuickItem* b = item("method_button_0");
  ASSERT_NE(b, nullptr);
  EXPECT_GT(b->width(), 336);
  EXPECT_EQ(item("method_choice_explanation")->width(), 336);
  EXPECT_EQ(item("method_choice_back")->width(), 336);
}

// The code form's prompt by stage and prompt text, the busy state, a kept code on a
// "waiting" prompt, and "Назад".
TEST_F(SignInWindow, CodeEntry) {
  struct Case {
    const char* stage;
    const char* prompt;
    const char* shown;
  };
  const Case cases[] = {
      {"2fa", "", "Введите код двухфакторной аутентификации"},
      {"challenge-code", "", "Введите код подтверждения"},
      {"2fa", "Мы отправили код на c***@zazi.test", "Мы отправили код на c***@zazi.test"},
      {"challenge-code", "Введите код из приложения", "Введите код из приложения"},
  };
  for (const Case& c : cases) {
    w->account()->set_auth_screen(QString::fromUtf8(c.stage));
    w->account()->set_auth_code_hint(QString::fromUtf8(c.prompt));
    settle();
    EXPECT_EQ(text_of("code_prompt").toStdString(), c.shown) << c.stage;
  }
  EXPECT_FALSE(enabled("code_submit"));
  set_field("code_field", QStringLiteral("   "));
  EXPECT_TRUE(enabled("code_submit"));
  set_field("code_field", QStringLiteral("123456"));
  click("code_submit");
  w->account()->set_auth_busy(true);
  settle();
  EXPECT_FALSE(enabled("code_field"));
  EXPECT_FALSE(enabled("code_submit"));
  EXPECT_EQ(text_of("code_submit"), QStringLiteral("Проверка…"));
  // The service waits for another device: the prompt changes, the code stays.
  w->account()->set_auth_busy(false);
  w->account()->set_auth_code_hint(QStringLiteral("Ожидание подтверждения на другом устройстве…"));
  settle();
  EXPECT_EQ(text_of("code_prompt"), QStringLiteral("Ожидание подтверждения на другом устройстве…"));
  EXPECT_EQ(text_of("code_field"), QStringLiteral("123456"));
  EXPECT_EQ(text_of("code_submit"), QStringLiteral("Подтвердить"));
  click("code_back");
  EXPECT_EQ(take_raised(), (std::vector<Raised>{{"on_submit_login_code", {"123456"}}, {"on_sign_in_back", {}}}));
  // The program ends the stage; the next code stage starts empty.
  w->account()->set_auth_screen(QString());
  settle();
  EXPECT_TRUE(present("login_form"));
  w->account()->set_auth_screen(QStringLiteral("2fa"));
  settle();
  EXPECT_EQ(text_of("code_field"), QString());
}

// While busy the sign-in form disables its inputs but its links still switch forms, and the
// typed texts survive a failed request.
TEST_F(SignInWindow, SignInFormWhileBusy) {
  set_field("login_email", QStringLiteral("a@zazi.test"));
  set_field("login_password", QStringLiteral("pw"));
  w->account()->set_auth_busy(true);
  settle();
  EXPECT_FALSE(enabled("login_email"));
  EXPECT_FALSE(enabled("login_password"));
  EXPECT_FALSE(enabled("login_submit"));
  EXPECT_EQ(text_of("login_submit"), QStringLiteral("Вход…"));
  w->account()->set_auth_busy(false);
  w->account()->set_auth_message(QStringLiteral("Неверный пароль"));
  settle();
  EXPECT_TRUE(enabled("login_submit"));
  EXPECT_EQ(text_of("login_email"), QStringLiteral("a@zazi.test"));
  EXPECT_EQ(text_of("login_password"), QStringLiteral("pw"));
  w->account()->set_auth_busy(true);
  settle();
  click("login_register_link");
  EXPECT_TRUE(present("registration_form"));
  click("registration_back");
  EXPECT_EQ(text_of("login_email"), QString());
}

// A window that signs in drops the whole shell; signing out shows a new one at the sign-in
// form with the reason in the message line.
TEST_F(SignInWindow, ShellFollowsSignedIn) {
  click("login_register_link");
  w->shell()->set_signed_in(true);
  settle();
  EXPECT_EQ(find("sign_in_shell"), nullptr);
  w->account()->set_auth_message(QStringLiteral("Сеанс истёк, войдите снова"));
  w->shell()->set_signed_in(false);
  settle();
  EXPECT_TRUE(present("login_form"));
  EXPECT_EQ(auth_form(), QString());
  EXPECT_EQ(text_of("auth_message_text"), QStringLiteral("Сеанс истёк, войдите снова"));
}

}  // namespace zz::test

namespace zz::test {

// Each sign-in demo screen shows its form from a signed-in window; other names change nothing.
TEST_F(SignInWindow, DemoScreens) {
  struct Case {
    const char* name;
    const char* form;
    const char* first_line;  // the first accessible element after the subtitle
  };
  const Case cases[] = {
      {"register", "registration_form", "text:Регистрация"},
      {"sign-in", "login_form", "input:Почта"},
      {"forgot-password", "recovery_form", "text:Восстановление пароля"},
      {"sign-in-methods", "method_choice_form", "text:Подтвердите вход одним из способов:"},
      {"sign-in-code", "code_entry_form", "text:Мы отправили код на почту"},
      {"sign-in-2fa", "code_entry_form", "text:Введите код двухфакторной аутентификации"},
  };
  const auto show_demo = [this](const QString& name) {
    return zz::ui::show_sign_in_demo(w->account(), w->shell(), w->contentItem(), name);
  };
  EXPECT_EQ(zz::ui::sign_in_demo_screens().size(), static_cast<qsizetype>(std::size(cases)));
  for (const Case& c : cases) {
    w->shell()->set_signed_in(true);
    w->account()->set_auth_message(QStringLiteral("старое"));
    settle();
    ASSERT_TRUE(show_demo(QString::fromLatin1(c.name))) << c.name;
    settle();
    EXPECT_FALSE(w->shell()->signed_in()) << c.name;
    for (const char* f : kForms) EXPECT_EQ(present(f), std::string(f) == c.form) << c.name << ": " << f;
    const QStringList tree = accessible_tree();
    ASSERT_GT(tree.size(), 2) << c.name;
    EXPECT_EQ(tree.at(2), QString::fromUtf8(c.first_line)) << c.name;
    EXPECT_FALSE(present("auth_message_text")) << c.name;
  }
  // The method screen offers the three known methods.
  ASSERT_TRUE(show_demo(QStringLiteral("sign-in-methods")));
  settle();
  EXPECT_EQ(text_of("method_button_2"), QStringLiteral("Резервный код"));
  w->shell()->set_signed_in(true);
  settle();
  for (const char* other : {"Sign-in", "group", "", "sign-in "}) {
    EXPECT_FALSE(show_demo(QString::fromLatin1(other))) << other;
    EXPECT_TRUE(w->shell()->signed_in()) << other;
  }
  // Without the parts or the scene it shows nothing.
  EXPECT_FALSE(zz::ui::show_sign_in_demo(nullptr, w->shell(), w->contentItem(), QStringLiteral("sign-in")));
  EXPECT_FALSE(zz::ui::show_sign_in_demo(w->account(), nullptr, w->contentItem(), QStringLiteral("sign-in")));
  EXPECT_FALSE(zz::ui::show_sign_in_demo(w->account(), w->shell(), nullptr, QStringLiteral("sign-in")));
  EXPECT_TRUE(w->shell()->signed_in());
}

}  // namespace zz::test
