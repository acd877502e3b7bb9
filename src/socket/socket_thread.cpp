#include <pthread.h>

#include <memory>

#include "socket/socket_backoff.h"
#include "socket/socket_packets.h"
#include "socket/socket_session.h"

namespace zz {

namespace {

using Clock = std::chrono::steady_clock;
using Kind = SocketCommandReceiver::Received::Kind;

// The back-off waits in slices so that commands are seen while it runs.
constexpr std::chrono::milliseconds kBackoffSlice{100};

enum class WaitOutcome { Elapsed, Reconnect, End };

// Waits until `until`, one slice at a time. Emits are dropped; SetToken replaces the token
// and cuts the wait short; Shutdown or a channel without senders ends the thread.
WaitOutcome wait_out_backoff(SocketCommandReceiver& commands, Clock::time_point until, std::string& token) {
  while (Clock::now() < until) {
    auto received = commands.receive_for(kBackoffSlice);
    if (received.kind == Kind::Nothing) continue;
    if (received.kind == Kind::Closed) return WaitOutcome::End;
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
    if (received.kind != Kind::Command) return false;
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
    if (auto* fresh = std::get_if<End::NewToken>(&end.value)) {
      access_token = std::move(fresh->access_token);
      attempt = 0;
      continue;
    }
    if (auto* lost = std::get_if<End::Disconnected>(&end.value)) {
      post_with_generation(post, generation, SocketMessage::Disconnected{lost->reason});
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
      post_with_generation(post, generation, SocketMessage::AuthRejected{refused->text});
      if (!wait_for_token(commands, access_token)) return;
      attempt = 0;
    }
  }
}

namespace {

struct ThreadInputs {
  SocketCommandReceiver commands;
  std::string access_token;
  std::string host;
  std::uint64_t generation;
  SocketMessagePoster post;
};

void* socket_thread_entry(void* arg) {
  std::unique_ptr<ThreadInputs> in(static_cast<ThreadInputs*>(arg));
  pthread_setname_np(pthread_self(), "socket.io");
  socket_thread_main(std::move(in->commands), std::move(in->access_token), std::move(in->host), in->generation,
                     std::move(in->post));
  return nullptr;
}

}  // namespace

bool start_socket_thread(SocketCommandReceiver commands, std::string access_token, std::string host,
                         std::uint64_t generation, SocketMessagePoster post) {
  auto inputs = std::make_unique<ThreadInputs>(
      ThreadInputs{std::move(commands), std::move(access_token), std::move(host), generation, std::move(post)});
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, 2 * 1024 * 1024);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, socket_thread_entry, inputs.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return false;
  inputs.release();  // the thread owns its inputs now
  return true;
}

}  // namespace zz
