#pragma once

// Which of the far end's level reports (some 7 a second) go on to the window. Each one wakes the
// window's thread, and the call screen's ring moves only for a change of 2 px (0.04 of the
// level) or onto its rest or full size: a report that would leave it where it is is kept back.
// So a steady voice and silence wake the window only for the keep-alive, which stays well
// within the time after which the call screen takes the far end for silent (a second without
// a report).

#include <chrono>
#include <optional>

namespace zz::call {

class LevelReports {
 public:
  // Smaller changes than this are kept back: half of what moves the ring.
  static constexpr float kStep = 0.02f;
  static constexpr auto kKeepAlive = std::chrono::milliseconds(450);

  // Whether the report of `level` (0 to 1) made at `now` goes on.
  bool pass(float level, std::chrono::steady_clock::time_point now);

 private:
  std::optional<float> last_;
  std::chrono::steady_clock::time_point last_at_;
};

}  // namespace zz::call
