// The two-step code dialog in the program's window: its tree and clicks with the callbacks
// recorded, then driven by the account feature itself over a scripted service, so that each
// answer is seen in the dialog, the settings switch and the toasts.

#include "account/account_harness.h"
#include "support/inert_root_view.h"
#include "profile/profile_fixture.h"

namespace zz::test {
namespace {

using account::Json;
using account::test::FakeApi;
using account::test::FakeDesktop;
using account::test::FakeProfilePanel;
using account::test::FakeSessionOwner;
using account::test::FakeShell;
using account::test::ManualThreads;

void open_code_dialog(ui::AppWindowBase* w, const QString& error = {}) {
  w->account()->set_two_factor_dialog_title("Включить двухэтапную проверку");
  w->account()->set_two_factor_dialog_message("Мы отправили код на почту аккаунта. Введите его ниже.");
  w->account()->set_two_factor_code_label("Код из письма");
  w->account()->set_two_factor_dialog_error(error);
  w->account()->set_two_factor_dialog_open(true);
}

// The typed view over the window; the window operations need the desktop and are not used here.
using View = zz::test::InertRootView;

// The window with the account feature behind its account callbacks; the service answers as
// scripted and its replies arrive when the test drains the queues.
struct AccountWindow : ProfileWindow {
  std::shared_ptr<FakeApi> api = std::make_shared<FakeApi>();
  std::unique_ptr<View> view;
  ManualThreads threads;
  FakeSessionOwner owner;
  FakeShell shell;
  std::unique_ptr<FakeProfilePanel> panel;
  FakeDesktop desktop;
  std::unique_ptr<account::AccountActions> actions;
  CallbackRecorder gate{nullptr};
  bool service_state = false;  // what the service holds

