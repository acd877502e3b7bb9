#pragma once

// The call screen's backdrop: a linear gradient at an angle in the CSS convention (0° points
// up, 90° right, the line long enough that the start colour lies exactly on one corner and
// the end colour on the opposite one). Qt Quick 6.4's Rectangle gradients are only vertical or
// horizontal and the software renderer has no shaders, so the gradient is painted here.

#include <QColor>
#include <QLineF>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace zz::ui {

// The gradient line of a box of this size at this CSS angle (degrees), y pointing down: it
// runs through the box's centre, and its length makes the perpendiculars through the start
// and end points touch the two far corners.
QLineF css_gradient_line(QSizeF size, qreal angle_degrees);

class CallBackground : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(CallBackground)
  Q_PROPERTY(qreal angle READ angle WRITE setAngle NOTIFY changed)
  Q_PROPERTY(QColor startColor READ startColor WRITE setStartColor NOTIFY changed)
  Q_PROPERTY(QColor endColor READ endColor WRITE setEndColor NOTIFY changed)

 public:
  explicit CallBackground(QQuickItem* parent = nullptr);

  qreal angle() const { return angle_; }
  void setAngle(qreal angle);
  QColor startColor() const { return start_; }
  void setStartColor(const QColor& colour);
  QColor endColor() const { return end_; }
  void setEndColor(const QColor& colour);

  void paint(QPainter* painter) override;

 signals:
  void changed();

 protected:
  void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;

 private:
  qreal angle_ = 180;
  QColor start_ = Qt::black;
  QColor end_ = Qt::black;
};

}  // namespace zz::ui
