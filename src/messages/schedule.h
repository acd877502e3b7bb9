#pragma once

// When a scheduled message goes out: the schedule menu's keys turned into a moment, the
// local wall-clock text the service expects and the UTC offset valid at that moment.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zz::messages {

struct ScheduleTarget {
  std::string scheduled_at;  // local wall clock of the target, "YYYY-MM-DDTHH:MM:00"
  int utc_offset_minutes = 0;  // local minus UTC at the target (negative west of UTC)
  std::string label;           // "через 1 час", "сегодня в 20:00", ...
};

// "h1" and "h3" are one and three real hours from now (across a daylight-saving change too);
// "tonight" and "tomorrow" are 20:00 today and 09:00 on the next calendar day, local time.
// The offset is the one in force at the target, so the service reads the same instant.
// Nothing for an unknown key, or when the target is not more than 60 s after now.
std::optional<ScheduleTarget> schedule_target(std::string_view key, std::chrono::system_clock::time_point now);

// The limit of a scheduled text, in characters after trimming.
inline constexpr std::size_t kScheduledTextLimit = 2000;

}  // namespace zz::messages
