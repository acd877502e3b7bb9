/*
 * Fills the whole item with a gradient between two colours. Each setter ignores an unchanged
 * value, otherwise emits the one shared signal and schedules a repaint. The gradient line is
 * worked out from the current size and angle on every paint, so there is no stored geometry to
 * keep in step.
 */
#include "call_background.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>
#include <numbers>

namespace zz::ui {

QLineF css_gradient_line(QSizeF size, qreal angle_degrees) {
  const qreal a = angle_degrees * std::numbers::pi / 180.0;
  // 0° points up: with y down the direction is (sin a, -cos a).
  const qreal dx = std::sin(a);
  const qreal dy = -std::cos(a);
  // The box's extent projected onto the direction. A 200 × 100 box at 90° gives length 200, from
  // (0, 50) to (200, 50); at 180° it gives length 100, from (100, 0) down to (100, 100).
  const qreal length = size.width() * std::abs(dx) + size.height() * std::abs(dy);
  const QPointF centre(size.width() / 2, size.height() / 2);
  const QPointF half(dx * length / 2, dy * length / 2);
  return {centre - half, centre + half};
}

CallBackground::CallBackground(QQuickItem* parent) : QQuickPaintedItem(parent) {
  // Every pixel is covered: nothing beneath needs drawing first.
  setOpaquePainting(true);
}

void CallBackground::setAngle(qreal angle) {
  if (angle == angle_) return;
  angle_ = angle;
  emit changed();
  update();
}

void CallBackground::setStartColor(const QColor& colour) {
  if (colour == start_) return;
  start_ = colour;
  emit changed();
  update();
}

void CallBackground::setEndColor(const QColor& colour) {
  if (colour == end_) return;
  end_ = colour;
  emit changed();
  update();
}

void CallBackground::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) {
  QQuickPaintedItem::geometryChange(new_geometry, old_geometry);
  // The line depends on the size alone, so a pure move needs no repaint.
  if (new_geometry.size() != old_geometry.size()) update();
}

void CallBackground::paint(QPainter* painter) {
  const QLineF line = css_gradient_line(size(), angle_);
  QLinearGradient gradient(line.p1(), line.p2());
  gradient.setColorAt(0, start_);
  gradient.setColorAt(1, end_);
  painter->fillRect(QRectF(QPointF(0, 0), size()), gradient);
}

}  // namespace zz::ui
