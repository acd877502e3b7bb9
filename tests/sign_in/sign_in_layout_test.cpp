// The sign-in shell's geometry in windows of several sizes, alone in a bare window,
// and pictures of every form in the light and the dark theme from the real window.

#include <QQuickItem>
#include <cmath>

#include "sign_in_fixture.h"

namespace zz::test {
namespace {

// The shell alone in a bare window of the window's type: no main area, no overlays, and the
// sign-in callbacks it raises noted in `calls`.
const QByteArray kShellFixture = R"(
import QtQuick
import Zazi.MainWindow
import Zazi.SignIn
AppWindowBase {
    id: bare_window
    property var calls: []
    Connections {
        target: bare_window.account
        function onOn_login(email, password) {
            bare_window.calls = bare_window.calls.concat(["login:" + email + "/" + password])
        }
    }
    SignInShell {
        objectName: "shell"
        anchors.fill: parent
        account: bare_window.account
    }
}
)";

// Initial properties that size the fixture's window.
QVariantMap window_size(QSize size) { return {{"width", size.width()}, {"height", size.height()}}; }

QRectF scene_rect(QQuickItem* i) { return i ? i->mapRectToScene(QRectF(0, 0, i->width(), i->height())) : QRectF(); }

// The longest message line the program itself puts under the sign-in forms (the service's
// own error texts are usually shorter).
const QString kLongestMessage = QStringLiteral(
    "Для этого входа нужен способ подтверждения, который прототип пока не поддерживает. "
    "Подтвердите вход в мобильном приложении.");

}  // namespace

