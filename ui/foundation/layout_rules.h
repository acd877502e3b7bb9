#pragma once

// Size rules shared by small components of several screens (poll option rows, the message
// search panel, tab chips, quick-reaction buttons), so every user of a rule gets the same
// numbers. Plain C++ for the arithmetic; LayoutRules hands it to QML, where the results feed
// Layout.minimum*/preferred*/maximum* of the component.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <limits>

class QQmlEngine;
class QJSEngine;

namespace zz::ui {

// One orientation's constraints of a component.
struct LayoutInfo {
  double max = std::numeric_limits<float>::max();
  double max_percent = 100;
  double min = 0;
  double min_percent = 0;
  double preferred = 0;
  double stretch = 1;
  bool operator==(const LayoutInfo&) const = default;
};

// Clamps an inner component's answer: max to the largest finite length, max% to 100,
// min/min%/preferred to at least 0, stretch to at most 1.
LayoutInfo clamp_inner(const LayoutInfo& inner);

// Poll option row: exactly 36 high; otherwise the row's own answer, clamped.
LayoutInfo option_row_vertical(const LayoutInfo& inner);
inline constexpr double kOptionRowHeight = 36;

// Tab chip (folder chips, sticker-pack tabs): label's preferred width + 24, 30 high.
LayoutInfo tab_chip_horizontal(const LayoutInfo& label);
LayoutInfo tab_chip_vertical(const LayoutInfo& label);
inline constexpr double kTabChipHeight = 30;
inline constexpr double kTabChipExtraWidth = 24;

// Quick-reaction button: a 32 px square whatever its content.
LayoutInfo reaction_button();
inline constexpr double kReactionButtonSize = 32;

class LayoutRules : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(LayoutRules)
  QML_SINGLETON
  Q_PROPERTY(double optionRowHeight READ optionRowHeight CONSTANT)
  Q_PROPERTY(double tabChipHeight READ tabChipHeight CONSTANT)
  Q_PROPERTY(double reactionButtonSize READ reactionButtonSize CONSTANT)

 public:
  static LayoutRules* create(QQmlEngine*, QJSEngine*) { return new LayoutRules(); }

  double optionRowHeight() const { return kOptionRowHeight; }
  double tabChipHeight() const { return kTabChipHeight; }
  double reactionButtonSize() const { return kReactionButtonSize; }

  // Width of a tab chip whose label prefers this width.
  Q_INVOKABLE double tabChipWidth(double labelPreferredWidth) const;

 private:
  LayoutRules() = default;
};

}  // namespace zz::ui
