/*
 * Measures each level against the last one passed, not the last one seen, so a slow drift still
 * gets through once it adds up.
 */
#include "call/level_reports.h"

#include <cmath>

namespace zz::call {

bool LevelReports::pass(float level, std::chrono::steady_clock::time_point now) {
  const bool at_an_end = level <= 0.0f || level >= 1.0f;
  const bool passes = !last_ || now - last_at_ >= kKeepAlive || std::fabs(level - *last_) >= kStep ||
                      (at_an_end && level != *last_);
  if (passes) {
    last_ = level;
    last_at_ = now;
  }
  return passes;
}

}  // namespace zz::call
