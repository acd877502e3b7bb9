#pragma once

// A second signed-in user's call stack for end-to-end call tests: the program's own call
// feature, signalling and webrtcbin sessions, on a sound card the test gives, reaching the
// service double over its own real-time connection and REST client. A thread of its own
// stands for its UI thread: everything the feature does runs there, and the test reads the
// recorded window properties through it.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_device.h"
#include "call/call_feature.h"
#include "call/webrtc_session.h"
#include "socket/socket_thread.h"
#include "window/recording_call_view.h"

namespace zz::test {

class CallPeer final : public call::CallHost {
 public:
  struct Account {
    std::string host;  // "127.0.0.1:port" of the double
    std::string user_id;
    std::string access_token;
    std::string refresh_token;
  };

  // Connects to the double as `account`; the open chat is `chat` (the call buttons act on it).
  CallPeer(Account account, call::CallableChat chat, audio::DeviceLayer& devices);
  ~CallPeer() override;
  CallPeer(const CallPeer&) = delete;
  CallPeer& operator=(const CallPeer&) = delete;

  // Runs `fn` on the peer's UI thread and waits for it to finish.
  void on_ui(const std::function<void(call::CallFeature&, const window::RecordingCallView&)>& fn);
  // Polls `done` on the peer's UI thread until it holds or the time is up.
  bool wait(const std::function<bool(const call::CallFeature&, const window::RecordingCallView&)>& done,
            std::chrono::milliseconds limit);

  // The window's call state ("" without a call) and the toasts shown so far.
  std::string call_state();
  std::vector<std::string> toasts();
  // Whether the real-time connection is up.
  bool socket_connected();

 private:
  std::string own_user_id() const override { return account_.user_id; }
  std::optional<call::CallableChat> open_chat() const override { return chat_; }
  void emit_socket_event(const std::string& name, const call::Json& payload) override;
  void show_toast(const std::string& text) override { toasts_.push_back(text); }
  void play_ring(bool) override {}
  void stop_ring() override {}
  void show_main_window() override {}
  bool notifications_on() const override { return false; }
  void show_tray_balloon(const std::string&, const std::string&) override {}
  std::optional<std::string> photo_key(const std::string&) override { return std::nullopt; }
  void trace(const std::string&) override {}

  // The peer's UI thread's queue; workers that end after the peer post into a closed one.
  struct Loop {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> queue;
    bool closed = false;
    void post(std::function<void()> fn);
  };

  Account account_;
  call::CallableChat chat_;
  window::RecordingCallView view_;
  std::vector<std::string> toasts_;
  bool socket_connected_ = false;
  std::unique_ptr<call::WebrtcCallSessions> sessions_;
  std::unique_ptr<call::CallFeature> feature_;
  socket::SocketThread socket_;

  std::shared_ptr<Loop> loop_ = std::make_shared<Loop>();
  std::thread thread_;
};

}  // namespace zz::test
