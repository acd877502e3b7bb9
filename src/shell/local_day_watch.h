#pragma once

// Which local day the times the lists show were made for, and when it ends. The day timer
// waits on the steady clock while the days are the wall clock's, so a wall clock set back or
// forward (a clock found wrong at start and set right, a machine back from sleep) leaves the
// timer's wait and the day it was set in behind: each check compares the two clocks since
// the last one and looks at the day again.

#include <chrono>
#include <ctime>

namespace zz::shell {

class LocalDayWatch {
 public:
  using Steady = std::chrono::steady_clock::time_point;

  // How far the two clocks may part between checks before the wall clock counts as set.
  static constexpr std::chrono::seconds kClockSetTolerance{5};

  enum class Outcome {
    same_day,    // nothing to do
    wait_again,  // the same day, but the timer's wait is no longer the time left of it
    new_day,     // the day changed (forward or back): the lists' times follow it, and the wait
  };

  LocalDayWatch(std::time_t wall, Steady steady);

  Outcome check(std::time_t wall, Steady steady);

  // The wait from `wall` until a second past the day's end, at most two days.
  std::chrono::seconds wait(std::time_t wall) const;

  std::time_t day_starts() const { return day_starts_; }
  std::time_t day_ends() const { return day_ends_; }

 private:
  void take_day_of(std::time_t wall);

  std::time_t day_starts_ = 0;
  std::time_t day_ends_ = 0;  // the start of the next day
  std::time_t wall_mark_ = 0;
  Steady steady_mark_{};
};

// The start of the local day `now` is in: its midnight, or the day's first moment when the
// clock jumps past midnight.
std::time_t local_day_start(std::time_t now);

}  // namespace zz::shell