  AccountWindow() : ProfileWindow({1000, 700}, false) {
    if (!w) return;
    view = std::make_unique<View>(w);
    panel = std::make_unique<FakeProfilePanel>();
    actions = std::make_unique<account::AccountActions>(api, *view, owner, shell, *panel, desktop, threads.threads());
    ui::connect_root_callbacks(*w, gate, *actions, gate.shell, gate.updater, gate.chats, gate.messages, gate.call);
    store::Session s;
    s.access_token = "at";
    s.refresh_token = "rt";
    s.user_id = "u1";
    s.user_name = "Демо";
    owner.current = s;
    owner.saved = s;
    api->set_tokens(s.access_token, s.refresh_token);
    api->reply("POST /users/2fa/request", Json{{"message", ""}});
    api->on("GET /users/security-status", [this](const account::test::SentRequest&) {
      return api::ApiResult<Json>(Json{{"twoFactorEnabled", service_state}, {"emailVerified", true}});
    });
    api->reply("GET /users/sessions", Json::array());
  }
  // The switch flipped on: the request goes out and its answer opens the dialog.
  void request() {
    actions->on_request_2fa_change(true);
    threads.drain();
    settle();
  }
  void answer_confirm(api::ApiResult<Json> answer) {
    api->on("POST /users/2fa/confirm", [this, answer](const account::test::SentRequest&) {
      if (answer && answer.value().is_object() && answer.value().value("success", false) == true)
        service_state = true;
      return answer;
    });
  }
  QQuickItem* field() { return item("two_factor_code_field"); }
  void type_code(const QString& code) {
    QQuickItem* f = field();
    ASSERT_NE(f, nullptr);
    click(f);
    type(code);
    settle();
  }
  QString error_line() {
    QQuickItem* line = has("two_factor_code_text_b") ? h.find("two_factor_code_text_b") : nullptr;
    return line ? text_of(line) : QString("<none>");
  }
};

}  // namespace

// The tree: title, message line, field with its placeholder, error line and the two buttons,
// in order; the lines come and go with their texts.
TEST(TwoFactorCodeDialog, TreeAndLines) {
  ProfileWindow win;
  ASSERT_TRUE(win.show());
  open_code_dialog(win.w);
  ASSERT_NE(win.item("two_factor_card"), nullptr);
  const QStringList names = {"two_factor_title", "two_factor_code_text_a", "two_factor_code_field",
                             "two_factor_code_text_b", "two_factor_cancel_button", "two_factor_confirm_button"};
  EXPECT_EQ(win.present(names), (QStringList{"two_factor_title", "two_factor_code_text_a", "two_factor_code_field",
                                             "two_factor_cancel_button", "two_factor_confirm_button"}));
  EXPECT_EQ(win.h.find("two_factor_code_field")->property("placeholderText").toString(), "Код из письма");
  win.w->account()->set_two_factor_dialog_error("Неверный код");
  win.w->account()->set_two_factor_dialog_message("");
  win.settle();
  ASSERT_TRUE(QmlHarness::wait_until([&] {
    return scene_rect(win.h.find("two_factor_code_text_b")).y() > scene_rect(win.h.find("two_factor_code_field")).y();
  }));
  EXPECT_EQ(win.present(names), (QStringList{"two_factor_title", "two_factor_code_field", "two_factor_code_text_b",
                                             "two_factor_cancel_button", "two_factor_confirm_button"}));
  EXPECT_EQ(text_of(win.h.find("two_factor_code_text_b")), "Неверный код");
  const QRectF card = scene_rect(win.h.find("two_factor_card"));
  EXPECT_DOUBLE_EQ(card.width(), 380);
  EXPECT_NEAR(scene_rect(win.h.find("two_factor_confirm_button")).right(), card.right() - 22, 0.5);
  // The dialog takes the keyboard as it opens: the focus is in the code field, ready for
  // the code.
  EXPECT_TRUE(QmlHarness::wait_until(
      [&] { return win.h.find("two_factor_code_field")->property("hasFocus").toBool(); }));
}

// "Отмена", the dimmed area, Escape and the screen reader cancel; a click in the card raises
// nothing; "Подтвердить" and Enter hand over the code as typed.
TEST(TwoFactorCodeDialog, ClicksAndEnter) {
  ProfileWindow win;
  ASSERT_TRUE(win.show());
  open_code_dialog(win.w);
  QQuickItem* card = win.item("two_factor_card");
  ASSERT_NE(card, nullptr);
  win.take_raised();
  win.click_at(scene_rect(card).topLeft() + QPointF(8, 8));
  EXPECT_EQ(win.take_raised(), QStringList{});
  win.click_at({10, 10});
  win.click(win.h.find("two_factor_cancel_button"));
  ASSERT_TRUE(press_accessibly(win.h.find("two_factor_cancel_button")));
  QTest::keyClick(win.w, Qt::Key_Escape);
  EXPECT_EQ(win.take_raised(), (QStringList{"on_two_factor_dialog_cancel", "on_two_factor_dialog_cancel",
                                            "on_two_factor_dialog_cancel", "on_two_factor_dialog_cancel"}));
  win.raised->account.calls.clear();
  win.click(win.h.find("two_factor_code_field"));
  win.type(" 12 34");
  QTest::keyClick(win.w, Qt::Key_Return);
  win.click(win.h.find("two_factor_confirm_button"));
  EXPECT_EQ(win.raised->account.calls,
            (std::vector<std::string>{"on_confirm_2fa_change(\" 12 34\")", "on_confirm_2fa_change(\" 12 34\")"}));
  EXPECT_EQ(win.take_raised(), (QStringList{"on_confirm_2fa_change ***", "on_confirm_2fa_change ***"}));
}

// A long error on a low window: the card is held to H − 32 and scrolls to its buttons.
TEST(TwoFactorCodeDialog, TallCardScrolls) {
  ProfileWindow win({760, 480});
  ASSERT_TRUE(win.show());
  QString error;
  for (int i = 0; i < 40; ++i) error += "Сервис ответил длинной ошибкой. ";
  open_code_dialog(win.w, error);
  QQuickItem* card = win.item("two_factor_card");
  ASSERT_NE(card, nullptr);
  const QRectF k = scene_rect(card);
  EXPECT_DOUBLE_EQ(k.height(), 480 - 32);
  EXPECT_DOUBLE_EQ(k.y(), 16);
  EXPECT_TRUE(win.has("two_factor_scroll_bar"));
  QQuickItem* confirm = win.h.find("two_factor_confirm_button");
  EXPECT_GT(scene_rect(confirm).top(), k.bottom());
  win.wheel(k.center(), 30);
  EXPECT_LE(scene_rect(confirm).bottom(), k.bottom());
  win.take_raised();
  win.click(confirm);
  EXPECT_EQ(win.take_raised(), QStringList{"on_confirm_2fa_change ***"});
  // A short error fits: no bar, no clipping.
  win.w->account()->set_two_factor_dialog_error("Неверный код");
  EXPECT_FALSE(win.has("two_factor_scroll_bar"));
  EXPECT_FALSE(card->findChild<QQuickItem*>("two_factor_card_view")->clip());
}

// Each answer of the service, through the dialog: open or closed, the error line, the switch
// and the toasts. A success without "success": true is a refusal.
TEST(TwoFactorCodeDialog, ServiceAnswers) {
  struct Case {
    const char* what;
    api::ApiResult<Json> answer;
    bool closed;
    QString error;
  };
  const std::vector<Case> cases = {
      {"success", Json{{"success", true}}, true, "<none>"},
      {"empty object", Json::object(), false, "Неверный код"},
      {"refusal with an empty error", Json{{"success", false}, {"error", ""}}, false, "<none>"},
      {"refusal with an error", Json{{"success", false}, {"error", "Код не подошёл"}}, false, "Код не подошёл"},
      {"server error", api::ApiError::http(500, Json::object()), false, "Ошибка сервера (500)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AccountWindow win;
    ASSERT_TRUE(win.show());
    win.answer_confirm(c.answer);
    win.request();
    ASSERT_TRUE(win.w->account()->two_factor_dialog_open());
    // A blank code asks for one and sends nothing.
    win.type_code("   ");
    win.click(win.item("two_factor_confirm_button"));
    win.threads.drain();
    EXPECT_EQ(win.error_line(), "Введите код");
    EXPECT_TRUE(win.api->sent_to("/users/2fa/confirm").empty());
    // Enter confirms as the button does.
    win.type_code("111111");
    QTest::keyClick(win.w, Qt::Key_Return);
    win.threads.drain();
    win.settle();
    ASSERT_EQ(win.api->sent_to("/users/2fa/confirm").size(), 1u);
    EXPECT_EQ(win.api->sent_to("/users/2fa/confirm")[0].body, (Json{{"enabled", true}, {"code", "111111"}}));
    EXPECT_EQ(win.w->account()->two_factor_dialog_open(), !c.closed);
    EXPECT_EQ(win.w->account()->two_factor_switch_on(), c.closed);
    if (!c.closed) {
      EXPECT_EQ(win.error_line(), c.error);
    }
    EXPECT_EQ(win.shell.toasts,
              c.closed ? std::vector<std::string>{"Двухэтапная проверка включена"} : std::vector<std::string>{});
  }
}

// Cancel, then a late success: the switch takes the new state and the toast shows, but no
// dialog reopens. A late refusal after a new dialog opened leaves that dialog untouched, and a
// reopened dialog starts with an empty field and no error line.
TEST(TwoFactorCodeDialog, LateAnswersAfterCancel) {
  AccountWindow win;
  ASSERT_TRUE(win.show());
  win.answer_confirm(Json{{"success", true}});
  win.request();
  win.type_code("111111");
  win.click(win.item("two_factor_confirm_button"));
  win.threads.run_workers();  // the answer is on its way back
  win.click(win.item("two_factor_cancel_button"));
  win.settle();
  EXPECT_FALSE(win.w->account()->two_factor_dialog_open());
  EXPECT_FALSE(win.w->account()->two_factor_switch_on());
  win.threads.drain();
  win.settle();
  EXPECT_TRUE(win.w->account()->two_factor_switch_on());
  EXPECT_FALSE(win.w->account()->two_factor_dialog_open());
  EXPECT_FALSE(win.has("two_factor_card"));
  EXPECT_EQ(win.shell.toasts, std::vector<std::string>{"Двухэтапная проверка включена"});

  // A wrong code, then a cancel and a new dialog before the refusal arrives.
  win.shell.toasts.clear();
  win.answer_confirm(api::ApiResult<Json>(Json{{"success", false}, {"error", "Код не подошёл"}}));
  win.request();
  win.type_code("000000");
  win.click(win.item("two_factor_confirm_button"));
  win.threads.run_workers();
  std::deque<std::function<void()>> late = std::move(win.threads.ui);
  win.threads.ui.clear();
  ASSERT_FALSE(late.empty());
  win.click(win.item("two_factor_cancel_button"));
  win.settle();
  win.api->reply("POST /users/2fa/request", Json{{"message", "Код отправлен"}});
  win.request();
  QQuickItem* field = win.field();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->property("text").toString(), "");
  EXPECT_EQ(win.error_line(), "<none>");
  EXPECT_EQ(text_of(win.h.find("two_factor_code_text_a")), "Код отправлен");
  win.type_code("12");
  const bool switch_before = win.w->account()->two_factor_switch_on();
  for (auto& f : late) f();
  win.threads.drain();
  win.settle();
  EXPECT_TRUE(win.w->account()->two_factor_dialog_open());
  EXPECT_EQ(win.field(), field);
  EXPECT_EQ(field->property("text").toString(), "12");
  EXPECT_EQ(win.error_line(), "<none>");
  EXPECT_EQ(win.w->account()->two_factor_switch_on(), switch_before);
  EXPECT_TRUE(win.shell.toasts.empty());
}

}  // namespace zz::test
