#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QThread>
#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <QQmlApplicationEngine>
#include <algorithm>

#include <QQmlExpression>

#include "app/qt_main_window.h"
#include "app/qt_ui_loop.h"
#include "app/window_setup.h"
#include "main_window/account_part.h"
#include "main_window/app_window_base.h"
#include "main_window/call_part.h"
#include "main_window/root_callback_connections.h"
#include "main_window/row_list_model.h"
#include "main_window/shell_part.h"
#include "shell/app_state.h"
#include "shell/ui_thread.h"
#include "window/recording_callbacks.h"

namespace {

using zz::shell::AppState;

void pump_until(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

struct QtLoopFixture {
  QtLoopFixture() {
    zz::shell::install_ui_loop(std::make_shared<zz::app::QtUiLoop>());
    zz::shell::install_app_state(std::make_unique<AppState>());
  }
  ~QtLoopFixture() {
    zz::shell::take_app_state();
    zz::shell::withdraw_ui_loop();
  }
};

// Results posted from many threads arrive on the UI thread only, each thread's in the order
// it posted them.
TEST(QtHandBack, ManyThreadsInOrderOnTheUiThread) {
  QtLoopFixture f;
  constexpr int kThreads = 8;
  constexpr int kPosts = 500;
  std::map<int, std::vector<int>> seen;
  int off_thread = 0;
  const auto ui_thread = std::this_thread::get_id();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &seen, &off_thread, ui_thread] {
      for (int i = 0; i < kPosts; ++i) {
        zz::shell::post_to_ui([t, i, &seen, &off_thread, ui_thread](AppState&) {
          if (std::this_thread::get_id() != ui_thread) ++off_thread;
          seen[t].push_back(i);
        });
      }
    });
  }
  for (auto& th : threads) th.join();
  pump_until([&] {
    std::size_t n = 0;
    for (auto& [k, v] : seen) n += v.size();
    return n == kThreads * kPosts;
  });
  EXPECT_EQ(off_thread, 0);
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kThreads));
  for (auto& [t, v] : seen) {
    ASSERT_EQ(v.size(), static_cast<std::size_t>(kPosts)) << "thread " << t;
    for (int i = 0; i < kPosts; ++i) ASSERT_EQ(v[i], i) << "thread " << t;
  }
}

// Once the loop is withdrawn (the application object is about to go), late results are
// dropped instead of reaching it; without a state they do nothing.
TEST(QtHandBack, DroppedAfterWithdrawalAndWithoutState) {
  QtLoopFixture f;
  int runs = 0;
  zz::shell::take_app_state();
  zz::shell::post_to_ui([&](AppState&) { ++runs; });
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 0);
  zz::shell::install_app_state(std::make_unique<AppState>());
  zz::shell::withdraw_ui_loop();
  EXPECT_FALSE(zz::shell::ui_proxy_ready());
  std::thread([&] { zz::shell::post_to_ui([&](AppState&) { ++runs; }); }).join();
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 0);
}

