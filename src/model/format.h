#pragma once

// Short texts of the UI made from raw values of the service: local times, file sizes,
// voice lengths and the first web link of a message.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace zz::model {

// The local time of a service time text ("2024-05-01T10:20:30.000Z"), in the machine's
// time zone: "HH:MM" on today's local date; otherwise "DD.MM" (short) or "DD.MM HH:MM".
// Empty when the text is not a time.
std::string format_local_time(std::string_view time, bool short_form);

// The same with "today" taken from `now` instead of the system clock.
std::string format_local_time_at(std::string_view time, bool short_form, std::time_t now);

// "512 Б", "1.5 КБ", "2.0 МБ", "1.1 ГБ"; empty for 0 or less.
std::string format_file_size(std::int64_t bytes);

// A voice or video length from the service (seconds, or already a clock text) as "M:SS";
// empty when it is not a positive number.
std::string duration_text(std::string_view duration);

// The first http or https link among the words of a message text, without surrounding
// quotes, brackets and final punctuation; empty when there is none.
std::string first_link_in_text(std::string_view text);

}  // namespace zz::model
