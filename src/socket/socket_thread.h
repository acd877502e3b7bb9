#pragma once

// The socket thread as an owned object: started for a session, stopped when the session
// ends, and stopped and joined when the program ends.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/threads.h"
#include "socket/command_channel.h"
#include "socket/socket_session.h"
#include "socket/socket_types.h"

namespace zz::socket {

// Owns the "socket.io" thread (joinable, 2 MiB stack) that runs socket_thread_main. Used
// from one thread (the UI thread). A thread that was stopped ends by itself (a connection
// attempt in progress finishes its current step first); it is joined by the next start()
// once it has ended, or by stop_and_join().
class SocketThread {
 public:
  // How long the destructor waits for the threads to end.
  static constexpr std::chrono::milliseconds kDefaultJoinLimit{2000};

  SocketThread() = default;
  // stop_and_join(kDefaultJoinLimit).
  ~SocketThread();
  SocketThread(const SocketThread&) = delete;
  SocketThread& operator=(const SocketThread&) = delete;

  // Stops the thread that runs (if any) and starts a new one with a command channel of its
  // own. False when the thread could not be started.
  bool start(std::string access_token, std::string host, std::uint64_t generation, SocketMessagePoster post,
             SocketSessionRunner run_session = {});
  // The same with a channel the caller made and keeps a sender of.
  bool start(SocketCommandReceiver commands, std::string access_token, std::string host, std::uint64_t generation,
             SocketMessagePoster post, SocketSessionRunner run_session = {});

  // A thread was started and has not been asked to stop.
  bool running() const { return static_cast<bool>(sender_); }
  // Queues a command for the current thread; false when none runs.
  bool send(SocketCommand command) const;
  // A sender to the current thread (empty when none runs).
  SocketCommandSender sender() const;

  // Sends Shutdown to the current thread and lets go of its channel. Never blocks.
  void stop();
  // stop(), then waits up to `limit` for every thread this object started and joins them.
  // True when all have ended. A thread still running after the limit is left to end by
  // itself, counted with platform::running_workers() until it does.
  bool stop_and_join(std::chrono::milliseconds limit);

  // Threads started and not joined yet (the current one included).
  std::size_t threads_not_joined() const { return threads_.size(); }

 private:
  void join_finished();

  std::optional<SocketCommandSender> sender_;
  std::vector<platform::JoinableThread> threads_;
};

}  // namespace zz::socket