// A run that ended leaves no work behind in the toolkit's loop for the next run of the same
// process (the tests start several): a timer it set (a toast's clearing, a retry) and a result
// handed over but not yet run are dropped with its loop, never run against the next run's
// state. The next run's own work runs.
TEST(QtHandBack, WorkLeftByAnEndedRunNeverReachesTheNext) {
  const struct {
    const char* what;
    std::function<void(std::function<void(AppState&)>)> hand_over;
  } cases[] = {
      {"a timer", [](auto action) { zz::shell::ui_single_shot(std::chrono::milliseconds(20), std::move(action)); }},
      {"a timer of no delay",
       [](auto action) { zz::shell::ui_single_shot(std::chrono::milliseconds(0), std::move(action)); }},
      {"a result handed over", [](auto action) { zz::shell::post_to_ui(std::move(action)); }},
      {"a result from another thread",
       [](auto action) { std::thread([&] { zz::shell::post_to_ui(std::move(action)); }).join(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int ended_runs_work = 0;
    {
      QtLoopFixture ended;
      c.hand_over([&](AppState&) { ++ended_runs_work; });
    }
    QtLoopFixture next;
    bool next_runs_work = false;
    zz::shell::ui_single_shot(std::chrono::milliseconds(60), [&](AppState&) { next_runs_work = true; });
    pump_until([&] { return next_runs_work; });
    EXPECT_TRUE(next_runs_work);
    EXPECT_EQ(ended_runs_work, 0) << "the ended run's work ran against the next run's state";
  }
}

TEST(QtHandBack, SingleShotWaitsForItsDelay) {
  QtLoopFixture f;
  bool fired = false;
  zz::shell::ui_single_shot(std::chrono::milliseconds(30), [&](AppState&) { fired = true; });
  QCoreApplication::processEvents();
  EXPECT_FALSE(fired);
  pump_until([&] { return fired; });
  EXPECT_TRUE(fired);
}

// The program's own window, loaded as start-up loads it.
struct ProgramWindow {
  QQmlApplicationEngine engine;
  zz::ui::AppWindowBase* window = nullptr;
  ProgramWindow() {
    zz::app::add_program_import_paths(engine);
    engine.load(zz::app::root_component_url());
    if (!engine.rootObjects().isEmpty()) window = qobject_cast<zz::ui::AppWindowBase*>(engine.rootObjects().first());
  }
  QVariant eval(const QString& js) {
    QQmlExpression expr(engine.contextForObject(window), window, js);
    QVariant v = expr.evaluate();
    EXPECT_FALSE(expr.hasError()) << expr.error().toString().toStdString();
    return v;
  }
};

// Runs every call at once and keeps what it was given to trace.
struct RecordingGate : zz::window::CallbackGate {
  bool run(std::string_view traced, bool deferred, std::function<bool()> call) override {
    this->traced.push_back(std::string(traced) + (deferred ? " [deferred]" : ""));
    return call();
  }
  std::vector<std::string> traced;
};

struct ConnectedWindow : ProgramWindow {
  RecordingGate gate;
  zz::window::RecordingAccountCallbacks account;
  zz::window::RecordingShellCallbacks shell;
  zz::window::RecordingUpdaterCallbacks updater;
  zz::window::RecordingChatsCallbacks chats;
  zz::window::RecordingMessagesCallbacks messages;
  zz::window::RecordingCallCallbacks call;
  ConnectedWindow() {
    if (window) zz::ui::connect_root_callbacks(*window, gate, account, shell, updater, chats, messages, call);
  }
};

// QML raises a callback by calling it on its feature's part; the call reaches its owner's
// method with the arguments in order and typed, through the gate; a callback with a result
// answers its owner's answer.
TEST(QtCallbacks, EveryCallbackReachesItsOwner) {
  ConnectedWindow w;
  ASSERT_NE(w.window, nullptr);
  w.eval("account.on_login('a@b.c', 'pass')");
  w.eval("account.on_font_size_changed(18)");
  w.eval("account.on_sound_toggled(true)");
  w.eval("shell.on_confirm_dialog_result(false)");
  w.eval("shell.on_picker_item_activated('u7')");
  w.eval("updater.on_auto_update_toggled(true)");
  w.eval("messages.on_poll_vote('m1', 2)");
  w.eval("messages.on_send_text('привет')");
  w.eval("call.on_call_start(true)");
  w.eval("messages.on_photo_open_externally()");
  w.eval("messages.on_send_files()");
  EXPECT_EQ(w.account.calls, (std::vector<std::string>{R"(on_login("a@b.c", "pass"))", "on_font_size_changed(18)",
                                                       "on_sound_toggled(true)"}));
  EXPECT_EQ(w.shell.calls, (std::vector<std::string>{"on_confirm_dialog_result(false)",
                                                     R"(on_picker_item_activated("u7"))"}));
  EXPECT_EQ(w.updater.calls, std::vector<std::string>{"on_auto_update_toggled(true)"});
  EXPECT_EQ(w.messages.calls, (std::vector<std::string>{R"(on_poll_vote("m1", 2))", R"(on_send_text("привет"))",
                                                      "on_photo_open_externally()", "on_send_files()"}));
  EXPECT_EQ(w.call.calls, std::vector<std::string>{"on_call_start(true)"});
  EXPECT_EQ(w.gate.traced.size(), 11u);
  // The one callback with a result: its owner's answer decides whether the text field pastes.
  for (bool taken : {true, false}) {
    w.messages.answer = taken;
    EXPECT_EQ(w.eval("messages.on_clipboard_paste()").toBool(), taken);
  }
  EXPECT_EQ(w.messages.calls.back(), "on_clipboard_paste()");
}

// A trace of the callbacks never sees a password or a code, while the owner gets what was typed.
TEST(QtCallbacks, TracesHideSecretArguments) {
  ConnectedWindow w;
  ASSERT_NE(w.window, nullptr);
  const std::string hidden = zz::window::CallbackGate::kHiddenArgument;
  struct Case {
    const char* call;
    std::string owner_got;
    std::string traced;
  };
  const Case cases[] = {
      {"account.on_login('a@b.c', 'pass word 1')", R"(on_login("a@b.c", "pass word 1"))",
       R"(on_login("a@b.c", )" + hidden + ")"},
      {"account.on_register('Ann', 'a@b.c', 'secret-2')", R"(on_register("Ann", "a@b.c", "secret-2"))",
       R"(on_register("Ann", "a@b.c", )" + hidden + ")"},
      {"account.on_submit_login_code(' 123456 ')", R"(on_submit_login_code(" 123456 "))",
       "on_submit_login_code(" + hidden + ")"},
      {"account.on_confirm_2fa_change('654321')", R"(on_confirm_2fa_change("654321"))",
       "on_confirm_2fa_change(" + hidden + ")"},
      // An empty secret is hidden too: a trace must not tell an empty password from a typed one.
      {"account.on_login('a@b.c', '')", R"(on_login("a@b.c", ""))", R"(on_login("a@b.c", )" + hidden + ")"},
      // Arguments that are no secret pass unchanged.
      {"account.on_forgot_password('a@b.c')", R"(on_forgot_password("a@b.c"))", R"(on_forgot_password("a@b.c"))"},
      {"account.on_select_login_method('email')", R"(on_select_login_method("email"))",
       R"(on_select_login_method("email"))"},
  };
  for (const Case& c : cases) {
    w.account.calls.clear();
    w.gate.traced.clear();
    w.eval(QString::fromLatin1(c.call));
    EXPECT_EQ(w.account.calls, std::vector<std::string>{c.owner_got}) << c.call;
    EXPECT_EQ(w.gate.traced, std::vector<std::string>{c.traced}) << c.call;
  }
}

// The typed view writes the root's properties and reads them back; rows reach the list model
// keyed by id; once the window is gone writes do nothing and reads give the empty value.
TEST(QtMainWindowView, PropertiesRoundTrip) {
  auto program = std::make_unique<ProgramWindow>();
  ASSERT_NE(program->window, nullptr);
  zz::app::QtMainWindow w(program->window);
  w.set_toast_text("Готово");
  w.set_signed_in(true);
  w.set_message_font_size(18);
  EXPECT_EQ(program->window->shell()->toast_text(), QStringLiteral("Готово"));
  EXPECT_EQ(program->eval("shell.toast_text").toString(), QStringLiteral("Готово"));
  EXPECT_EQ(w.toast_text(), "Готово");
  EXPECT_TRUE(w.signed_in());
  EXPECT_EQ(w.message_font_size(), 18);
  EXPECT_EQ(w.quick_reactions().front(), "👍");
  EXPECT_FALSE(w.is_active()) << "a window never shown is not active";

  w.set_session_rows({zz::window::ListRow{"s1", "Ноутбук", "", "", "", true},
                      zz::window::ListRow{"s2", "Телефон", "", "", "", false}});
  auto* model = program->window->account()->session_rows();
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->rowCount(), 2);
  EXPECT_EQ(model->row(0).value("title").toString(), QStringLiteral("Ноутбук"));
  EXPECT_TRUE(model->row(0).value("flag").toBool());
  EXPECT_EQ(program->eval("account.session_rows.count").toInt(), 2);
  EXPECT_EQ(w.session_rows().size(), 2u);
  // Rows keep their identity by id: a changed title updates the row in place.
  w.set_session_rows({zz::window::ListRow{"s2", "Телефон 2", "", "", "", false}});
  ASSERT_EQ(model->rowCount(), 1);
  EXPECT_EQ(model->row(0).value("title").toString(), QStringLiteral("Телефон 2"));

  program.reset();
  w.set_toast_text("после");
  EXPECT_EQ(w.toast_text(), "");
  EXPECT_FALSE(w.show());
}

}  // namespace
