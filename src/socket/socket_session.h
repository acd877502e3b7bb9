#pragma once

// One connection of the real-time channel, and the socket thread that runs them one after
// another with a randomised back-off.

#include <cstdint>
#include <functional>
#include <string>

#include "socket/command_channel.h"
#include "socket/socket_types.h"

namespace zz::socket {

// The handshake's User-Agent header.
inline constexpr const char* kSocketUserAgent = "DUVUVURA WINDOWS ZAZI";

// "wss://" + host + "/socket.io/?EIO=4&transport=websocket"
std::string socket_address_for_host(const std::string& host);

// Opens the secure WebSocket at `address` (roots: the system's plus DUVUVURA_ZAZI_CA_FILE),
// then carries out commands and reads packets until the session ends. Posts Connected and
// Event messages while it runs; returns Disconnected and AuthRejected instead of posting them.
SessionEnd run_socket_session(const std::string& address, const std::string& access_token,
                              SocketCommandReceiver& commands, std::uint64_t generation,
                              const SocketMessagePoster& post);

// What the thread body runs for each connection; run_socket_session unless a test says otherwise.
using SocketSessionRunner = std::function<SessionEnd(const std::string& address, const std::string& access_token,
                                                     SocketCommandReceiver& commands, std::uint64_t generation,
                                                     const SocketMessagePoster& post)>;

// The socket thread's body: connects, reports how each connection ended, backs off and
// connects again; after a refused token it waits for SetToken. Returns on Shutdown or when
// the channel has no sender left. Nothing is posted when it ends.
void socket_thread_main(SocketCommandReceiver commands, std::string access_token, std::string host,
                        std::uint64_t generation, SocketMessagePoster post, SocketSessionRunner run_session = {});

}  // namespace zz::socket
