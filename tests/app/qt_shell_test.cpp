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

#include "app/qt_shell.h"
#include "shell/account_wiring.h"
#include "shell/update_wiring.h"
#include "app/window_setup.h"
#include "main_window/row_list_model.h"
#include "shell/app_state.h"
#include "shell/ui_callbacks.h"
#include "shell/ui_thread.h"

namespace {

using zz::AppState;

void pump_until(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

struct QtLoopFixture {
  QtLoopFixture() {
    zz::install_ui_loop(std::make_shared<zz::QtUiLoop>());
    zz::install_app_state(std::make_unique<AppState>());
  }
  ~QtLoopFixture() {
    zz::take_app_state();
    zz::withdraw_ui_loop();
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
        zz::post_to_ui([t, i, &seen, &off_thread, ui_thread](AppState&) {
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
  zz::take_app_state();
  zz::post_to_ui([&](AppState&) { ++runs; });
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 0);
  zz::install_app_state(std::make_unique<AppState>());
  zz::withdraw_ui_loop();
  EXPECT_FALSE(zz::ui_proxy_ready());
  std::thread([&] { zz::post_to_ui([&](AppState&) { ++runs; }); }).join();
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 0);
}

TEST(QtHandBack, SingleShotWaitsForItsDelay) {
  QtLoopFixture f;
  bool fired = false;
  zz::ui_single_shot(std::chrono::milliseconds(30), [&](AppState&) { fired = true; });
  QCoreApplication::processEvents();
  EXPECT_FALSE(fired);
  pump_until([&] { return fired; });
  EXPECT_TRUE(fired);
}

const char* kRootQml = R"(
import QtQuick
Window {
    property string toast_text
    property bool signed_in
    property int message_font_size
    property real viewport_y: -12.5
    signal on_confirm_dialog_result(bool confirmed)
    signal on_message_menu_action(string key, string messageId)
    signal on_poll_vote(string messageId, int option)
    signal on_folder_selected(string wrongType)
    signal confirmDialogResult(bool confirmed)
    function press(ok) { on_confirm_dialog_result(ok) }
    function menu(k, id) { on_message_menu_action(k, id) }
    function vote(id, i) { on_poll_vote(id, i) }
    function press_camel(ok) { confirmDialogResult(ok) }
}
)";

struct LoadedRoot {
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
  LoadedRoot() {
    QQmlComponent c(&engine);
    c.setData(kRootQml, QUrl());
    window.reset(qobject_cast<QQuickWindow*>(c.create()));
    EXPECT_TRUE(window) << c.errorString().toStdString();
  }
};

// Signals of the window reach the handlers registered under their names; deferred ones run
// on the next loop turn; a callback whose signal is missing or has other argument types is
// reported, not connected.
TEST(QtCallbacks, SignalsReachTheirHandlers) {
  QtLoopFixture f;
  LoadedRoot root;
  ASSERT_TRUE(root.window);
  std::vector<std::string> log;
  auto note = [&log](const std::string& what) {
    return [&log, what](AppState&, const zz::CallbackArgs& a) {
      std::string line = what;
      for (const auto& v : a) {
        std::visit([&](const auto& x) {
          if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::string>) line += " " + x;
          else line += " " + std::to_string(x);
        }, v);
      }
      log.push_back(line);
      return false;
    };
  };
  using A = zz::CallbackArg;
  zz::register_ui_callback({"on_confirm_dialog_result", {A::Flag}, false, note("confirm")});
  zz::register_ui_callback({"on_message_menu_action", {A::Text, A::Text}, true, note("menu")});
  zz::register_ui_callback({"on_poll_vote", {A::Text, A::Integer}, false, note("vote")});
  zz::register_ui_callback({"on_folder_selected", {A::Integer}, false, note("folder")});
  zz::register_ui_callback({"on_send_text", {}, false, note("send")});
  const QStringList missing = zz::connect_ui_callbacks(root.window.get());
  EXPECT_TRUE(missing.contains("on_folder_selected"));
  EXPECT_TRUE(missing.contains("on_send_text"));
  EXPECT_FALSE(missing.contains("on_confirm_dialog_result"));

  // Only the handler's own name is the signal: another spelling reaches nothing.
  QMetaObject::invokeMethod(root.window.get(), "press_camel", Q_ARG(QVariant, false));
  QMetaObject::invokeMethod(root.window.get(), "press", Q_ARG(QVariant, true));
  QMetaObject::invokeMethod(root.window.get(), "vote", Q_ARG(QVariant, "m1"), Q_ARG(QVariant, 2));
  QMetaObject::invokeMethod(root.window.get(), "menu", Q_ARG(QVariant, "delete-me"), Q_ARG(QVariant, "m7"));
  EXPECT_EQ(log, (std::vector<std::string>{"confirm 1", "vote m1 2"})) << "the menu action must wait a turn";
  pump_until([&] { return log.size() == 3; });
  EXPECT_EQ(log, (std::vector<std::string>{"confirm 1", "vote m1 2", "menu delete-me m7"}));
}

// Every callback start-up registers (the shell's, the account actions' and the updater's)
// finds its signal, with its argument types, on the program's own window.
TEST(QtCallbacks, EveryRegisteredCallbackReachesTheProgramWindow) {
  QtLoopFixture f;
  zz::register_shell_callbacks();
  zz::register_account_callbacks();
  zz::register_update_callbacks();
  QQmlApplicationEngine engine;
  zz::add_program_import_paths(engine);
  engine.load(zz::root_component_url());
  ASSERT_FALSE(engine.rootObjects().isEmpty());
  QObject* window = engine.rootObjects().first();
  const QStringList missing = zz::connect_ui_callbacks(window);
  EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
  for (const char* handler : {"on_login", "on_logout", "on_confirm_dialog_result", "on_update_now"})
    EXPECT_NE(zz::find_ui_callback(handler), nullptr) << handler;
}

TEST(QtMainWindowView, PropertiesRoundTrip) {
  LoadedRoot root;
  ASSERT_TRUE(root.window);
  zz::QtMainWindow w(root.window.get());
  zz::set_text(w, "toast_text", "Готово");
  zz::set_flag(w, "signed_in", true);
  zz::set_int(w, "message_font_size", 18);
  EXPECT_EQ(root.window->property("toast_text").toString(), QStringLiteral("Готово"));
  EXPECT_EQ(w.property("toast_text"), zz::PropertyValue(std::string("Готово")));
  EXPECT_EQ(w.property("signed_in"), zz::PropertyValue(true));
  EXPECT_EQ(w.property("message_font_size"), zz::PropertyValue(std::int64_t(18)));
  EXPECT_DOUBLE_EQ(zz::number_property(w, "viewport_y"), -12.5);
  EXPECT_FALSE(w.is_active()) << "a window never shown is not active";
}

// A name the window does not declare is refused and noted, never added as a dynamic
// property; on the program's window an alias of the registry reaches its table name.
TEST(QtMainWindowView, NamesGoThroughTheRegistry) {
  LoadedRoot root;
  ASSERT_TRUE(root.window);
  zz::QtMainWindow plain(root.window.get());
  zz::set_text(plain, "toast_txt", "x");
  EXPECT_FALSE(root.window->property("toast_txt").isValid());
  EXPECT_EQ(plain.property("toast_txt"), zz::PropertyValue{});
  const auto unknown = zz::unknown_root_property_names();
  EXPECT_NE(std::find(unknown.begin(), unknown.end(), "toast_txt"), unknown.end());

  QQmlApplicationEngine engine;
  zz::add_program_import_paths(engine);
  engine.load(zz::root_component_url());
  ASSERT_FALSE(engine.rootObjects().isEmpty());
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  ASSERT_NE(window, nullptr);
  zz::QtMainWindow program(window);
  struct Case {
    const char* written;
    const char* declared;  // nullptr: refused
  };
  const Case cases[] = {
      {"connected", "connected"},
      {"connection_online", "connected"},
      {"signed_in_user_name", "own_name"},
      {"on_login", nullptr},        // a callback, not a property
      {"connection_onlin", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zz::resolve_root_property(window, c.written), QByteArray(c.declared ? c.declared : "")) << c.written;
  }
  zz::set_flag(program, "connection_online", true);
  EXPECT_TRUE(window->property("connected").toBool());
  EXPECT_FALSE(window->dynamicPropertyNames().contains("connection_online"));
  zz::set_text(program, "connection_onlin", "x");
  EXPECT_TRUE(window->dynamicPropertyNames().isEmpty());

  // Rows reach the list model behind a model property, keyed by id.
  program.set_rows("session_rows", {zz::WindowRow{{"id", std::string("s1")}, {"title", std::string("Ноутбук")}}}, "id");
  auto* model = qvariant_cast<zz::ui::RowListModel*>(window->property("session_rows"));
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->rowCount(), 1);
  EXPECT_EQ(model->row(0).value("title").toString(), QStringLiteral("Ноутбук"));
}

}  // namespace
