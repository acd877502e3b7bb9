/*
 * A command queue from any number of senders to one receiver, which share a single state object. A
 * send queues the command under the queue lock, signals a blocked receiver and then calls the
 * waker, for a receiver that waits on something else. The channel closes from either end: when the
 * last sender goes, the receiver drains the queue and then sees Closed; when the receiver goes,
 * sends answer false.
 */
#include "socket/command_channel.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace zz::socket {

namespace detail {

struct SocketChannelState {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<SocketCommand> queue;
  // Counts the live senders that hold this state; guarded by mutex, like the queue and
  // receiver_alive.
  std::size_t senders = 0;
  bool receiver_alive = true;
  // The waker runs under its own lock so a send never holds the queue lock while waking,
  // and set_waker cannot return while a send is still inside the old waker.
  std::mutex waker_mutex;
  std::function<void()> waker;
};

}  // namespace detail

using detail::SocketChannelState;

SocketCommandSender::SocketCommandSender(std::shared_ptr<SocketChannelState> state)
    : state_(std::move(state)) {
  if (state_) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
}

SocketCommandSender::SocketCommandSender(const SocketCommandSender& other)
    : SocketCommandSender(other.state_) {}

// The count stays the same: the pointer changes hands, and the emptied source does nothing in its
// destructor.
SocketCommandSender::SocketCommandSender(SocketCommandSender&& other) noexcept
    : state_(std::move(other.state_)) {}

// Taking the argument by value serves copy and move alike; after the swap the former state leaves
// with other, whose destructor lowers that channel's count.
SocketCommandSender& SocketCommandSender::operator=(SocketCommandSender other) noexcept {
  std::swap(state_, other.state_);
  return *this;
}

SocketCommandSender::~SocketCommandSender() {
  if (!state_) return;
  bool last = false;
  {
    std::lock_guard lock(state_->mutex);
    // Decided under the lock, so when several senders go at once only the one that reaches zero
    // announces the closing.
    last = --state_->senders == 0;
  }
  if (last) {
    state_->ready.notify_all();
    std::lock_guard lock(state_->waker_mutex);
    if (state_->waker) state_->waker();
  }
}

bool SocketCommandSender::send(SocketCommand command) const {
  if (!state_) return false;
  {
    std::lock_guard lock(state_->mutex);
    // True from send means queued, not handled: a receiver that goes away later discards what is
    // still waiting.
    if (!state_->receiver_alive) return false;
    state_->queue.push_back(std::move(command));
  }
  state_->ready.notify_one();
  std::lock_guard lock(state_->waker_mutex);
  // The waker runs with waker_mutex held, so it must not send on this channel or call set_waker:
  // the same thread would lock the mutex twice.
  if (state_->waker) state_->waker();
  return true;
}

SocketCommandReceiver::SocketCommandReceiver(std::shared_ptr<SocketChannelState> state)
    : state_(std::move(state)) {}

SocketCommandReceiver::~SocketCommandReceiver() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->receiver_alive = false;
  state_->queue.clear();
}

namespace {

using Received = SocketCommandReceiver::Received;

// Called with the queue lock held.
Received take_front(SocketChannelState& s) {
  Received r;
  // The queue is looked at before the sender count, so nothing sent is lost on closing: with two
  // commands left and no sender, the calls give Command, Command, Closed.
  if (!s.queue.empty()) {
    r.kind = Received::Kind::Command;
    r.command = std::move(s.queue.front());
    s.queue.pop_front();
  } else if (s.senders == 0) {
    r.kind = Received::Kind::Closed;
  }
  return r;
}

}  // namespace

Received SocketCommandReceiver::try_receive() {
  if (!state_) return {Received::Kind::Closed, {}};
  std::lock_guard lock(state_->mutex);
  return take_front(*state_);
}

Received SocketCommandReceiver::receive_for(std::chrono::milliseconds limit) {
  if (!state_) return {Received::Kind::Closed, {}};
  std::unique_lock lock(state_->mutex);
  // The condition is tested again after each wake-up, which covers spurious ones. When the limit
  // passes with neither a command nor a closing, the result keeps its default kind.
  state_->ready.wait_for(lock, limit, [&] { return !state_->queue.empty() || state_->senders == 0; });
  return take_front(*state_);
}

Received SocketCommandReceiver::receive() {
  if (!state_) return {Received::Kind::Closed, {}};
  std::unique_lock lock(state_->mutex);
  state_->ready.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
  return take_front(*state_);
}

SocketCommandSender SocketCommandReceiver::make_sender() const {
  if (!state_) return {};
  {
    // The lock must end with this block, because the sender's constructor below takes the same
    // mutex to count itself.
    std::lock_guard lock(state_->mutex);
    if (state_->senders == 0) return {};
  }
  return SocketCommandSender(state_);
}

void SocketCommandReceiver::set_waker(std::function<void()> waker) {
  if (!state_) return;
  std::lock_guard lock(state_->waker_mutex);
  state_->waker = std::move(waker);
}

std::pair<SocketCommandSender, SocketCommandReceiver> make_socket_command_channel() {
  auto state = std::make_shared<SocketChannelState>();
  return {SocketCommandSender(state), SocketCommandReceiver(state)};
}

}  // namespace zz::socket
