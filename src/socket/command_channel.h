#pragma once

// The socket thread's command channel: unbounded, many senders, one receiver. When the last
// sender is gone and the queue is empty, the receiver sees Closed, which the thread treats
// as Shutdown. A waker installed by the receiver is run after every send so that a blocked
// network wait can return at once.

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "socket/held_emits.h"
#include "socket/socket_types.h"

namespace zz::socket {

namespace detail {
struct SocketChannelState;
}

class SocketCommandReceiver;

class SocketCommandSender {
 public:
  SocketCommandSender() = default;
  SocketCommandSender(const SocketCommandSender& other);
  SocketCommandSender(SocketCommandSender&& other) noexcept;
  SocketCommandSender& operator=(SocketCommandSender other) noexcept;
  ~SocketCommandSender();

  // Queues the command; false when the receiver is gone (or this sender is empty).
  bool send(SocketCommand command) const;

 private:
  friend std::pair<SocketCommandSender, SocketCommandReceiver> make_socket_command_channel();
  friend class SocketCommandReceiver;
  explicit SocketCommandSender(std::shared_ptr<detail::SocketChannelState> state);
  std::shared_ptr<detail::SocketChannelState> state_;
};

class SocketCommandReceiver {
 public:
  struct Received {
    enum class Kind { Command, Nothing, Closed };
    Kind kind = Kind::Nothing;
    SocketCommand command;
  };

  SocketCommandReceiver() = default;
  SocketCommandReceiver(SocketCommandReceiver&&) noexcept = default;
  SocketCommandReceiver& operator=(SocketCommandReceiver&&) noexcept = default;
  SocketCommandReceiver(const SocketCommandReceiver&) = delete;
  SocketCommandReceiver& operator=(const SocketCommandReceiver&) = delete;
  ~SocketCommandReceiver();

  // Without waiting: a command, Nothing (queue empty) or Closed (empty and no sender left).
  Received try_receive();
  // Waits up to `limit` for a command; Nothing when the time ran out.
  Received receive_for(std::chrono::milliseconds limit);
  // Waits without a time limit; only Command or Closed.
  Received receive();

  // Another sender for this channel (the owner of the thread keeps one to stop it). Empty
  // when no sender is left: a closed channel stays closed.
  SocketCommandSender make_sender() const;

  // The events this receiver's thread keeps for a later connection; they live as long as
  // the receiver, across the thread's sessions.
  HeldEmits& held() { return held_; }

  // Run after every successful send, on the sender's thread; an empty function removes it.
  // Replacing or removing it waits until no send is running it.
  void set_waker(std::function<void()> waker);

 private:
  friend std::pair<SocketCommandSender, SocketCommandReceiver> make_socket_command_channel();
  explicit SocketCommandReceiver(std::shared_ptr<detail::SocketChannelState> state);
  std::shared_ptr<detail::SocketChannelState> state_;
  HeldEmits held_;
};

std::pair<SocketCommandSender, SocketCommandReceiver> make_socket_command_channel();

// Removes the waker when the scope ends, so that it never outlives what it wakes.
class ScopedSocketWaker {
 public:
  ScopedSocketWaker(SocketCommandReceiver& receiver, std::function<void()> waker)
      : receiver_(receiver) {
    receiver_.set_waker(std::move(waker));
  }
  ~ScopedSocketWaker() { receiver_.set_waker({}); }
  ScopedSocketWaker(const ScopedSocketWaker&) = delete;
  ScopedSocketWaker& operator=(const ScopedSocketWaker&) = delete;

 private:
  SocketCommandReceiver& receiver_;
};

}  // namespace zz::socket
