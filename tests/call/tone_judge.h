// Whether a received tone is there, for the call tests' expectations.
#pragma once

#include <gtest/gtest.h>

#include <span>

#include "call/tone_measure.h"

namespace zz::test {

// `hz` stands out: at least 100 times the power 10 Hz either side and at `other`.
inline ::testing::AssertionResult tone_heard(std::span<const float> s, double hz, double other) {
  const double p = goertzel(s, hz);
  for (double q : {hz - 10, hz + 10, other})
    if (!(p >= 100 * goertzel(s, q)))
      return ::testing::AssertionFailure() << hz << " Hz: power " << p << ", at " << q << " Hz " << goertzel(s, q)
                                           << " (" << s.size() << " samples)";
  return ::testing::AssertionSuccess();
}

// `hz` stands out, as tone_heard says, in the cleanest half second of `heard` (at least that).
inline ::testing::AssertionResult tone_in_some_half_second(std::span<const float> heard, double hz, double other) {
  if (heard.size() < 24'000) return ::testing::AssertionFailure() << "only " << heard.size() << " samples";
  return tone_heard(cleanest_half_second(heard, hz, other), hz, other);
}

}  // namespace zz::test
