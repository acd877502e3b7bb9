#pragma once

// The real-time connection's threads as the session controller sees them: the program runs
// real threads (ThreadConnection), tests record what would start.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "socket/command_channel.h"

namespace zz::api {
class ApiClient;
}  // namespace zz::api

namespace zz::shell {

class Connection {
 public:
  virtual ~Connection() = default;
  // Starts the socket thread of one signed-in session with everything it needs moved in;
  // false when it could not start.
  virtual bool start_socket(socket::SocketCommandReceiver receiver, std::string token, std::string host,
                            std::uint64_t generation) = 0;
  // Checks a token the service refused, off the UI thread; the outcome comes back to the
  // session controller (SessionController::socket_reauth_result).
  virtual void start_reauth(std::shared_ptr<api::ApiClient> client, std::optional<std::string> token,
                            std::uint64_t generation) = 0;
  // Exit: stops the socket thread and waits up to the limit for every socket thread started
  // to end; false when one is still running then (the process's end takes care of it).
  virtual bool stop_and_join(std::chrono::milliseconds limit) = 0;
};

// The program's connection: the "socket.io" thread and the token check on a worker thread.
std::unique_ptr<Connection> make_thread_connection();

}  // namespace zz::shell
