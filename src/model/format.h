#pragma once

// Short texts of the UI made from raw values of the service: local times, file sizes,
// voice lengths and the first web link of a message.

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zz::model {

// The local time of a service time text ("2024-05-01T10:20:30.000Z"), in the machine's
// time zone: "HH:MM" on today's local date; otherwise "DD.MM" (short) or "DD.MM HH:MM".
// Empty when the text is not a time.
std::string format_local_time(std::string_view time, bool short_form);

// The same with "today" taken from `now` instead of the system clock.
std::string format_local_time_at(std::string_view time, bool short_form, std::time_t now);

// format_local_time_at for many times against one clock (a list of chats): the same texts,
// with "today" found once and the zone's offset once per UTC day instead of a calendar
// conversion per time. The zone is the one in force while it is used.
class LocalTimeFormatter {
 public:
  explicit LocalTimeFormatter(std::time_t now);
  std::string format(std::string_view time, bool short_form);
  // Makes `text` the time `time` as format gives it; true when that changed it. A time that
  // cannot be read leaves `text` as it is (a message being sent shows «сейчас»).
  bool reformat(std::string_view time, bool short_form, std::string& text);
  // The local day `time` falls on (days since 1970-01-01), nothing for a time that cannot be
  // read; and the day of the clock the formatter was made with. A text format gives can change
  // only when the day changes from or to the day of its time.
  std::optional<std::int64_t> local_day(std::string_view time);
  std::optional<std::int64_t> today() const;

 private:
  // The offset of local time from UTC (seconds) over one UTC day, when it holds all day.
  struct DayOffset {
    std::int64_t day = INT64_MIN;  // days since 1970-01-01 (UTC); INT64_MIN: empty slot
    std::int64_t offset = 0;
    bool steady = false;  // false: the offset changes that day, each time is converted alone
  };
  const DayOffset& offset_on(std::int64_t day);
  // The local year, month, day, hour, minute and second of `time` (a time whose fields are out
  // of range keeps them as written); false when it cannot be read.
  bool local_fields(std::string_view time, std::array<unsigned, 6>& out);

  bool have_today_ = false;
  unsigned today_year_ = 0, today_month_ = 0, today_day_ = 0;
  // By day modulo its size (made at the first time): the days of nearly three years, the
  // span of a long chat list, never push each other out.
  std::vector<DayOffset> days_;
};

// The status line of a user last seen at `last_seen` (the service's time), its time shown
// against `times`' day: "был(а) 23:50", "был(а) 17.12".
std::string last_seen_line(LocalTimeFormatter& times, std::string_view last_seen);

// "512 Б", "1.5 КБ", "2.0 МБ", "1.1 ГБ"; empty for 0 or less.
std::string format_file_size(std::int64_t bytes);

// A voice or video length from the service (seconds, or already a clock text) as "M:SS";
// empty when it is not a positive number.
std::string duration_text(std::string_view duration);

// The first http or https link among the words of a message text, without surrounding
// quotes, brackets and final punctuation; empty when there is none.
std::string first_link_in_text(std::string_view text);

}  // namespace zz::model
