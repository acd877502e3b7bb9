/*
 * Numbers socket threads and filters their messages by comparing each message's generation with
 * two counters.
 */
#include "socket/socket_generations.h"

namespace zz::socket {

std::uint64_t begin_socket_generation(SocketGenerations& generations) { return ++generations.current; }

void end_socket_generations(SocketGenerations& generations) { generations.ended = generations.current; }

bool socket_message_is_dispatched(const SocketMessage& message, const SocketGenerations& generations) {
  // Tested first: right after an end, current equals ended, and even the latest thread's messages
  // must be dropped.
  if (message.generation <= generations.ended) return false;
  if (message.generation == generations.current) return true;
  return message.generation < generations.current && message.is_event();
}

}  // namespace zz::socket
