#include "shell/local_day_watch.h"

#include <algorithm>

#include "shell/features.h"

namespace zz::shell {

std::time_t local_day_start(std::time_t now) {
  std::tm day{};
  if (!localtime_r(&now, &day)) return now;
  day.tm_hour = 0;
  day.tm_min = 0;
  day.tm_sec = 0;
  day.tm_isdst = -1;
  const std::time_t start = std::mktime(&day);
  return start == static_cast<std::time_t>(-1) || start > now ? now : start;
}

LocalDayWatch::LocalDayWatch(std::time_t wall, Steady steady) : wall_mark_(wall), steady_mark_(steady) {
  take_day_of(wall);
}

void LocalDayWatch::take_day_of(std::time_t wall) {
  day_starts_ = local_day_start(wall);
  day_ends_ = next_local_day(wall);
}

LocalDayWatch::Outcome LocalDayWatch::check(std::time_t wall, Steady steady) {
  const auto walked = std::chrono::seconds(wall - wall_mark_);
  const auto waited = std::chrono::duration_cast<std::chrono::seconds>(steady - steady_mark_);
  const bool set = walked - waited > kClockSetTolerance || waited - walked > kClockSetTolerance;
  wall_mark_ = wall;
  steady_mark_ = steady;
  if (wall >= day_starts_ && wall < day_ends_) {
    // Each action's end is a check, so no text was made for another day since the last one:
    // the texts stand, only the timer's wait is not the time left of the day any more.
    return set ? Outcome::wait_again : Outcome::same_day;
  }
  take_day_of(wall);
  return Outcome::new_day;
}

std::chrono::seconds LocalDayWatch::wait(std::time_t wall) const {
  // A second past the day's start, so that the timer's rounding never lands before it.
  const std::time_t left = std::max<std::time_t>(day_ends_ - wall, 0) + 1;
  return std::chrono::seconds(std::min<std::time_t>(left, 2 * 86400));
}

}  // namespace zz::shell
