#include "model/format.h"

#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <optional>
#include <system_error>

#include "model/text.h"

namespace zz::model {

namespace {

struct Fields {
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// One field of the time text: decimal digits, a plus sign allowed in place of the first.
std::optional<unsigned> field(std::string_view text, std::size_t at, std::size_t len) {
  const std::string_view digits = text.substr(at, len);
  unsigned value = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const char ch = digits[i];
    if (i == 0 && ch == '+' && digits.size() > 1) continue;
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(ch - '0');
  }
  return value;
}

bool is_leap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(unsigned y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 to a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The UTC fields in the machine's time zone. A date the system calendar would refuse
// (month 13, a 31st of April, a year before 1601) stays as it came.
Fields to_local(const Fields& utc) {
  const bool valid = utc.year >= 1601 && utc.year <= 30827 && utc.month >= 1 && utc.month <= 12 &&
                     utc.day >= 1 && utc.day <= days_in_month(utc.year, utc.month) &&
                     utc.hour <= 23 && utc.minute <= 59 && utc.second <= 59;
  if (!valid) return utc;
  const std::int64_t seconds = days_from_civil(utc.year, utc.month, utc.day) * 86400 +
                               utc.hour * 3600 + utc.minute * 60 + utc.second;
  const auto t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) return utc;
  return Fields{static_cast<unsigned>(local.tm_year + 1900), static_cast<unsigned>(local.tm_mon + 1),
                static_cast<unsigned>(local.tm_mday),        static_cast<unsigned>(local.tm_hour),
                static_cast<unsigned>(local.tm_min),         static_cast<unsigned>(local.tm_sec)};
}

// The local calendar day of `now`. A list formats thousands of times against the same
// clock, so the last answer is kept for that second and time zone (the zone's name is part
// of the key: a program that changes TZ calls tzset, and the next answer follows it).
bool local_day_of(std::time_t now, std::tm& out) {
  struct Last {
    std::time_t now = 0;
    std::string zone;
    std::tm day{};
    bool ok = false;
    bool valid = false;
  };
  thread_local Last last;
  const char* tz = std::getenv("TZ");
  const std::string_view zone = tz ? std::string_view(tz) : std::string_view("\n(unset)");
  if (!last.valid || last.now != now || last.zone != zone) {
    last.ok = localtime_r(&now, &last.day) != nullptr;
    last.now = now;
    last.zone.assign(zone);
    last.valid = true;
  }
  out = last.day;
  return last.ok;
}

// At least two digits, zero-padded.
std::string two_digits(unsigned v) {
  std::string s = std::to_string(v);
  if (s.size() < 2) s.insert(0, 1, '0');
  return s;
}

// The digits at `at` and `at + 1` as a number, when both are digits.
bool two_digit_field(std::string_view text, std::size_t at, unsigned& value) {
  // Bytes below '0' wrap around to large values, so one comparison rejects every non-digit.
  const unsigned hi = static_cast<unsigned>(static_cast<unsigned char>(text[at])) - 48u;
  const unsigned lo = static_cast<unsigned>(static_cast<unsigned char>(text[at + 1])) - 48u;
  value = hi * 10 + lo;
  return hi < 10 && lo < 10;
}

// The service's time text as its UTC fields; nothing when it is not a time.
std::optional<Fields> time_fields(std::string_view time) {
  if (time.size() < 19) return std::nullopt;
  // Nearly every time is all digits where the fields are: read those at once.
  Fields f;
  unsigned century = 0, year = 0;
  if (two_digit_field(time, 0, century) && two_digit_field(time, 2, year) && two_digit_field(time, 5, f.month) &&
      two_digit_field(time, 8, f.day) && two_digit_field(time, 11, f.hour) &&
      two_digit_field(time, 14, f.minute) && two_digit_field(time, 17, f.second)) {
    f.year = century * 100 + year;
    return f;
  }
  const auto year_field = field(time, 0, 4), month = field(time, 5, 2), day = field(time, 8, 2),
             hour = field(time, 11, 2), minute = field(time, 14, 2), second = field(time, 17, 2);
  if (!year_field || !month || !day || !hour || !minute || !second) return std::nullopt;
  return Fields{*year_field, *month, *day, *hour, *minute, *second};
}

// Writes at least two digits, zero-padded, at `out`; returns the end.
char* put_two_digits(char* out, unsigned v) {
  if (v >= 100) {
    const std::to_chars_result r = std::to_chars(out, out + 10, v);
    return r.ptr;
  }
  out[0] = static_cast<char>('0' + v / 10);
  out[1] = static_cast<char>('0' + v % 10);
  return out + 2;
}

// "HH:MM" today, else "DD.MM" (short) or "DD.MM HH:MM".
std::string shown_local_time(const Fields& local, bool today, bool short_form) {
  char text[48];
  char* end = text;
  if (today || !short_form) {
    if (!today) {
      end = put_two_digits(end, local.day);
      *end++ = '.';
      end = put_two_digits(end, local.month);
      *end++ = ' ';
    }
    end = put_two_digits(end, local.hour);
    *end++ = ':';
    end = put_two_digits(end, local.minute);
  } else {
    end = put_two_digits(end, local.day);
    *end++ = '.';
    end = put_two_digits(end, local.month);
  }
  return std::string(text, static_cast<std::size_t>(end - text));
}

}  // namespace

std::string format_local_time_at(std::string_view time, bool short_form, std::time_t now) {
  const std::optional<Fields> utc = time_fields(time);
  if (!utc) return {};
  const Fields local = to_local(*utc);

  std::tm today{};
  const bool have_today = local_day_of(now, today);
  const bool is_today = have_today && local.year == static_cast<unsigned>(today.tm_year + 1900) &&
                        local.month == static_cast<unsigned>(today.tm_mon + 1) &&
                        local.day == static_cast<unsigned>(today.tm_mday);
  return shown_local_time(local, is_today, short_form);
}

namespace {

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// The proleptic Gregorian date of a day counted from 1970-01-01.
void civil_from_days(std::int64_t z, unsigned& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<unsigned>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

// Local clock seconds minus UTC seconds at `t`, as the system converts it.
std::optional<std::int64_t> local_offset_at(std::int64_t t) {
  const auto when = static_cast<std::time_t>(t);
  std::tm local{};
  if (!localtime_r(&when, &local)) return std::nullopt;
  const std::int64_t seconds = days_from_civil(static_cast<std::int64_t>(local.tm_year) + 1900,
                                               static_cast<unsigned>(local.tm_mon + 1),
                                               static_cast<unsigned>(local.tm_mday)) * 86400 +
                               local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  return seconds - t;
}

}  // namespace

LocalTimeFormatter::LocalTimeFormatter(std::time_t now) {
  std::tm today{};
  have_today_ = localtime_r(&now, &today) != nullptr;
  if (have_today_) {
    today_year_ = static_cast<unsigned>(today.tm_year + 1900);
    today_month_ = static_cast<unsigned>(today.tm_mon + 1);
    today_day_ = static_cast<unsigned>(today.tm_mday);
  }
}

// A zone changes its offset at most once within a UTC day (the zone data holds no two
// changes less than four days apart), so an offset that is the same at the day's first and
// last second holds for the whole day.
const LocalTimeFormatter::DayOffset& LocalTimeFormatter::offset_on(std::int64_t day) {
  if (days_.empty()) days_.resize(1024);
  DayOffset& slot = days_[static_cast<std::size_t>(static_cast<std::uint64_t>(day) % days_.size())];
  if (slot.day == day) return slot;
  const auto first = local_offset_at(day * 86400);
  const auto last = local_offset_at(day * 86400 + 86399);
  slot.day = day;
  slot.steady = first && last && *first == *last;
  slot.offset = first ? *first : 0;
  return slot;
}

bool LocalTimeFormatter::reformat(std::string_view time, bool short_form, std::string& text) {
  std::string shown = format(time, short_form);
  if (shown.empty() || shown == text) return false;
  text = std::move(shown);
  return true;
}

bool LocalTimeFormatter::local_fields(std::string_view time, std::array<unsigned, 6>& out) {
  const std::optional<Fields> utc = time_fields(time);
  if (!utc) return false;
  Fields local = *utc;
  const bool valid = utc->year >= 1601 && utc->year <= 30827 && utc->month >= 1 && utc->month <= 12 &&
                     utc->day >= 1 && utc->day <= days_in_month(utc->year, utc->month) && utc->hour <= 23 &&
                     utc->minute <= 59 && utc->second <= 59;
  if (valid) {
    const std::int64_t day = days_from_civil(utc->year, utc->month, utc->day);
    const DayOffset& offset = offset_on(day);
    if (offset.steady) {
      const std::int64_t seconds = day * 86400 + utc->hour * 3600 + utc->minute * 60 + utc->second + offset.offset;
      const std::int64_t local_day = floor_div(seconds, 86400);
      const std::int64_t rest = seconds - local_day * 86400;
      civil_from_days(local_day, local.year, local.month, local.day);
      local.hour = static_cast<unsigned>(rest / 3600);
      local.minute = static_cast<unsigned>(rest % 3600 / 60);
      local.second = static_cast<unsigned>(rest % 60);
    } else {
      local = to_local(*utc);
    }
  }
  out = {local.year, local.month, local.day, local.hour, local.minute, local.second};
  return true;
}

std::string LocalTimeFormatter::format(std::string_view time, bool short_form) {
  std::array<unsigned, 6> f{};
  if (!local_fields(time, f)) return {};
  const Fields local{f[0], f[1], f[2], f[3], f[4], f[5]};
  const bool is_today =
      have_today_ && local.year == today_year_ && local.month == today_month_ && local.day == today_day_;
  return shown_local_time(local, is_today, short_form);
}

std::optional<std::int64_t> LocalTimeFormatter::local_day(std::string_view time) {
  std::array<unsigned, 6> f{};
  if (!local_fields(time, f)) return std::nullopt;
  return days_from_civil(f[0], f[1], f[2]);
}

std::optional<std::int64_t> LocalTimeFormatter::today() const {
  if (!have_today_) return std::nullopt;
  return days_from_civil(today_year_, today_month_, today_day_);
}

std::string last_seen_line(LocalTimeFormatter& times, std::string_view last_seen) {
  return "был(а) " + times.format(last_seen, true);
}

std::string format_local_time(std::string_view time, bool short_form) {
  return format_local_time_at(time, short_form, std::time(nullptr));
}

std::string format_file_size(std::int64_t bytes) {
  if (bytes <= 0) return {};
  if (bytes < 1024) return std::to_string(bytes) + " Б";
  double divisor = 1024.0;
  const char* unit = " КБ";
  if (bytes >= 1073741824) {
    divisor = 1073741824.0;
    unit = " ГБ";
  } else if (bytes >= 1048576) {
    divisor = 1048576.0;
    unit = " МБ";
  }
  // to_chars rounds the exact binary value, an exact half to even, and never uses the
  // locale's decimal separator (the UI process sets a Russian locale).
  std::array<char, 64> buf{};
  const auto result = std::to_chars(buf.data(), buf.data() + buf.size(),
                                    static_cast<double>(bytes) / divisor,
                                    std::chars_format::fixed, 1);
  return std::string(buf.data(), result.ptr) + unit;
}

namespace {

// A decimal floating-point number filling the whole text, in the usual syntax (optional
// sign, digits with an optional point, optional exponent, or inf / nan).
std::optional<double> parse_decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars takes no sign of its own here: a second sign must not pass.
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                         std::chars_format::general);
  if (ptr != text.data() + text.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: let the C library's reader give the infinity
    // or the tiny value, in the "C" locale so that the point is the decimal separator.
    const std::string copy(text);
    locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (!c_locale) return std::nullopt;
    value = strtod_l(copy.c_str(), nullptr, c_locale);
    freelocale(c_locale);
  } else if (ec != std::errc{}) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace

std::string duration_text(std::string_view duration) {
  const std::string_view trimmed = trim_white_space(duration);
  if (trimmed.find(':') != std::string_view::npos) return std::string(trimmed);
  const auto value = parse_decimal(trimmed);
  // "nan" parses but is no length: it shows nothing rather than "0:00".
  if (!value || std::isnan(*value) || *value <= 0) return {};
  // Halves away from zero; saturates at the top of the unsigned 64-bit range.
  const double rounded = std::round(*value);
  std::uint64_t seconds = 0;
  if (rounded >= 18446744073709551616.0)
    seconds = std::numeric_limits<std::uint64_t>::max();
  else
    seconds = static_cast<std::uint64_t>(rounded);
  return std::to_string(seconds / 60) + ":" + two_digits(static_cast<unsigned>(seconds % 60));
}

namespace {

bool is_wrapping(char32_t c) {
  return c == '"' || c == '\'' || c == '(' || c == ')' || c == ',' || c == '<' || c == '>' ||
         c == 0xAB || c == 0xBB;
}

bool is_final_punctuation(char32_t c) {
  return c == '.' || c == '!' || c == '?' || c == ';' || c == ':';
}

// The code point that ends just before byte `end`.
char32_t last_code_point(std::string_view s, std::size_t end, std::size_t& start) {
  start = end - 1;
  while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4)
    --start;
  std::size_t pos = start;
  const char32_t c = utf8_next(s, pos);
  if (pos != end) {  // not a whole sequence: the last byte alone
    start = end - 1;
    return 0xFFFD;
  }
  return c;
}

template <typename Pred>
std::string_view strip_end(std::string_view s, Pred pred) {
  while (!s.empty()) {
    std::size_t start = 0;
    if (!pred(last_code_point(s, s.size(), start))) break;
    s = s.substr(0, start);
  }
  return s;
}

template <typename Pred>
std::string_view strip_front(std::string_view s, Pred pred) {
  while (!s.empty()) {
    std::size_t pos = 0;
    if (!pred(utf8_next(s, pos))) break;
    s.remove_prefix(pos);
  }
  return s;
}

}  // namespace

std::string first_link_in_text(std::string_view text) {
  // A link's word starts with one of these: a text without them (nearly every one) has none,
  // found at the speed of a memory search, with no walk over its words (a message of
  // megabytes held the window for a tenth of a second walking them).
  if (text.find("http://") == std::string_view::npos && text.find("https://") == std::string_view::npos) return {};
  // The words one at a time, up to the first link.
  std::size_t pos = 0;
  for (std::string_view word = next_word(text, pos); !word.empty(); word = next_word(text, pos)) {
    word = strip_end(strip_front(word, is_wrapping), is_wrapping);
    word = strip_end(word, is_final_punctuation);
    if ((word.starts_with("https://") || word.starts_with("http://")) && word.size() >= 11 && word.size() <= 1999)
      return std::string(word);
  }
  return {};
}

}  // namespace zz::model
