#pragma once

// Stand-ins for the toolkit in the shell's logic tests: an event loop driven by hand with a
// virtual clock, a main window, a desktop and a connection that record what they are asked.
// These tests run the whole program's logic, so they see every feature and the whole window.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "account/account_harness.h"
#include "api/api_client.h"
#include "call/call_feature.h"
#include "chats/chats_feature.h"
#include "chats/open_chat_view.h"
#include "messages/messages_harness.h"
#include "platform/desktop.h"
#include "shell/app_state.h"
#include "shell/chats_wiring.h"
#include "shell/connection.h"
#include "shell/features.h"
#include "shell/ui_thread.h"
#include "window/recording_root_view.h"

namespace zz::test {

class ManualLoop : public shell::UiLoop {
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
  std::size_t pending_posted() {
    std::lock_guard lock(mutex_);
    return posted_.size();
  }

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

// Records what the desktop is asked to do.
class RecordingDesktop : public platform::Desktop {
 public:
  void pick_photo(std::function<void(std::filesystem::path)> chosen) override { photo_choices.push_back(std::move(chosen)); }
  void apply_theme_colors(const std::string& theme_id) override { themes.push_back(theme_id); }
  void play_message_sound() override { ++message_sounds; }
  bool autostart_enabled() const override { return autostart; }
  bool set_autostart(bool on) override {
    autostart = on;
    return true;
  }
  void set_tray_tooltip(const std::string& text) override { tooltips.push_back(text); }
  void remove_tray_icon() override { ++tray_removals; }
  void show_tray_balloon(const std::string& title, const std::string& body) override {
    balloons.push_back(title + " | " + body);
  }
  std::vector<std::string> balloons;  // "title | body"

  std::vector<std::function<void(std::filesystem::path)>> photo_choices;
  std::vector<std::string> themes;
  std::vector<std::string> tooltips;
  int message_sounds = 0;
  int tray_removals = 0;
  bool autostart = false;
};

// Records which threads the session controller starts; start_socket answers `socket_starts`.
class RecordingConnection : public shell::Connection {
 public:
  struct SocketStart {
    socket::SocketCommandReceiver receiver;
    std::string token;
    std::uint64_t generation;
  };
  struct Reauth {
    std::optional<std::string> token;
    std::uint64_t generation;
  };
  bool start_socket(socket::SocketCommandReceiver receiver, std::string token, std::string,
                    std::uint64_t generation) override {
    if (!socket_starts) return false;
    sockets.push_back(SocketStart{std::move(receiver), std::move(token), generation});
    return true;
  }
  void start_reauth(std::shared_ptr<api::ApiClient>, std::optional<std::string> token, std::uint64_t generation) override {
    reauths.push_back(Reauth{std::move(token), generation});
  }
  bool stop_and_join(std::chrono::milliseconds) override {
    ++joins;
    return true;
  }

  std::vector<SocketStart> sockets;
  std::vector<Reauth> reauths;
  bool socket_starts = true;
  int joins = 0;
};

// Installs a manual loop and a fresh state with a recording window, desktop and connection, a
// client and the features wired as start-up wires them, the account over a scripted service
// whose workers run at once on the calling thread (their results still come back through the
// loop); takes all away again.
struct ShellFixture {
  std::shared_ptr<ManualLoop> loop = std::make_shared<ManualLoop>();
  std::shared_ptr<window::RecordingRootView> window = std::make_shared<window::RecordingRootView>();
  std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
  RecordingConnection* connection = nullptr;  // owned by the state
  std::shared_ptr<api::ApiClient> client = std::make_shared<api::ApiClient>(std::string(64, 'a'), "test-pc");
  std::shared_ptr<account::test::FakeApi> api = std::make_shared<account::test::FakeApi>();
  // The messages feature's service: unscripted requests answer 404.
  std::shared_ptr<messages::test::FakeApi> messages_service = std::make_shared<messages::test::FakeApi>();
  // The wall clock of the chats and messages features, when a test sets it (the system's
  // otherwise): the day their times are shown against.
  std::optional<std::time_t> wall_time;
  // While set, the account's and the chats' workers wait in `held_workers` until the test
  // runs them: an answer held so that one asked after it lands first.
  bool hold_workers = false;
  std::deque<std::function<void()>> held_workers;

  ShellFixture() {
    shell::install_ui_loop(loop);
    auto state = std::make_unique<shell::AppState>();
    state->set_window(window);
    state->desktop = desktop;
    auto conn = std::make_unique<RecordingConnection>();
    connection = conn.get();
    state->connection = std::move(conn);
    state->api_client = client;
    account::AccountThreads threads = shell::account_threads();
    threads.run_worker = [this](std::function<void()> work) {
      if (hold_workers) {
        held_workers.push_back(std::move(work));
      } else {
        work();
      }
    };
    messages::MessagesThreads message_threads = shell::messages_threads();
    message_threads.run_worker = [](std::function<void()> work) { work(); };
    message_threads.wall_now = [this] {
      return wall_time ? std::chrono::system_clock::from_time_t(*wall_time) : std::chrono::system_clock::now();
    };
    shell::install_features(*state, api, messages_service, std::move(threads), std::move(message_threads));
    state->chats_services->clock = [this] { return wall_time ? *wall_time : std::time(nullptr); };
    shell::install_app_state(std::move(state));
  }
  ~ShellFixture() {
    shell::take_app_state();
    shell::withdraw_ui_loop();
  }
  // Runs an action on the installed state (as handlers do).
  void on_state(const std::function<void(shell::AppState&)>& action) {
    ASSERT_TRUE(shell::with_app_state(action));
  }
};

}  // namespace zz::test
