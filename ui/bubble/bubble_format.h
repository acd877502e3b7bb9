#pragma once

// The few numbers the message bubbles show that need exact rounding rules: poll percentages,
// shares and progress clamped to 0..1, counts as plain digits. JavaScript's Math.round rounds
// halves up and Math.min/max pass NaN through, so the bubbles ask this object instead.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace zz::ui {

// share × 100 rounded half away from zero, saturated to the 32-bit range; NaN gives 0.
int poll_percent(double share);
// The value limited to 0..1; NaN gives 0.
double unit_interval(double value);

class BubbleFormat : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(BubbleFormat)
  QML_SINGLETON

 public:
  static BubbleFormat* create(QQmlEngine*, QJSEngine*) { return new BubbleFormat(); }

  Q_INVOKABLE int percent(double share) const { return poll_percent(share); }
  Q_INVOKABLE double unit(double value) const { return unit_interval(value); }
  // Decimal digits without grouping ("1000", not "1 000").
  Q_INVOKABLE QString count(int value) const { return QString::number(value); }

 private:
  BubbleFormat() = default;
};

}  // namespace zz::ui
