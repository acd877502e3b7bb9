#include "socket/held_emits.h"

#include <algorithm>

namespace zz::socket {

void HeldEmits::push(std::deque<Entry>& list, Entry entry) {
  list.push_back(std::move(entry));
  while (list.size() > kLimit) list.pop_front();
}

void HeldEmits::hold(SocketCommand::Emit event, Clock::time_point now) {
  if (event.keep_for <= std::chrono::milliseconds(0)) return;
  const auto until = now + event.keep_for;
  push(held_, Entry{std::move(event), until, {}});
}

void HeldEmits::sent(const SocketCommand::Emit& event, Clock::time_point now) {
  if (event.keep_for <= std::chrono::milliseconds(0)) return;
  std::erase_if(sent_, [&](const Entry& e) { return now - e.sent_at > kResendWindow; });
  push(sent_, Entry{event, now + event.keep_for, now});
}

void HeldEmits::connection_lost(Clock::time_point now) {
  std::deque<Entry> again;
  for (Entry& e : sent_)
    if (now - e.sent_at <= kResendWindow && now < e.until) again.push_back(std::move(e));
  sent_.clear();
  // They were made before anything held now (which was made while the connection was down).
  for (Entry& e : held_) again.push_back(std::move(e));
  held_.clear();
  for (Entry& e : again) push(held_, std::move(e));
}

std::vector<SocketCommand::Emit> HeldEmits::take(Clock::time_point now) {
  std::vector<SocketCommand::Emit> out;
  for (Entry& e : held_)
    if (now < e.until) out.push_back(std::move(e.event));
  held_.clear();
  return out;
}

}  // namespace zz::socket