TEST(SignInShellLayout, CardPlacementForWindowSizes) {
  struct Case {
    const char* what;
    QSize window;
    const char* message;
  };
  const Case cases[] = {
      {"roomy", {1100, 720}, ""},
      {"narrow", {300, 700}, ""},
      {"short", {800, 300}, ""},
      {"long message", {800, 720}, "Очень длинное сообщение об ошибке, которое не помещается в одну строку "
                                   "карточки и переносится по словам на несколько строк."},
  };
  for (const Case& c : cases) {
    QmlHarness h;
    ASSERT_TRUE(h.load_text(kShellFixture, window_size(c.window))) << h.errors().toStdString();
    auto* app = qobject_cast<zz::ui::AppWindowBase*>(h.root());
    ASSERT_NE(app, nullptr);
    app->account()->set_auth_message(QString::fromUtf8(c.message));
    ASSERT_TRUE(h.show_and_wait());
    QQuickItem* card = h.find(QStringLiteral("auth_screen"));
    ASSERT_NE(card, nullptr);
    const QRectF r = scene_rect(card);
    const qreal W = c.window.width();
    const qreal H = c.window.height();
    EXPECT_EQ(r.width(), 400) << c.what;
    EXPECT_EQ(r.x(), std::max(W - 400, 0.0) / 2) << c.what;
    EXPECT_EQ(r.y(), std::max(H - r.height(), 0.0) / 2) << c.what;
    EXPECT_EQ(scene_rect(h.find(QStringLiteral("sign_in_backdrop"))), QRectF(0, 0, W, H)) << c.what;
    // Every form sits in the card's content column: x 32, width 336.
    QQuickItem* form = h.find(QStringLiteral("login_form"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(scene_rect(form).x() - r.x(), 32) << c.what;
    EXPECT_EQ(form->width(), 336) << c.what;
    // The card is as tall as its column wants (32 padding above and below) and never
    // squeezed by a short window.
    QQuickItem* last = h.find(std::string(c.message).empty() ? QStringLiteral("login_form")
                                                             : QStringLiteral("auth_message_text"));
    ASSERT_NE(last, nullptr);
    EXPECT_NEAR(scene_rect(last).bottom() + 32, r.bottom(), 0.5) << c.what;
    EXPECT_GE(r.height(), 300) << c.what;
  }
}

// The message line takes a cell and 14 px of spacing only while it shows; the links row
// splits the spare width equally; each form's button and field cells follow its spacing.
TEST(SignInShellLayout, ColumnCellsAndLinkRow) {
  QmlHarness h;
  ASSERT_TRUE(h.load_text(kShellFixture, window_size({900, 700}))) << h.errors().toStdString();
  ASSERT_TRUE(h.show_and_wait());
  auto* app = qobject_cast<zz::ui::AppWindowBase*>(h.root());
  ASSERT_NE(app, nullptr);
  QQuickItem* card = h.find(QStringLiteral("auth_screen"));
  ASSERT_NE(card, nullptr);
  const qreal plain = card->height();
  app->account()->set_auth_message(QStringLiteral(" "));
  // The layouts settle over a few polish passes: wait for them rather than for one loop turn.
  QQuickItem* line = nullptr;
  QmlHarness::wait_until([&] {
    line = h.find(QStringLiteral("auth_message_text"));
    return line && line->height() > 0 && std::abs(card->height() - (plain + 14 + line->height())) < 0.5;
  }, 3000);
  ASSERT_NE(line, nullptr);
  EXPECT_NEAR(card->height(), plain + 14 + line->height(), 0.5);

  QQuickItem* left = h.find(QStringLiteral("login_register_link"));
  QQuickItem* right = h.find(QStringLiteral("login_forgot_link"));
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(left->x(), 0);
  EXPECT_EQ(right->x(), left->width() + 8);
  EXPECT_NEAR(left->width() + 8 + right->width(), 336, 0.01);
  EXPECT_NEAR(left->width() - left->implicitWidth(), right->width() - right->implicitWidth(), 0.01);
  EXPECT_EQ(left->height(), 38);

  // Fields 32 high, buttons 38, 10 apart.
  QQuickItem* email = h.find(QStringLiteral("login_email"));
  QQuickItem* password = h.find(QStringLiteral("login_password"));
  QQuickItem* submit = h.find(QStringLiteral("login_submit"));
  EXPECT_EQ(email->height(), 32);
  EXPECT_EQ(password->y() - email->y(), 42);
  EXPECT_EQ(submit->y() - password->y(), 42);
  EXPECT_EQ(submit->height(), 38);
  EXPECT_EQ(submit->width(), 336);

  // The shell raises the window's callback with the form's texts.
  h.find(QStringLiteral("login_email"))->setProperty("text", QStringLiteral("a"));
  h.find(QStringLiteral("login_password"))->setProperty("text", QStringLiteral("b"));
  QMetaObject::invokeMethod(h.find(QStringLiteral("login_form")), "submit");
  EXPECT_EQ(app->property("calls").toStringList(), QStringList{QStringLiteral("login:a/b")});
}

// Pictures of every form in both themes, for a person to look at, each checked not blank.
class SignInPictures : public SignInWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(SignInPictures, EveryForm) {
  const bool dark = GetParam();
  zz::ui::ThemeColors::instance()->applyTheme(QString::fromLatin1(dark ? "dark" : "light"));
  zz::ui::StylePalette::instance()->setDark(dark);
  struct Shot {
    const char* name;
    std::function<void()> show;
  };
  const Shot shots[] = {
      {"sign-in",
       [&] {
         set_field("login_email", QStringLiteral("demo@zazi.test"));
         set_field("login_password", QStringLiteral("password"));
         w->account()->set_auth_message(QStringLiteral("Неверная почта или пароль"));
       }},
      {"sign-in-busy",
       [&] {
         set_field("login_email", QStringLiteral("demo@zazi.test"));
         w->account()->set_auth_busy(true);
       }},
      {"registration", [&] { fill_registration(QString(), QStringLiteral("password1"), QStringLiteral("password2")); }},
      {"recovery", [&] { set_auth_form(QStringLiteral("forgot")); }},
      {"method-choice",
       [&] {
         set_methods({{"totp", "Приложение-аутентификатор"}, {"email", "Код на почту"},
                      {"recovery_code", "Резервный код"}});
         w->account()->set_auth_screen(QStringLiteral("challenge-select"));
       }},
      {"code-2fa",
       [&] {
         w->account()->set_auth_screen(QStringLiteral("2fa"));
         settle();
         set_field("code_field", QStringLiteral("654321"));
       }},
      {"code-challenge",
       [&] {
         w->account()->set_auth_screen(QStringLiteral("challenge-code"));
         w->account()->set_auth_code_hint(QStringLiteral("Мы отправили код на c***@zazi.test"));
       }},
      // The focus ring on a primary and on a secondary button, reached with Tab.
      {"keyboard-focus-submit",
       [&] {
         set_field("login_email", QStringLiteral("demo@zazi.test"));
         set_field("login_password", QStringLiteral("password"));
         item("login_password")->forceActiveFocus();
         key(Qt::Key_Tab);
       }},
      {"keyboard-focus-link",
       [&] {
         item("login_password")->forceActiveFocus();
         key(Qt::Key_Tab);
       }},
  };
  for (const Shot& s : shots) {
    w->account()->set_auth_screen(QString());
    w->account()->set_auth_busy(false);
    w->account()->set_auth_message(QString());
    w->account()->set_auth_code_hint(QString());
    set_auth_form(QString());
    settle();
    s.show();
    settle();
    const QImage shot =
        h.screenshot(QStringLiteral("sign-in-%1-%2").arg(QString::fromLatin1(s.name), dark ? "dark" : "light"));
    ASSERT_FALSE(shot.isNull()) << s.name;
    EXPECT_GT(distinct_colours(shot), 8) << s.name;
    // The backdrop is the theme's window colour.
    EXPECT_EQ(shot.pixelColor(5, 5), zz::ui::ThemeColors::instance()->background()) << s.name;
  }

  // The smallest window with the tallest card: its top, and its bottom reached by the focus.
  h.window()->resize(760, 480);
  w->account()->set_auth_busy(false);
  w->account()->set_auth_screen(QString());
  set_auth_form(QStringLiteral("register"));
  w->account()->set_auth_message(kLongestMessage);
  settle();
  set_field("registration_name", QStringLiteral("Аня"));
  set_field("registration_password", QStringLiteral("password1"));
  set_field("registration_repeat", QStringLiteral("password2"));
  for (const char* part : {"top", "bottom"}) {
    if (std::string(part) == "bottom") {
      item("registration_repeat")->forceActiveFocus();
      key(Qt::Key_Tab);
      EXPECT_EQ(focused(), QStringLiteral("registration_back"));
    }
    const QImage shot = h.screenshot(
        QStringLiteral("sign-in-registration-760x480-%1-%2").arg(QString::fromLatin1(part), dark ? "dark" : "light"));
    ASSERT_FALSE(shot.isNull()) << part;
    EXPECT_EQ(shot.size(), QSize(760, 480)) << part;
    EXPECT_EQ(shot.pixelColor(5, 5), zz::ui::ThemeColors::instance()->background()) << part;
  }
}

// At the window's smallest size, 760 x 480, with the longest message line the program
// shows, every sign-in form keeps every control within reach: a card taller than the window
// scrolls (the wheel from its top to its bottom, the keyboard focus bringing each control it
// reaches fully into view, both ways round); a card that fits stays centred and the wheel
// moves nothing.
TEST_F(SignInWindow, SmallestWindowKeepsEveryControlInReach) {
  struct Case {
    const char* what;
    std::function<void()> show;
    QStringList stops;  // one Tab round, from the first
  };
  const Case cases[] = {
      {"sign-in",
       [&] {
         set_field("login_email", QStringLiteral("demo@zazi.test"));
         set_field("login_password", QStringLiteral("password"));
       },
       {"login_email", "login_password", "login_submit", "login_register_link", "login_forgot_link"}},
      {"registration with the mismatch note",
       [&] {
         fill_registration(QStringLiteral("anya@zazi.test"), QStringLiteral("password1"), QStringLiteral("password2"));
       },
       {"registration_name", "registration_email", "registration_password", "registration_repeat",
        "registration_back"}},
      {"registration ready to send",
       [&] {
         fill_registration(QStringLiteral("anya@zazi.test"), QStringLiteral("password1"), QStringLiteral("password1"));
       },
       {"registration_name", "registration_email", "registration_password", "registration_repeat",
        "registration_submit", "registration_back"}},
      {"recovery",
       [&] {
         set_auth_form(QStringLiteral("forgot"));
         settle();
         set_field("recovery_email", QStringLiteral("demo@zazi.test"));
       },
       {"recovery_email", "recovery_submit", "recovery_back"}},
      {"method choice",
       [&] {
         set_methods({{"totp", "Приложение-аутентификатор"}, {"email", "Код на почту"},
                      {"recovery_code", "Резервный код"}});
         w->account()->set_auth_screen(QStringLiteral("challenge-select"));
       },
       {"method_button_0", "method_button_1", "method_button_2", "method_choice_back"}},
      {"code with a prompt",
       [&] {
         w->account()->set_auth_screen(QStringLiteral("challenge-code"));
         w->account()->set_auth_code_hint(QStringLiteral("Ожидание подтверждения на другом устройстве…"));
         settle();
         set_field("code_field", QStringLiteral("123456"));
       },
       {"code_field", "code_submit", "code_back"}},
  };
  h.window()->resize(760, 480);
  settle();
  ASSERT_EQ(h.window()->size(), QSize(760, 480));
  QQuickItem* viewport = item("sign_in_viewport");
  ASSERT_NE(viewport, nullptr);
  int scrolled_forms = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w->account()->set_auth_screen(QString());
    w->account()->set_auth_busy(false);
    w->account()->set_auth_code_hint(QString());
    set_auth_form(QString());
    w->account()->set_auth_message(kLongestMessage);
    settle();
    c.show();
    settle();
    QQuickItem* card = item("auth_screen");
    ASSERT_NE(card, nullptr);
    QQuickItem* message = item("auth_message_text");
    ASSERT_NE(message, nullptr);
    const bool taller = card->height() > 480;
    scrolled_forms += taller ? 1 : 0;
    EXPECT_EQ(viewport->property("scrolls").toBool(), taller) << card->height();
    EXPECT_EQ(present("sign_in_scroll_indicator"), taller);
    EXPECT_EQ(viewport->property("contentY").toDouble(), 0);

    // The wheel: over the card and over the backdrop beside it.
    const QPointF over_card(380, 240);
    const QPointF beside(20, 240);
    if (taller) {
      for (int i = 0; i < 20; ++i) wheel(i % 2 ? beside : over_card, -1);
      EXPECT_NEAR(scene_rect(card).bottom(), 480, 0.5);
      EXPECT_LE(scene_rect(message).bottom(), 480);
      for (int i = 0; i < 20; ++i) wheel(i % 2 ? beside : over_card, +1);
      EXPECT_NEAR(scene_rect(card).top(), 0, 0.5);
    } else {
      const QRectF before = scene_rect(card);
      EXPECT_NEAR(before.top(), (480 - before.height()) / 2, 0.5);
      wheel(over_card, -3);
      wheel(beside, -3);
      EXPECT_EQ(scene_rect(card), before);
      EXPECT_EQ(viewport->property("contentY").toDouble(), 0);
    }

    // The keyboard: each stop in view when it takes the focus, forwards and backwards.
    item(c.stops.first().toLatin1().constData())->forceActiveFocus();
    settle();
    const qsizetype n = c.stops.size();
    auto check_in_view = [&](const QString& want, const char* how, qsizetype step) {
      EXPECT_EQ(focused(), want) << how << " " << step;
      const QRectF r = scene_rect(find(want.toLatin1().constData()));
      EXPECT_TRUE(r.top() >= 0 && r.bottom() <= 480)
          << how << " " << step << ": " << want.toStdString() << " at " << r.top() << ".." << r.bottom();
    };
    check_in_view(c.stops.first(), "start", 0);
    for (qsizetype i = 1; i <= n; ++i) {
      key(Qt::Key_Tab);
      check_in_view(c.stops.at(i % n), "Tab", i);
    }
    for (qsizetype i = 1; i <= n; ++i) {
      key(Qt::Key_Backtab, Qt::ShiftModifier);
      check_in_view(c.stops.at((n - i % n) % n), "Shift+Tab", i);
    }
    EXPECT_TRUE(take_raised().empty());
  }
  // The registration card is the one that needs the scrolling at this size.
  EXPECT_GE(scrolled_forms, 2);

  // A window grown past the card: the card is centred again and nothing scrolls.
  h.window()->resize(900, 800);
  settle();
  QQuickItem* card = item("auth_screen");
  EXPECT_FALSE(viewport->property("scrolls").toBool());
  EXPECT_EQ(viewport->property("contentY").toDouble(), 0);
  EXPECT_NEAR(scene_rect(card).top(), (800 - card->height()) / 2, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Themes, SignInPictures, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "dark" : "light"; });

}  // namespace zz::test
