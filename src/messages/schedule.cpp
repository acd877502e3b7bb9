/*
 * Turns a menu key and a given "now" into the local wall-clock text and UTC offset of a scheduled
 * message. The hour keys add to the instant itself, while the day keys build a local date and hour
 * and let mktime find the instant. Both kinds then pass one check against now and one formatting
 * step, which read the process's time zone.
 */
#include "messages/schedule.h"

#include <cstdio>
#include <ctime>

namespace zz::messages {

namespace {

using std::chrono::system_clock;

std::tm local_of(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

// The instant of a local date and time; the C library resolves a wall time that a change
// skips or repeats (tm_isdst = -1).
std::time_t local_instant(int year, int month0, int day, int hour) {
  std::tm tm{};
  tm.tm_year = year;
  tm.tm_mon = month0;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

}  // namespace

std::optional<ScheduleTarget> schedule_target(std::string_view key, system_clock::time_point now) {
  const std::time_t now_t = system_clock::to_time_t(now);
  const std::tm today = local_of(now_t);
  system_clock::time_point target;
  ScheduleTarget out;
  if (key == "h1" || key == "h3") {
    const int hours = key == "h1" ? 1 : 3;
    target = now + std::chrono::hours(hours);
    out.label = key == "h1" ? "через 1 час" : "через 3 часа";
  } else if (key == "tonight") {
    target = system_clock::from_time_t(local_instant(today.tm_year, today.tm_mon, today.tm_mday, 20));
    out.label = "сегодня в 20:00";
  } else if (key == "tomorrow") {
    // mktime carries day 32 into the next month.
    target = system_clock::from_time_t(local_instant(today.tm_year, today.tm_mon, today.tm_mday + 1, 9));
    out.label = "завтра в 9:00";
  } else {
    return std::nullopt;
  }
  // Also refuses "tonight" once 20:00 is near or past: at 19:59:00 the gap is exactly 60 s and
  // gives nothing, at 19:58:59 it passes.
  if (target - now <= std::chrono::seconds(60)) return std::nullopt;
  const std::tm at = local_of(system_clock::to_time_t(target));
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00", at.tm_year + 1900, at.tm_mon + 1, at.tm_mday,
                at.tm_hour, at.tm_min);
  out.scheduled_at = text;
  // tm_gmtoff counts seconds east of UTC: 10800 gives 180, -12600 gives -210.
  out.utc_offset_minutes = static_cast<int>(at.tm_gmtoff / 60);
  return out;
}

}  // namespace zz::messages
