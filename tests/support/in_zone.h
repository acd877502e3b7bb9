#pragma once
// Runs a scope in a time zone given as a POSIX rule ("UTC0", "ZZT-03", "<+05>-5"): no zone
// database is needed and the machine's own zone does not matter. The zone the process had is
// set back when the scope ends. And the UTC moments such tests start from.

#include <cstdlib>
#include <ctime>
#include <string>

namespace zz::test {

class InZone {
 public:
  explicit InZone(const char* rule) {
    if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
    ::setenv("TZ", rule, 1);
    ::tzset();
  }
  ~InZone() {
    if (had_)
      ::setenv("TZ", old_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  InZone(const InZone&) = delete;
  InZone& operator=(const InZone&) = delete;

 private:
  std::string old_;
  bool had_ = false;
};

// The moment of a UTC date and time, whatever the zone.
inline std::time_t utc_time(int year, int month, int day, int hour, int minute, int second = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return ::timegm(&tm);
}

}  // namespace zz::test
