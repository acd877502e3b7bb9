// Measures of a received tone in mono 48 kHz samples, shared by the call tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

namespace zz::test {

// The first channel of interleaved samples (a stand-in speaker plays in stereo).
inline std::vector<float> first_channel(const std::vector<float>& interleaved, std::size_t channels) {
  std::vector<float> out;
  for (std::size_t i = 0; i < interleaved.size(); i += channels) out.push_back(interleaved[i]);
  return out;
}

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

// The half second of `heard` (in steps of an eighth of a second) where `hz` stands clearest of
// the powers 10 Hz either side and at `other`; all of `heard` when it is shorter. A call has no
// jitter buffer or loss concealment, so a machine too busy to keep the pace leaves gaps that
// smear a longer stretch of a pure tone, and that says nothing about what the call carries.
inline std::span<const float> cleanest_half_second(std::span<const float> heard, double hz, double other) {
  constexpr std::size_t kWindow = 24'000, kStep = 6'000;
  if (heard.size() <= kWindow) return heard;
  std::span<const float> best_window = heard.first(kWindow);
  double best = -1;
  for (std::size_t at = 0; at + kWindow <= heard.size(); at += kStep) {
    const std::span<const float> w = heard.subspan(at, kWindow);
    double worst = 0;
    for (double q : {hz - 10, hz + 10, other}) worst = std::max(worst, goertzel(w, q));
    const double clearness = goertzel(w, hz) / std::max(worst, 1e-12);
    if (clearness > best) {
      best = clearness;
      best_window = w;
    }
  }
  return best_window;
}

}  // namespace zz::test
