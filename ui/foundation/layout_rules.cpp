/*
 * Each rule pins a size by giving min and max the same value, and the last method hands QML the
 * chip width worked out that way.
 */
#include "layout_rules.h"

#include <algorithm>

namespace zz::ui {

LayoutInfo clamp_inner(const LayoutInfo& inner) {
  LayoutInfo out = inner;
  out.max = std::min(inner.max, double(std::numeric_limits<float>::max()));
  out.max_percent = std::min(inner.max_percent, 100.0);
  out.min = std::max(inner.min, 0.0);
  out.min_percent = std::max(inner.min_percent, 0.0);
  out.preferred = std::max(inner.preferred, 0.0);
  out.stretch = std::min(inner.stretch, 1.0);
  return out;
}

LayoutInfo option_row_vertical(const LayoutInfo& inner) {
  LayoutInfo out = clamp_inner(inner);
  out.min = out.max = kOptionRowHeight;
  return out;
}

LayoutInfo tab_chip_horizontal(const LayoutInfo& label) {
  LayoutInfo out = clamp_inner(label);
  // Adds to the clamped width, so a label of 50 gives 74 and one of -5 gives 24; preferred itself
  // stays without the extra.
  out.min = out.max = out.preferred + kTabChipExtraWidth;
  return out;
}

LayoutInfo tab_chip_vertical(const LayoutInfo& label) {
  LayoutInfo out = clamp_inner(label);
  out.min = out.max = kTabChipHeight;
  return out;
}

LayoutInfo reaction_button() {
  LayoutInfo out;
  out.min = out.max = out.preferred = kReactionButtonSize;
  return out;
}

double LayoutRules::tabChipWidth(double labelPreferredWidth) const {
  LayoutInfo label;
  label.preferred = labelPreferredWidth;
  // Min and max are equal here, so either is the width.
  return tab_chip_horizontal(label).min;
}

}  // namespace zz::ui
