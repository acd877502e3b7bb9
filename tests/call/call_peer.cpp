/*
 * Runs a second user's call stack on one private thread that plays the part of a UI thread. The
 * constructor starts that thread, queues the feature's creation, then opens the socket, whose
 * messages are posted to the same queue. Tests reach the feature, the recorded view, the toasts
 * and the connection flag through on_ui, which queues a function and blocks until it has run, so
 * that state needs no lock of its own.
 */
#include "call/call_peer.h"

#include <future>

#include "api/api_client.h"
#include "call/client_call_api.h"
#include "shell/socket_dispatch.h"

namespace zz::test {

// Once the loop is closed the function is dropped unrun, so a caller must not wait for its effect.
void CallPeer::Loop::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex);
    if (closed) return;
    queue.push_back(std::move(fn));
  }
  cv.notify_one();
}

CallPeer::CallPeer(Account account, call::CallableChat chat, audio::DeviceLayer& devices)
    : account_(std::move(account)), chat_(std::move(chat)) {
  thread_ = std::thread([loop = loop_] {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock lock(loop->mutex);
        loop->cv.wait(lock, [&] { return loop->closed || !loop->queue.empty(); });
        // The wait ends on work or on closing, so an empty queue here means closed.
        if (loop->queue.empty()) return;
        fn = std::move(loop->queue.front());
        loop->queue.pop_front();
      }
      // Runs with the mutex released, so the function can itself post.
      fn();
    }
  });

  api::ApiClientOptions options;
  options.host = account_.host;
  auto client = std::make_shared<api::ApiClient>("", "call peer", options);
  client->set_tokens(account_.access_token, account_.refresh_token);
  call::CallThreads threads;
  // Detached workers can outlive the peer; their results come back through a loop kept alive by
  // shared_ptr.
  threads.run_worker = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
  threads.post_to_ui = [loop = loop_](std::function<void()> fn) { loop->post(std::move(fn)); };
  sessions_ = std::make_unique<call::WebrtcCallSessions>(call::WebrtcOptions{&devices, "127.0.0.1", false, {}});
  // Queued before the socket starts, so the feature is built ahead of any socket message.
  loop_->post([this, client, threads = std::move(threads)] {
    feature_ = std::make_unique<call::CallFeature>(std::make_shared<call::ClientCallApi>(client), view_, *this,
                                                   *sessions_, threads);
  });
  socket_.start(account_.access_token, account_.host, 1, [loop = loop_, this](socket::SocketMessage message) {
    loop->post([this, message = std::move(message)] {
      if (std::holds_alternative<socket::SocketMessage::Connected>(message.body)) socket_connected_ = true;
      if (std::holds_alternative<socket::SocketMessage::Disconnected>(message.body)) socket_connected_ = false;
      if (const auto* event = std::get_if<socket::SocketMessage::Event>(&message.body)) {
        if (feature_) shell::route_call_event(*feature_, *event);
      }
    });
  });
}

CallPeer::~CallPeer() {
  // The feature goes on its own thread, and with it the queue: what workers and the socket
  // hand back later finds it closed.
  std::promise<void> done;
  loop_->post([&] {
    if (feature_) feature_->hang_up_call("screen");
    {
      // Closing before the reset drops whatever is posted from here on, including socket messages
      // that would use a destroyed peer.
      std::lock_guard lock(loop_->mutex);
      loop_->closed = true;
      loop_->queue.clear();
    }
    feature_.reset();
    done.set_value();
  });
  done.get_future().wait();
  thread_.join();
  socket_.stop_and_join(std::chrono::seconds(2));
}

void CallPeer::emit_socket_event(const std::string& name, const call::Json& payload) {
  // As the program does: its ending of a call survives a reconnect.
  socket::SocketCommand::Emit emit{name, payload};
  if (call::is_call_ending_event(name)) emit.keep_for = call::kEndingEventKeep;
  socket_.send(socket::SocketCommand{std::move(emit)});
}

// Must not be called from the loop's own thread, which would wait for itself. Without a feature,
// fn is skipped but the wait still ends.
void CallPeer::on_ui(const std::function<void(call::CallFeature&, const window::RecordingCallView&)>& fn) {
  std::promise<void> done;
  loop_->post([&] {
    if (feature_) fn(*feature_, view_);
    done.set_value();
  });
  done.get_future().wait();
}

bool CallPeer::wait(const std::function<bool(const call::CallFeature&, const window::RecordingCallView&)>& done,
                    std::chrono::milliseconds limit) {
  // The condition is tested before the deadline, so even a zero limit gets one check; with 12 ms,
  // checks fall near 0, 5, 10 and 15 ms, then it gives up.
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    bool held = false;
    on_ui([&](call::CallFeature& f, const window::RecordingCallView& v) { held = done(f, v); });
    if (held) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string CallPeer::call_state() {
  std::string state;
  on_ui([&](call::CallFeature&, const window::RecordingCallView& v) { state = v.call_state(); });
  return state;
}

std::vector<std::string> CallPeer::toasts() {
  std::vector<std::string> out;
  on_ui([&](call::CallFeature&, const window::RecordingCallView&) { out = toasts_; });
  return out;
}

bool CallPeer::socket_connected() {
  bool up = false;
  on_ui([&](call::CallFeature&, const window::RecordingCallView&) { up = socket_connected_; });
  return up;
}

}  // namespace zz::test
