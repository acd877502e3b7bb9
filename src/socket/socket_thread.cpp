/*
 * Runs connection sessions one after another on a background thread and gives the owner the means
 * to start, command and stop it. A started thread enters socket_thread_main, which calls the
 * session runner and lets its result choose between returning, reconnecting at once, backing off
 * or waiting for a token. The receiver passes through all these stages, so commands are still
 * taken between connections and held events outlast each session. The owner's side keeps one
 * sender for the latest thread and a list of threads not yet joined, since a replaced thread may
 * still be winding down.
 */
#include "socket/socket_thread.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "socket/socket_backoff.h"
#include "socket/socket_packets.h"
#include "socket/socket_session.h"

namespace zz::socket {

namespace {

using Clock = std::chrono::steady_clock;
using Kind = SocketCommandReceiver::Received::Kind;

enum class WaitOutcome { Elapsed, Reconnect, End };

// Waits until `until`; a command ends the sleep at once. Emits are dropped (or kept, when
// they ask to be); SetToken
// replaces the token and cuts the wait short; Shutdown or a channel without senders ends the
// thread.
WaitOutcome wait_out_backoff(SocketCommandReceiver& commands, Clock::time_point until, std::string& token) {
  while (Clock::now() < until) {
    // Rounded up so that a remainder such as 0.4 ms waits 1 ms instead of spinning on zero waits.
    // The clock can pass `until` after the loop's test, hence the floor of zero below.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    auto received = commands.receive_for(std::max(left, std::chrono::milliseconds(0)));
    if (received.kind == Kind::Nothing) continue;
    if (received.kind == Kind::Closed) return WaitOutcome::End;
    if (auto* emit = std::get_if<SocketCommand::Emit>(&received.command.value)) {
      commands.held().hold(std::move(*emit), Clock::now());
      continue;
    }
    if (auto* set = std::get_if<SocketCommand::SetToken>(&received.command.value)) {
      token = std::move(set->access_token);
      return WaitOutcome::Reconnect;
    }
    if (std::holds_alternative<SocketCommand::Shutdown>(received.command.value)) return WaitOutcome::End;
  }
  return WaitOutcome::Elapsed;
}

// After a refused token: blocks until a new token (true) or the end of the thread (false).
bool wait_for_token(SocketCommandReceiver& commands, std::string& token) {
  for (;;) {
    auto received = commands.receive();
    // receive has no time limit and never gives Nothing, so this means Closed: no sender is left
    // that could bring a token.
    if (received.kind != Kind::Command) return false;
    if (auto* emit = std::get_if<SocketCommand::Emit>(&received.command.value)) {
      // The keep time runs from now, so an event can expire while the thread waits here for a
      // token.
      commands.held().hold(std::move(*emit), Clock::now());
      continue;
    }
    if (auto* set = std::get_if<SocketCommand::SetToken>(&received.command.value)) {
      token = std::move(set->access_token);
      return true;
    }
    if (std::holds_alternative<SocketCommand::Shutdown>(received.command.value)) return false;
  }
}

}  // namespace

void socket_thread_main(SocketCommandReceiver commands, std::string access_token, std::string host,
                        std::uint64_t generation, SocketMessagePoster post, SocketSessionRunner run_session) {
  using End = SessionEnd;
  if (!run_session) run_session = run_socket_session;
  std::uint32_t attempt = 0;
  for (;;) {
    End end = run_session(socket_address_for_host(host), access_token, commands, generation, post);
    if (std::holds_alternative<End::Shutdown>(end.value)) return;
    // A token change during a session reconnects without a delay and without posting Disconnected.
    if (auto* fresh = std::get_if<End::NewToken>(&end.value)) {
      access_token = std::move(fresh->access_token);
      attempt = 0;
      continue;
    }
    if (auto* lost = std::get_if<End::Disconnected>(&end.value)) {
      // Must come before the back-off wait, which holds newer emits: events written just before
      // the loss then stay ahead of them.
      commands.held().connection_lost(Clock::now());
      post_with_generation(post, generation, SocketMessage::Disconnected{lost->reason});
      // A session that had connected restarts the count at 1; a third failure in a row without a
      // connection gives 3, a base delay of 3000 ms.
      attempt = next_backoff_attempt(attempt, lost->had_connected);
      auto until = Clock::now() + backoff_delay(attempt, backoff_jitter_random());
      switch (wait_out_backoff(commands, until, access_token)) {
        case WaitOutcome::End:
          return;
        case WaitOutcome::Reconnect:
        case WaitOutcome::Elapsed:
          continue;
      }
    }
    if (auto* refused = std::get_if<End::AuthRejected>(&end.value)) {
      // Posted before the wait, which overwrites access_token, so the message carries the token
      // that was refused.
      post_with_generation(post, generation, SocketMessage::AuthRejected{refused->text, access_token});
      if (!wait_for_token(commands, access_token)) return;
      attempt = 0;
    }
  }
}

SocketThread::~SocketThread() { stop_and_join(kDefaultJoinLimit); }

bool SocketThread::start(std::string access_token, std::string host, std::uint64_t generation,
                         SocketMessagePoster post, SocketSessionRunner run_session) {
  // The pair's sender lives until this function returns. The other overload needs that, because
  // make_sender gives an empty sender once none is left.
  auto channel = make_socket_command_channel();
  // This object keeps a sender of its own; the pair's goes with this scope.
  return start(std::move(channel.second), std::move(access_token), std::move(host), generation, std::move(post),
               std::move(run_session));
}

bool SocketThread::start(SocketCommandReceiver commands, std::string access_token, std::string host,
                         std::uint64_t generation, SocketMessagePoster post, SocketSessionRunner run_session) {
  // The old thread is only told to stop, not waited for, so it can overlap the new one for a
  // while. If the new thread then fails to start, sender_ stays empty and send returns false.
  stop();
  join_finished();
  // Taken before the receiver is moved into its box below.
  SocketCommandSender sender = commands.make_sender();
  platform::JoinableThread thread;
  // The thread's body is a copyable function; the receiver is not, so it travels boxed.
  auto boxed = std::make_shared<SocketCommandReceiver>(std::move(commands));
  const bool started = thread.start(
      "socket.io", [boxed = std::move(boxed), access_token = std::move(access_token), host = std::move(host),
                    generation, post = std::move(post), run_session = std::move(run_session)]() mutable {
        // Moved out of the box into the body's parameter, so the receiver goes away when the body
        // returns, however long the function object lives.
        socket_thread_main(std::move(*boxed), std::move(access_token), std::move(host), generation, std::move(post),
                           std::move(run_session));
      });
  if (!started) return false;
  threads_.push_back(std::move(thread));
  sender_ = std::move(sender);
  return true;
}

bool SocketThread::send(SocketCommand command) const { return sender_ && sender_->send(std::move(command)); }

SocketCommandSender SocketThread::sender() const { return sender_ ? *sender_ : SocketCommandSender{}; }

void SocketThread::stop() {
  if (!sender_) return;
  // Sent explicitly because copies handed out by sender() can keep the channel open, and dropping
  // this sender alone would then not end the thread.
  sender_->send(SocketCommand{SocketCommand::Shutdown{}});
  sender_.reset();
}

bool SocketThread::stop_and_join(std::chrono::milliseconds limit) {
  stop();
  // One deadline covers all threads: with a limit of 2000 ms, if the first takes 1500, the second
  // gets about 500.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool all_ended = true;
  for (platform::JoinableThread& thread : threads_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!thread.join_for(std::max(left, std::chrono::milliseconds(0)))) {
      // A thread that overruns is left running on its own, and the result turns false.
      thread.detach();
      all_ended = false;
    }
  }
  threads_.clear();
  return all_ended;
}

void SocketThread::join_finished() {
  std::erase_if(threads_, [](platform::JoinableThread& thread) {
    // Checking finished() first leaves running threads alone; an entry is erased only once its
    // join has succeeded.
    return thread.finished() && thread.join_for(std::chrono::milliseconds(0));
  });
}

}  // namespace zz::socket
