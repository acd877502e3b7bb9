// The day the lists' times are made for, as the day timer keeps it: the wall clock may be set
// while the program runs (it was wrong at start and is set right, or it jumps), and the day
// is looked at again at the first check after it, not at the end of the day the wrong clock
// gave. The clocks are the test's: the wall clock in a fixed zone, the steady clock counted
// from the start.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <vector>

#include "shell/features.h"
#include "shell/local_day_watch.h"
#include "support/in_zone.h"

namespace {

using namespace std::chrono_literals;
using zz::shell::LocalDayWatch;
using Outcome = LocalDayWatch::Outcome;

// A local time of December 2026 in the test's zone (UTC+3).
std::time_t dec(int day, int hour, int minute = 0, int second = 0) {
  return zz::test::utc_time(2026, 12, day, hour, minute, second) - 3 * 3600;
}

const char* name(Outcome o) {
  switch (o) {
    case Outcome::same_day:
      return "same_day";
    case Outcome::wait_again:
      return "wait_again";
    case Outcome::new_day:
      return "new_day";
  }
  return "?";
}

TEST(LocalDayWatch, TheDayFollowsTheWallClockWhenItIsSetOrJumps) {
  struct Step {
    std::chrono::seconds steady;  // since the start, on the steady clock
    std::time_t wall;             // what the wall clock says then
    Outcome outcome;
    std::time_t day_starts;  // the day the times are made for after the check
    std::chrono::seconds wait;
  };
  struct Case {
    const char* name;
    std::time_t start;  // the wall clock at start (the steady clock at 0)
    std::vector<Step> steps;
  };
  // The real time starts at 24 December, 20:00 unless the case says otherwise.
  const Case cases[] = {
      {"the clocks agree, before and after midnight",
       dec(24, 20),
       {{1h, dec(24, 21), Outcome::same_day, dec(24, 0), 3h + 1s},
        {4h + 1s, dec(25, 0, 0, 1), Outcome::new_day, dec(25, 0), 24h}}},
      {"a drift of a second is no setting", dec(24, 20), {{1h, dec(24, 21, 0, 1), Outcome::same_day, dec(24, 0), 3h}}},
      {"a day ahead, set right before midnight",
       dec(25, 20),
       {{1h, dec(24, 21), Outcome::new_day, dec(24, 0), 3h + 1s},
        {4h + 1s, dec(25, 0, 0, 1), Outcome::new_day, dec(25, 0), 24h}}},
      // The texts were made for the 25th, which it is now: only the wait is made again.
      {"a day ahead, set right while nothing ran, found at midnight",
       dec(25, 20),
       {{4h + 1s, dec(25, 0, 0, 1), Outcome::wait_again, dec(25, 0), 24h}}},
      {"three hours ahead, set right on the same day",
       dec(24, 23),
       {{30min, dec(24, 20, 30), Outcome::wait_again, dec(24, 0), 3h + 30min + 1s}}},
      {"three hours ahead, set right after the wrong clock's midnight",
       dec(24, 23),
       {{1h + 1s, dec(25, 0, 0, 1), Outcome::new_day, dec(25, 0), 24h},
        {2h, dec(24, 22), Outcome::new_day, dec(24, 0), 2h + 1s},
        {4h + 1s, dec(25, 0, 0, 1), Outcome::new_day, dec(25, 0), 24h}}},
      {"three hours ahead, set right after the real midnight",
       dec(25, 1),
       {{5h, dec(25, 3), Outcome::wait_again, dec(25, 0), 21h + 1s}}},
      {"set back over midnight", dec(25, 0, 30), {{1min, dec(24, 23, 31), Outcome::new_day, dec(24, 0), 29min + 1s}}},
      {"jumping forward over midnight", dec(24, 20), {{1min, dec(25, 9), Outcome::new_day, dec(25, 0), 15h + 1s}}},
      {"jumping forward within the day", dec(24, 8), {{1min, dec(24, 20), Outcome::wait_again, dec(24, 0), 4h + 1s}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zz::test::InZone zone("ZZT-03");
    const LocalDayWatch::Steady zero{};
    LocalDayWatch watch(c.start, zero);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("check " + std::to_string(i + 1));
      const Step& step = c.steps[i];
      EXPECT_STREQ(name(watch.check(step.wall, zero + step.steady)), name(step.outcome));
      EXPECT_EQ(watch.day_starts(), step.day_starts);
      EXPECT_EQ(watch.day_ends(), zz::shell::next_local_day(step.day_starts));
      EXPECT_EQ(watch.wait(step.wall), step.wait);
    }
  }
}

}  // namespace
