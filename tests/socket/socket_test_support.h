#pragma once

// Helpers shared by the socket thread's tests: a message inbox with arrival times and a
// socket thread run on a joinable std::thread so tests can see when it ends.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "socket/command_channel.h"
#include "socket/socket_session.h"

namespace zz::test {

using Clock = std::chrono::steady_clock;

struct StampedMessage {
  Clock::time_point at;
  socket::SocketMessage message;
};

class Inbox {
 public:
  socket::SocketMessagePoster poster() {
    return [this](socket::SocketMessage m) {
      std::lock_guard lock(mutex_);
      list_.push_back({Clock::now(), std::move(m)});
      cv_.notify_all();
    };
  }
  // Waits until some message from index `from` on matches; returns its index.
  std::optional<std::size_t> wait_for(const std::function<bool(const socket::SocketMessage&)>& match,
                                      std::chrono::milliseconds limit, std::size_t from = 0) {
    std::unique_lock lock(mutex_);
    std::optional<std::size_t> found;
    cv_.wait_for(lock, limit, [&] {
      for (std::size_t i = from; i < list_.size(); ++i) {
        if (match(list_[i].message)) {
          found = i;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  std::vector<StampedMessage> snapshot() {
    std::lock_guard lock(mutex_);
    return list_;
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return list_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<StampedMessage> list_;
};

template <class T>
std::function<bool(const socket::SocketMessage&)> is() {
  return [](const socket::SocketMessage& m) { return std::holds_alternative<T>(m.body); };
}

inline std::function<bool(const socket::SocketMessage&)> is_event(std::string name) {
  return [name](const socket::SocketMessage& m) {
    auto* e = std::get_if<socket::SocketMessage::Event>(&m.body);
    return e && e->name == name;
  };
}

// socket_thread_main on a std::thread; the destructor stops it (Shutdown) and joins.
class SocketThreadRun {
 public:
  SocketThreadRun(std::string token, std::string host, std::uint64_t generation, socket::SocketMessagePoster post,
                  socket::SocketSessionRunner runner = {}, std::vector<socket::SocketCommand> queued_first = {}) {
    auto [sender, receiver] = socket::make_socket_command_channel();
    for (auto& c : queued_first) sender.send(std::move(c));
    sender_ = std::move(sender);
    thread_ = std::thread([this, receiver = std::move(receiver), token, host, generation, post, runner]() mutable {
      socket::socket_thread_main(std::move(receiver), token, host, generation, post, runner);
      std::lock_guard lock(mutex_);
      ended_at_ = Clock::now();
      cv_.notify_all();
    });
  }
  ~SocketThreadRun() {
    if (sender_) sender_->send({socket::SocketCommand::Shutdown{}});
    sender_.reset();
    if (thread_.joinable()) thread_.join();
  }

  bool send(socket::SocketCommand c) { return sender_ && sender_->send(std::move(c)); }
  void drop_sender() { sender_.reset(); }

  // When the thread body returned, waiting up to `limit`.
  std::optional<Clock::time_point> wait_ended(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, limit, [&] { return ended_at_.has_value(); });
    return ended_at_;
  }

 private:
  std::optional<socket::SocketCommandSender> sender_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::optional<Clock::time_point> ended_at_;
};

inline long long ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

}  // namespace zz::test
