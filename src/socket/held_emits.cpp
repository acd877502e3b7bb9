/*
 * Carries events with a keep time over a lost connection, using held_ for unsent ones and sent_
 * for recent writes. A loss moves recent writes back into held_, and take empties held_ for the
 * next connection. The session reports each outcome through sent or hold, which keeps the write
 * count and end time right.
 */
#include "socket/held_emits.h"

#include <algorithm>

namespace zz::socket {

void HeldEmits::push(std::deque<Entry>& list, Entry entry) {
  list.push_back(std::move(entry));
  while (list.size() > kLimit) list.pop_front();
}

HeldEmits::Clock::time_point HeldEmits::until_of(const SocketCommand::Emit& event, Clock::time_point now) {
  return event.keeping.until.value_or(now + event.keep_for);
}

void HeldEmits::hold(SocketCommand::Emit event, Clock::time_point now) {
  if (event.keep_for <= std::chrono::milliseconds(0)) return;
  const auto until = until_of(event, now);
  push(held_, Entry{std::move(event), until, {}});
}

void HeldEmits::sent(const SocketCommand::Emit& event, Clock::time_point now) {
  if (event.keep_for <= std::chrono::milliseconds(0)) return;
  std::erase_if(sent_, [&](const Entry& e) { return now - e.sent_at > kResendWindow; });
  Entry entry{event, until_of(event, now), now};
  // One handed out by take() was counted there, as every write tried.
  if (!event.keeping.until) ++entry.event.keeping.writes;
  push(sent_, std::move(entry));
}

void HeldEmits::connection_lost(Clock::time_point now) {
  std::deque<Entry> again;
  for (Entry& e : sent_)
    if (now - e.sent_at <= kResendWindow && now < e.until) again.push_back(std::move(e));
  sent_.clear();
  // They were made before anything held now (which was made while the connection was down).
  for (Entry& e : held_) again.push_back(std::move(e));
  held_.clear();
  // With 10 resent and 10 held entries, the limit of 16 drops the 4 oldest.
  for (Entry& e : again) push(held_, std::move(e));
}

std::vector<SocketCommand::Emit> HeldEmits::take(Clock::time_point now) {
  std::vector<SocketCommand::Emit> out;
  for (Entry& e : held_) {
    if (now >= e.until || e.event.keeping.writes >= kMaxWrites) continue;
    // The end time travels with the event, so a later hold or sent does not start a new keep time.
    // It also tells sent that this write is already counted.
    e.event.keeping.until = e.until;
    ++e.event.keeping.writes;
    out.push_back(std::move(e.event));
  }
  held_.clear();
  return out;
}

}  // namespace zz::socket
