// Our side of a call with a peer of another make, signalling through the service double's
// Socket.IO as a seeded user: the socket with the events it receives queued, the routing of
// the peer's call signals to our session until it is connected, and checks of what we sent.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "sdp_lines.h"
#include "session_probe.h"
#include "socket/socket_thread.h"
#include "support/service_double.h"

namespace zz::test {

using call::CallCommand;
using call::CallEvent;
using call::CallSetup;
using call::Json;

class SignalledSide {
 public:
  ~SignalledSide() { stop(); }

  // Signs `email` in through the double's token control and waits for the socket to connect;
  // what went wrong, or empty.
  std::string start(ServiceDouble& service, const std::string& email) {
    auto issued = service.control("/__control/issue-tokens", {{"email", email}});
    if (issued.status != 200) return "no tokens for " + email + ": " + issued.error;
    user_id_ = issued.body["user"].value("_id", "");
    // The inbox is shared with the socket's thread, which may outlive this object: a thread
    // that does not end within stop()'s limit is let go, and may still post.
    const bool started = socket_.start(issued.body.value("accessToken", ""), service.host(), 1,
                                       [inbox = inbox_](socket::SocketMessage m) {
                                         std::lock_guard lock(inbox->mutex);
                                         inbox->messages.push_back(std::move(m));
                                         inbox->cv.notify_all();
                                       });
    if (!started) return "the socket did not start";
    running_ = true;
    if (!next_event([](const socket::SocketMessage& m) {
          return std::holds_alternative<socket::SocketMessage::Connected>(m.body);
        }, std::chrono::seconds(30)))
      return "the socket did not connect";
    return {};
  }

  void stop() {
    if (running_) socket_.stop_and_join(std::chrono::milliseconds(2000));
    running_ = false;
  }

  const std::string& user_id() const { return user_id_; }

  // `we` sends its signals on this socket, as the call feature does.
  void send_signals_of(SessionProbe& we) {
    const socket::SocketCommandSender out = socket_.sender();
    we.on_signal([out](const CallEvent::Signal& s) { out.send({socket::SocketCommand::Emit{s.name, s.payload}}); });
  }

  // Waits for the next socket message that `match` takes.
  std::optional<socket::SocketMessage> next_event(const std::function<bool(const socket::SocketMessage&)>& match,
                                                  std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(inbox_->mutex);
    while (true) {
      while (!inbox_->messages.empty()) {
        socket::SocketMessage m = std::move(inbox_->messages.front());
        inbox_->messages.pop_front();
        if (match(m)) return m;
      }
      if (inbox_->cv.wait_until(lock, end) == std::cv_status::timeout && inbox_->messages.empty()) return std::nullopt;
    }
  }

  // What the peer sent while the call was being connected.
  struct Routed {
    std::string their_description;
    std::vector<Json> their_candidates;
    std::string failure;  // empty when our session connected
  };

  // Routes the call signals of `peer_id` to `we` until it is connected (at most 30 s). When we
  // call, `we` must have started; else the peer's offer starts it with `setup`, which
  // `on_offer` may fill from the offer's payload first, and the candidates that came before.
  Routed route_until_connected(SessionProbe& we, const std::string& peer_id, bool we_call, CallSetup setup,
                               const std::function<void(CallSetup&, const Json&)>& on_offer = {}) {
    Routed routed;
    bool started = we_call;
    std::vector<Json> early;  // the peer's candidates before our session runs
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end && !we.wait_for<CallEvent::Connected>(std::chrono::milliseconds(0))) {
      if (!we.failures().empty()) {
        routed.failure = we.failures().front();
        return routed;
      }
      auto m = next_event([](const socket::SocketMessage& m) { return event_of(m) != nullptr; },
                          std::chrono::milliseconds(100));
      if (!m) continue;
      const auto& e = *event_of(*m);
      if (e.payload.value("from", "") != peer_id) continue;
      if (e.name == "call_offer" && !we_call && !started) {
        routed.their_description = e.payload["offer"]["sdp"].get<std::string>();
        if (on_offer) on_offer(setup, e.payload);
        if (!we.start(setup, routed.their_description, std::exchange(early, {}))) {
          routed.failure = "our session did not start on the offer";
          return routed;
        }
        started = true;
      } else if (e.name == "call_answer" && we_call) {
        routed.their_description = e.payload["answer"]["sdp"].get<std::string>();
        we.send({CallCommand::RemoteAnswer{routed.their_description}});
      } else if (e.name == "ice_candidate") {
        routed.their_candidates.push_back(e.payload["candidate"]);
        if (started)
          we.send({CallCommand::RemoteCandidate{e.payload["candidate"]}});
        else
          early.push_back(e.payload["candidate"]);
      }
    }
    if (!we.wait_for<CallEvent::Connected>(std::chrono::milliseconds(0))) routed.failure = "no connection";
    return routed;
  }

