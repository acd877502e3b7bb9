#pragma once

// Stand-ins for the toolkit in the shell's logic tests: an event loop driven by hand with a
// virtual clock, and a main window that records its properties.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "account/client_api.h"
#include "api/api_client.h"
#include "main/shell/account_wiring.h"
#include "main/shell/app_state.h"
#include "main/shell/main_window.h"
#include "main/shell/ui_thread.h"
#include "shell/root_registry.h"

namespace zz::test {

class ManualLoop : public UiLoop {
 public:
  bool hand_to_event_loop(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(task));
    return true;
  }
  void start_single_shot(std::chrono::milliseconds delay, std::function<void()> task) override {
    timers_.push_back(Timer{now_ + delay, seq_++, std::move(task)});
  }
  void stop_event_loop() override { ++stop_requests; }

  // Runs what was posted (also what those tasks post), in order.
  void run_posted() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (posted_.empty()) return;
        task = std::move(posted_.front());
        posted_.pop_front();
      }
      task();
    }
  }
  // Moves the virtual clock on, firing due timers in time order, and the posted work.
  void advance(std::chrono::milliseconds by) {
    const auto end = now_ + by;
    for (;;) {
      run_posted();
      auto next = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->due <= end && (next == timers_.end() || it->due < next->due ||
                               (it->due == next->due && it->seq < next->seq)))
          next = it;
      }
      if (next == timers_.end()) break;
      now_ = next->due;
      auto task = std::move(next->task);
      timers_.erase(next);
      task();
    }
    now_ = end;
  }
  std::chrono::milliseconds now() const { return now_; }
  std::size_t pending_timers() const { return timers_.size(); }

  int stop_requests = 0;

 private:
  struct Timer {
    std::chrono::milliseconds due;
    std::uint64_t seq;
    std::function<void()> task;
  };
  std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
  std::vector<Timer> timers_;
  std::chrono::milliseconds now_{0};
  std::uint64_t seq_ = 0;
};

// Records what the program writes. Every name must be a table name of the window's
// registry: anything else is kept in `unknown` (the fixture fails the test on it).
class RecordingWindow : public MainWindow {
 public:
  void set_property(std::string_view name, const PropertyValue& value) override {
    check(name);
    props[std::string(name)] = value;
    log.push_back(std::string(name));
  }
  PropertyValue property(std::string_view name) const override {
    check(name);
    auto it = props.find(std::string(name));
    return it == props.end() ? PropertyValue{} : it->second;
  }
  void set_rows(std::string_view name, const std::vector<WindowRow>& new_rows, std::string_view) override {
    check(name);
    rows[std::string(name)] = new_rows;
    log.push_back(std::string(name));
  }
  bool is_active() const override { return active; }
  bool show() override {
    shown = show_succeeds;
    return show_succeeds;
  }
  void hide() override { shown = false; }
  void alert() override { ++alerts; }

  std::string text(const std::string& name) const {
    auto v = property(name);
    auto* s = std::get_if<std::string>(&v);
    return s ? *s : std::string("<unset>");
  }
  // 1 true, 0 false, -1 unset or another type.
  int flag(const std::string& name) const {
    auto v = property(name);
    auto* b = std::get_if<bool>(&v);
    return b ? (*b ? 1 : 0) : -1;
  }

  void check(std::string_view name) const {
    if (!is_root_property(name)) unknown.insert(std::string(name));
  }

  std::map<std::string, PropertyValue> props;
  std::map<std::string, std::vector<WindowRow>> rows;
  std::vector<std::string> log;
  mutable std::set<std::string> unknown;
  bool active = false;
  bool shown = false;
  bool show_succeeds = true;
  int alerts = 0;
};

// Installs a manual loop and a fresh state with a recording window, a client and the
// account actions wired as start-up wires them; takes all away again. A test fails when the
// program wrote or read a window property the registry does not hold.
struct ShellFixture {
  std::shared_ptr<ManualLoop> loop = std::make_shared<ManualLoop>();
  std::shared_ptr<RecordingWindow> window = std::make_shared<RecordingWindow>();
  std::shared_ptr<ApiClient> client = std::make_shared<ApiClient>(std::string(64, 'a'), "test-pc");

  ShellFixture() {
    install_ui_loop(loop);
    auto state = std::make_unique<AppState>();
    state->window = window;
    state->api_client = client;
    install_account_actions(*state, std::make_shared<account::ClientAccountApi>(client), make_account_host(*state));
    install_app_state(std::move(state));
  }
  ~ShellFixture() {
    take_app_state();
    withdraw_ui_loop();
    EXPECT_TRUE(root_registry().loaded);
    for (const std::string& name : window->unknown) ADD_FAILURE() << "window property not in the registry: " << name;
  }
  // Runs an action on the installed state (as handlers do).
  void on_state(const std::function<void(AppState&)>& action) {
    ASSERT_TRUE(with_app_state(action));
  }
};

}  // namespace zz::test
