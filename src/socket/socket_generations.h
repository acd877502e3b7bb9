#pragma once

// The UI side's view of socket thread generations. Each sign-in starts a new socket thread
// with a new generation; messages of a replaced thread must not change the UI's connection
// state, and once the signed-in session has ended nothing of its threads is dispatched.
// The shell keeps one SocketGenerations in its application state and asks
// socket_message_is_dispatched before handing a message to the dispatcher.

#include <cstdint>

#include "socket/socket_types.h"

namespace zz::socket {

struct SocketGenerations {
  std::uint64_t current = 0;  // generation of the latest socket thread
  std::uint64_t ended = 0;    // every generation up to this one belongs to an ended session
};

// A new sign-in: the next generation, which the new socket thread is started with.
std::uint64_t begin_socket_generation(SocketGenerations& generations);

// The signed-in session ended (sign-out, expired session): every thread so far is finished.
void end_socket_generations(SocketGenerations& generations);

// Messages of the current thread are dispatched; of a replaced thread only Events, and none
// at all once its session has ended.
bool socket_message_is_dispatched(const SocketMessage& message, const SocketGenerations& generations);

}  // namespace zz::socket
