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

std::function<std::optional<std::uint64_t>()>& desktop_clock_in_use() {
  static std::function<std::optional<std::uint64_t>()> clock;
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

std::int64_t ms_of(FreshKeys::Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// How far our clock runs ahead of the desktop's, in ms (none: not known yet). An event stamped
// on the desktop's clock and handled on ours tells no less than the true figure, and more by
// however late it was handled: the least told is kept, so a key a busy window got to late
// (the late press itself among them) leaves the figure a key handled at once told. A reading
// of the desktop's clock is as good as such a key, and is taken as it is: it also follows that
// clock starting again (a desktop's clock runs over after seven weeks).
std::optional<std::int64_t>& offset() {
  static std::optional<std::int64_t> ahead;
  return ahead;
}

void told(std::uint64_t stamp, FreshKeys::Clock::time_point now, bool reading) {
  const std::int64_t ahead = ms_of(now) - std::int64_t(stamp);
  if (reading || !offset() || ahead < *offset()) offset() = ahead;
}

// What the desktop's clock read (or will read) at `at`, as far as it is known.
std::optional<std::uint64_t> stamp_at(FreshKeys::Clock::time_point at) {
  if (!offset() || ms_of(at) < *offset()) return std::nullopt;
  return std::uint64_t(ms_of(at) - *offset());
}

}  // namespace

void FreshKeys::key_seen(std::uint64_t stamp, Clock::time_point now) {
  if (stamp != 0) told(stamp, now, false);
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
  // The desktop is asked where it can be: with no key seen before (a draft a reader wrote, a
  // session restored), the press the window gets to late would be the only thing to tell its
  // clock by, and that tells nothing of when it was pressed.
  if (const auto& desktop = desktop_clock_in_use())
    if (const std::optional<std::uint64_t> reading = desktop()) told(*reading, now, true);
}

bool FreshKeys::press(int key, bool auto_repeat, std::uint64_t stamp, Clock::time_point now) {
  if (auto_repeat || covered_) return false;
  if (stamp != 0 && std::any_of(released_.begin(), released_.end(),
                                [&](const Release& r) { return r.key == key && r.stamp == stamp && !r.tap; }))
    return false;
  if (quiet_until_ && now < *quiet_until_) return false;
  // Handled after the quiet time, pressed within it: a window busy meanwhile. Its end on the
  // desktop's clock is read now, by all that has told that clock since.
  const std::optional<std::uint64_t> quiet_until_stamp = quiet_until_ ? stamp_at(*quiet_until_) : std::nullopt;
  if (stamp != 0 && quiet_until_stamp && stamp < *quiet_until_stamp &&
      stamp + kSettle.count() + kStampsAgreeMs >= *quiet_until_stamp)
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

void FreshKeys::use_clock(std::function<Clock::time_point()> clock) {
  clock_in_use() = std::move(clock);
  // What told the desktop's clock against the old one tells nothing against this.
  offset().reset();
}

void FreshKeys::use_desktop_clock(std::function<std::optional<std::uint64_t>()> clock) {
  desktop_clock_in_use() = std::move(clock);
}

}  // namespace zz::ui
