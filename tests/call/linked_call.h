#pragma once

// Two of our call sessions (a 440 Hz caller and a 660 Hz callee, see SessionProbe) joined by
// signalling routed on the test's thread, with each side's call trace kept.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "session_probe.h"

namespace zz::call {

// Two of our sessions, the signals between them routed on the test's thread.
class LinkedCall {
  using SessionProbe = test::SessionProbe;

 public:
  LinkedCall(WebrtcOptions caller_options, WebrtcOptions callee_options, Json ice_config)
      : ice_config_(std::move(ice_config)) {
    caller_options.trace = tracer(caller_trace_);
    callee_options.trace = tracer(callee_trace_);
    caller = std::make_unique<SessionProbe>(440, std::move(caller_options));
    callee = std::make_unique<SessionProbe>(660, std::move(callee_options));
    caller->on_signal(queue('a'));
    callee->on_signal(queue('b'));
  }

  ::testing::AssertionResult start() { return caller->start({"userB", "chat", "s1", ice_config_, false}); }

  // Routes signals until both ends are connected; false when the time is up or one failed.
  bool connect(std::chrono::milliseconds limit) {
    auto connected = [](SessionProbe& side) { return side.wait_for<CallEvent::Connected>(std::chrono::milliseconds(0)); };
    return route_until([&] { return connected(*caller) && connected(*callee); }, limit);
  }

  // Routes signals until `done` holds; false when the time is up or one side failed.
  bool route_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (!caller->failures().empty() || !callee->failures().empty()) return false;
      if (done()) return true;
      std::unique_lock lock(state_->mutex);
      state_->cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return !state_->signals.empty(); });
      auto signals = std::exchange(state_->signals, {});
      lock.unlock();
      for (auto& [side, s] : signals) route(side, s);
    }
    return false;
  }

  // What one side traced after `prefix` ("local candidate: " gives "relay udp", …).
  std::vector<std::string> traced(bool of_caller, const std::string& prefix) {
    std::lock_guard lock(state_->mutex);
    std::vector<std::string> out;
    for (const std::string& line : of_caller ? *caller_trace_ : *callee_trace_)
      if (line.starts_with(prefix)) out.push_back(line.substr(prefix.size()));
    return out;
  }

  std::unique_ptr<SessionProbe> caller, callee;

 private:
  using Trace = std::shared_ptr<std::vector<std::string>>;
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::pair<char, CallEvent::Signal>> signals;
  };

  std::function<void(const std::string&)> tracer(const Trace& lines) {
    return [state = state_, lines](const std::string& line) {
      std::lock_guard lock(state->mutex);
      lines->push_back(line);
    };
  }
  std::function<void(const CallEvent::Signal&)> queue(char side) {
    return [state = state_, side](const CallEvent::Signal& s) {
      std::lock_guard lock(state->mutex);
      state->signals.emplace_back(side, s);
      state->cv.notify_all();
    };
  }

  void route(char side, const CallEvent::Signal& s) {
    if (s.name == "call_offer") {
      ASSERT_TRUE(callee->start({"userA", "chat", "s1", ice_config_, false}, s.payload["offer"]["sdp"].get<std::string>(),
                                std::move(early_)));
      callee_started_ = true;
    } else if (s.name == "call_answer") {
      caller->send({CallCommand::RemoteAnswer{s.payload["answer"]["sdp"].get<std::string>()}});
    } else if (s.name == "ice_candidate") {
      if (side == 'b') {
        caller->send({CallCommand::RemoteCandidate{s.payload["candidate"]}});
      } else if (callee_started_) {
        callee->send({CallCommand::RemoteCandidate{s.payload["candidate"]}});
      } else {
        early_.push_back(s.payload["candidate"]);
      }
    }
  }

  Json ice_config_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  Trace caller_trace_ = std::make_shared<std::vector<std::string>>();
  Trace callee_trace_ = std::make_shared<std::vector<std::string>>();
  std::vector<Json> early_;
  bool callee_started_ = false;
};

}  // namespace zz::call