  // Goes on taking the peer's separate candidates after the connection until one has come (at
  // most `limit`): on a busy machine the peer's checks can reach our session, which then
  // connects through the address they came from, before any of its candidate signals.
  void await_their_candidate(Routed& routed, SessionProbe& we, const std::string& peer_id,
                             std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (routed.their_candidates.empty() && std::chrono::steady_clock::now() < end) {
      auto m = next_event([](const socket::SocketMessage& m) { return event_of(m) != nullptr; },
                          std::chrono::milliseconds(100));
      if (!m) continue;
      const auto& e = *event_of(*m);
      if (e.payload.value("from", "") != peer_id || e.name != "ice_candidate") continue;
      routed.their_candidates.push_back(e.payload["candidate"]);
      we.send({CallCommand::RemoteCandidate{e.payload["candidate"]}});
    }
  }

 private:
  static const socket::SocketMessage::Event* event_of(const socket::SocketMessage& m) {
    return std::get_if<socket::SocketMessage::Event>(&m.body);
  }

  socket::SocketThread socket_;
  bool running_ = false;
  std::string user_id_;
  struct Inbox {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<socket::SocketMessage> messages;
  };
  std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
};

// Our offer (when we called) or answer, as we sent it.
inline std::string our_description(SessionProbe& we, bool we_called) {
  return we.signals(we_called ? "call_offer" : "call_answer").front()[we_called ? "offer" : "answer"]["sdp"].get<std::string>();
}

// Neither description held candidates, and ours went out apart, each naming our voice
// section by its mid and its index. Call through ASSERT_NO_FATAL_FAILURE: nothing sent stops
// the test.
inline void expect_candidates_apart(SessionProbe& we, const std::string& ours, const std::string& theirs) {
  for (const std::string* sdp : {&ours, &theirs}) {
    for (const auto& part : sdp_parts(*sdp)) EXPECT_TRUE(lines_with(part, "a=candidate:").empty()) << *sdp;
  }
  const auto parts = sdp_parts(ours);
  ASSERT_GE(parts.size(), 2u) << ours;
  const auto mids = lines_with(parts[1], "a=mid:");
  ASSERT_EQ(mids.size(), 1u) << ours;
  const std::vector<Json> ours_sent = we.signals("ice_candidate");
  ASSERT_FALSE(ours_sent.empty());
  for (const Json& c : ours_sent) {
    EXPECT_EQ(c["candidate"].value("sdpMid", "?"), mids[0].substr(6)) << c.dump();
    EXPECT_EQ(c["candidate"].value("sdpMLineIndex", -1), 0) << c.dump();
  }
}

// Our answer to an offer of voice and video keeps both sections, the video one refused.
inline void expect_video_refused(const std::string& ours) {
  const auto parts = sdp_parts(ours);
  ASSERT_EQ(parts.size(), 3u) << ours;
  EXPECT_TRUE(parts[1].front().starts_with("m=audio 9 ")) << ours;
  EXPECT_TRUE(parts[2].front().starts_with("m=video 0 ")) << ours;
}

}  // namespace zz::test
