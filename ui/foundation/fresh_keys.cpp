#include "fresh_keys.h"

#include <Qt>
#include <algorithm>
#include <utility>

namespace zz::ui {
namespace {

std::function<FreshKeys::Clock::time_point()>& clock_in_use() {
  static std::function<FreshKeys::Clock::time_point()> clock;
  return clock;
}

// Each key's last press the application got.
std::vector<std::pair<int, std::uint64_t>>& last_presses() {
  static std::vector<std::pair<int, std::uint64_t>> presses;
  return presses;
}

std::uint64_t last_press(int key) {
  for (const auto& [k, stamp] : last_presses())
    if (k == key) return stamp;
  return 0;
}

// The last key event seen: its stamp and when it came.
struct Seen {
  std::uint64_t stamp = 0;
  FreshKeys::Clock::time_point at{};
};
std::optional<Seen>& last_seen() {
  static std::optional<Seen> seen;
  return seen;
}

// What the desktop's clock reads at `now`, as the last key seen tells it (none: unknown). A
// key handled late makes it read early, which only shortens the quiet time on that clock.
std::optional<std::uint64_t> stamp_at(FreshKeys::Clock::time_point now) {
  const std::optional<Seen>& seen = last_seen();
  if (!seen || now < seen->at) return std::nullopt;
  return seen->stamp + std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(now - seen->at).count());
}

}  // namespace

void FreshKeys::key_seen(std::uint64_t stamp, Clock::time_point now) {
  if (stamp != 0) last_seen() = Seen{stamp, now};
}

void FreshKeys::pressed_anywhere(int key, std::uint64_t stamp) {
  if (!presses(key)) return;
  for (auto& [k, last] : last_presses())
    if (k == key) {
      last = stamp;
      return;
    }
  last_presses().emplace_back(key, stamp);
}

bool FreshKeys::presses(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space; }

void FreshKeys::covered() {
  covered_ = true;
  focus_coming_ = false;
  // Their releases go to the overlay above.
  down_.clear();
}

void FreshKeys::uncovered(Clock::time_point now) {
  if (!covered_) return;
  covered_ = false;
  focus_coming_ = true;
  quiet_from(now);
}

void FreshKeys::focus_in(Clock::time_point now) {
  if (!focus_coming_) return;
  focus_coming_ = false;
  quiet_from(now);
}

void FreshKeys::quiet_from(Clock::time_point now) {
  quiet_until_ = now + kSettle;
  const std::optional<std::uint64_t> stamp = stamp_at(now);
  quiet_until_stamp_ = stamp ? std::optional(*stamp + std::uint64_t(kSettle.count())) : std::nullopt;
}

bool FreshKeys::press(int key, bool auto_repeat, std::uint64_t stamp, Clock::time_point now) {
  if (auto_repeat || covered_) return false;
  if (stamp != 0 && std::any_of(released_.begin(), released_.end(),
                                [&](const Release& r) { return r.key == key && r.stamp == stamp && !r.tap; }))
    return false;
  if (quiet_until_ && now < *quiet_until_) return false;
  // Handled after the quiet time, pressed within it: a window busy meanwhile.
  if (stamp != 0 && quiet_until_stamp_ && stamp < *quiet_until_stamp_ &&
      stamp + kSettle.count() + kStampsAgreeMs >= *quiet_until_stamp_)
    return false;
  if (std::find(down_.begin(), down_.end(), key) == down_.end()) down_.push_back(key);
  return true;
}

bool FreshKeys::release(int key, bool auto_repeat, std::uint64_t stamp) {
  if (stamp != 0) {
    const std::uint64_t pressed = last_press(key);
    const Release r{key, stamp, pressed != 0 && pressed <= stamp && stamp - pressed < kTapMs};
    const auto last = std::find_if(released_.begin(), released_.end(),
                                   [key](const Release& x) { return x.key == key; });
    if (last != released_.end())
      *last = r;
    else
      released_.push_back(r);
  }
  if (auto_repeat) return false;
  const auto it = std::find(down_.begin(), down_.end(), key);
  if (it == down_.end()) return false;
  down_.erase(it);
  return true;
}

FreshKeys::Clock::time_point FreshKeys::now() {
  const auto& clock = clock_in_use();
  return clock ? clock() : Clock::now();
}

void FreshKeys::use_clock(std::function<Clock::time_point()> clock) { clock_in_use() = std::move(clock); }

}  // namespace zz::ui
