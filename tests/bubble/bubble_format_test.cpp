// The numbers the bubbles show: poll percentages round halves away from zero and saturate,
// shares and progress are clamped to 0..1, and NaN never reaches the screen.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bubble_format.h"

namespace zz::ui {
namespace {

TEST(BubbleFormat, PollPercentRoundsHalvesAwayFromZeroAndSaturates) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double share;
    int percent;
  };
  for (const Case& c : {Case{0, 0}, Case{0.125, 13}, Case{0.333, 33}, Case{0.335, 34}, Case{0.5, 50},
                        Case{1, 100}, Case{1.5, 150}, Case{-0.125, -13}, Case{-0.004, 0}, Case{0.005, 1},
                        Case{nan, 0}, Case{inf, std::numeric_limits<int>::max()},
                        Case{-inf, std::numeric_limits<int>::min()}, Case{3e7, std::numeric_limits<int>::max()}}) {
    SCOPED_TRACE(c.share);
    EXPECT_EQ(poll_percent(c.share), c.percent);
  }
  // The float a row carries for a third: 0.333333343 × 100 still reads 33.
  EXPECT_EQ(poll_percent(static_cast<double>(1.0f / 3.0f)), 33);
}

TEST(BubbleFormat, UnitIntervalClampsAndDropsNaN) {
  struct Case {
    double in, out;
  };
  for (const Case& c : {Case{0, 0}, Case{0.25, 0.25}, Case{1, 1}, Case{1.5, 1}, Case{-0.3, 0},
                        Case{std::numeric_limits<double>::quiet_NaN(), 0},
                        Case{std::numeric_limits<double>::infinity(), 1}}) {
    SCOPED_TRACE(c.in);
    EXPECT_DOUBLE_EQ(unit_interval(c.in), c.out);
  }
}

}  // namespace
}  // namespace zz::ui
