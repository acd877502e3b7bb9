/*
 * Converts shares for display, testing for NaN before a comparison or cast can let it through.
 */
#include "bubble_format.h"

#include <cmath>
#include <limits>

namespace zz::ui {

int poll_percent(double share) {
  if (std::isnan(share)) return 0;
  const double rounded = std::round(share * 100.0);  // halves away from zero
  // Casting a double outside int's range is undefined, so infinities and huge values must return
  // before the cast.
  if (rounded >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (rounded <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(rounded);
}

double unit_interval(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  return value >= 1 ? 1 : value;
}

}  // namespace zz::ui
