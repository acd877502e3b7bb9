#pragma once

// The soft shadow under the jump-to-latest pill. The software renderer draws no shader
// effects, so the shadow is a picture: one rounded rectangle blurred once in a QImage, then
// drawn as nine pieces (corners kept, edges and middle stretched) at any pill width.

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace zz::ui {

class PillShadow : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  // The pill's corner radius and the blur radius; the item itself is the pill's box grown
  // by 2 × blur on each side (where the blur fades out).
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY shapeChanged)
  Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY shapeChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)

 public:
  explicit PillShadow(QQuickItem* parent = nullptr);

  qreal radius() const { return radius_; }
  void setRadius(qreal r);
  qreal blur() const { return blur_; }
  void setBlur(qreal b);
  QColor color() const { return color_; }
  void setColor(const QColor& c);

  void paint(QPainter* painter) override;

  // The blurred pill of the nine-patch: a square of side 2 × (radius + 2 × blur) + 1.
  static QImage blurred_pill(int radius, int blur, const QColor& color);

 signals:
  void shapeChanged();

 private:
  qreal radius_ = 22;
  qreal blur_ = 8;
  QColor color_ = QColor(0, 0, 0, 0x33);
  QImage patch_;
};

}  // namespace zz::ui
