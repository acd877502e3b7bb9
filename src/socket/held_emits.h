#pragma once

// Events that must reach the service even when the connection drops under them (a call's
// ending: without it the far end stays in a silent call). While the connection is down they
// are kept, each for its own time, and sent once it is back. A connection can also die just
// after an event was written to it (the service closed it, and the close was not read yet):
// what was sent shortly before a loss is sent again after the reconnect. A repeat is
// harmless to its receivers, which drop an ending of a call they no longer have. An event
// the service itself closes the connection over would come back after every reconnect: so
// an event is written at most kMaxWrites times, and only within the keep time it was given
// first, however often it is sent again.

#include <chrono>
#include <cstddef>
#include <deque>
#include <vector>

#include "socket/socket_types.h"

namespace zz::socket {

class HeldEmits {
 public:
  using Clock = std::chrono::steady_clock;
  // At most this many are kept; the oldest goes first.
  static constexpr std::size_t kLimit = 16;
  // What was sent this shortly before the connection was lost is sent again.
  static constexpr std::chrono::seconds kResendWindow{5};
  // Writes of one event to a connection, the first included.
  static constexpr int kMaxWrites = 3;

  // Keeps an event that could not be sent now, until `now` + its keep_for (or, for one
  // handed back by take(), until the end of its first keep time).
  void hold(SocketCommand::Emit event, Clock::time_point now);
  // An event with keep_for was written to the connection at `now`.
  void sent(const SocketCommand::Emit& event, Clock::time_point now);
  // The connection was lost at `now`: the events sent within the window are kept again.
  void connection_lost(Clock::time_point now);
  // The kept events still in time and short of their writes, oldest first, each carrying its
  // keeping with this write counted; none is kept afterwards.
  std::vector<SocketCommand::Emit> take(Clock::time_point now);

  std::size_t held() const { return held_.size(); }

 private:
  struct Entry {
    SocketCommand::Emit event;
    Clock::time_point until;    // kept no longer than this
    Clock::time_point sent_at;  // for the sent ones
  };
  static void push(std::deque<Entry>& list, Entry entry);
  // The end of the event's keep time: the one it carries, else `now` + its keep_for.
  static Clock::time_point until_of(const SocketCommand::Emit& event, Clock::time_point now);

  std::deque<Entry> held_;
  std::deque<Entry> sent_;
};

}  // namespace zz::socket
