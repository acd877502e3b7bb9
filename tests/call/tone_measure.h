// Measures of a received tone in mono 48 kHz samples, shared by the call tests.
#pragma once

#include <cmath>
#include <numbers>
#include <span>

namespace zz::test {

// The power of `hz` in the block (Goertzel).
inline double goertzel(std::span<const float> s, double hz) {
  const double w = 2 * std::numbers::pi * hz / 48'000.0, c = 2 * std::cos(w);
  double a = 0, b = 0;
  for (float x : s) {
    const double y = x + c * a - b;
    b = a;
    a = y;
  }
  return a * a + b * b - c * a * b;
}

inline double rms_of(std::span<const float> s) {
  double sum = 0;
  for (float x : s) sum += double(x) * x;
  return s.empty() ? 0 : std::sqrt(sum / double(s.size()));
}

}  // namespace zz::test
