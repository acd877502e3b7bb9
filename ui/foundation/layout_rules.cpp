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

LayoutInfo search_panel_vertical() {
  LayoutInfo out;
  out.min = out.max = out.preferred = kSearchPanelHeight;
  return out;
}

LayoutInfo search_panel_horizontal(const LayoutInfo& inner) {
  const LayoutInfo c = clamp_inner(inner);
  LayoutInfo out = c;
  out.min = c.min + kSearchPanelExtraWidth;
  // The content's preferred width is first brought into its own range; a content whose
  // maximum is below its minimum still gets the minimum.
  out.preferred = std::max(std::min(c.preferred, c.max), c.min) + kSearchPanelExtraWidth;
  out.max = std::max(c.max + kSearchPanelExtraWidth, c.min + kSearchPanelExtraWidth);
  out.max = std::min(out.max, double(std::numeric_limits<float>::max()));
  out.max_percent = 100;
  out.min_percent = 0;
  return out;
}

LayoutInfo tab_chip_horizontal(const LayoutInfo& label) {
  LayoutInfo out = clamp_inner(label);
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
  return tab_chip_horizontal(label).min;
}

QVariantMap LayoutRules::searchPanelWidths(double contentMinimum, double contentPreferred,
                                           double contentMaximum) const {
  LayoutInfo inner;
  inner.min = contentMinimum;
  inner.preferred = contentPreferred;
  inner.max = contentMaximum;
  const LayoutInfo out = search_panel_horizontal(inner);
  return {{QStringLiteral("minimum"), out.min},
          {QStringLiteral("preferred"), out.preferred},
          {QStringLiteral("maximum"), out.max}};
}

}  // namespace zz::ui
