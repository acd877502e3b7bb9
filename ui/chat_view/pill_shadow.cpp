/*
 * Draws a soft pill-shaped shadow of any size from one small square picture. blurred_pill()
 * renders the pill and blurs its alpha, and paint() stretches the result as nine pieces, keeping
 * the corners unscaled while there is room. The setters for radius, blur and colour drop the
 * picture, and the next paint rebuilds it; resizing the item reuses it.
 */
#include "pill_shadow.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

namespace zz::ui {

namespace {

// One pass of a box blur over the alpha channel, horizontally then vertically. Three passes
// come close to a Gaussian of the same radius.
void box_blur_alpha(std::vector<float>& a, int w, int h, int r) {
  if (r <= 0) return;
  std::vector<float> tmp(a.size());
  const float n = static_cast<float>(2 * r + 1);
  for (int y = 0; y < h; ++y) {
    float sum = 0;
    // Fills the window of 2r + 1 samples centred on the first pixel. Positions past an edge repeat
    // the edge pixel, so the divisor stays the same everywhere.
    for (int x = -r; x <= r; ++x) sum += a[y * w + std::clamp(x, 0, w - 1)];
    for (int x = 0; x < w; ++x) {
      tmp[y * w + x] = sum / n;
      // Slides the window by adding the sample that enters and dropping the one that leaves, so
      // the cost does not grow with r. With r = 1, going from x = 4 to 5 adds sample 6 and drops
      // sample 3.
      sum += a[y * w + std::clamp(x + r + 1, 0, w - 1)] - a[y * w + std::clamp(x - r, 0, w - 1)];
    }
  }
  // The vertical half reads tmp and writes back to a, which leaves the result in the caller's
  // buffer, ready for another pass.
  for (int x = 0; x < w; ++x) {
    float sum = 0;
    for (int y = -r; y <= r; ++y) sum += tmp[std::clamp(y, 0, h - 1) * w + x];
    for (int y = 0; y < h; ++y) {
      a[y * w + x] = sum / n;
      sum += tmp[std::clamp(y + r + 1, 0, h - 1) * w + x] - tmp[std::clamp(y - r, 0, h - 1) * w + x];
    }
  }
}

}  // namespace

PillShadow::PillShadow(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
}

void PillShadow::setRadius(qreal r) {
  if (qFuzzyCompare(r, radius_)) return;
  radius_ = r;
  patch_ = QImage();
  emit shapeChanged();
  update();
}

void PillShadow::setBlur(qreal b) {
  if (qFuzzyCompare(b, blur_)) return;
  blur_ = b;
  patch_ = QImage();
  emit shapeChanged();
  update();
}

void PillShadow::setColor(const QColor& c) {
  if (c == color_) return;
  color_ = c;
  patch_ = QImage();
  emit shapeChanged();
  update();
}

QImage PillShadow::blurred_pill(int radius, int blur, const QColor& color) {
  radius = std::max(radius, 0);
  blur = std::max(blur, 0);
  // Radius 18 and blur 12 give a side of 85: a 37-pixel pill with 24 pixels around it. The side is
  // always odd, which leaves a single middle row and column for paint() to stretch.
  const int side = 2 * (radius + 2 * blur) + 1;
  // The pill's own square (2r + 1) sits in the middle with 2 × blur of room around it, so
  // the blur fades out inside the image.
  QImage mask(side, side, QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  {
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const QRectF pill(2 * blur, 2 * blur, 2 * radius + 1, 2 * radius + 1);
    p.drawRoundedRect(pill, radius, radius);
  }
  std::vector<float> alpha(static_cast<std::size_t>(side) * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) alpha[y * side + x] = qAlpha(mask.pixel(x, y)) / 255.0f;
  // Three passes of radius blur / 3 together spread the edge by about blur pixels: blur 12 gives
  // radius 4 and a reach of 12. The minimum of 1 keeps a blur of 1 or 2 from becoming a pass that
  // does nothing.
  const int pass = std::max(1, blur / 3);
  for (int i = 0; i < 3 && blur > 0; ++i) box_blur_alpha(alpha, side, side, pass);
  QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const float a = alpha[y * side + x] * static_cast<float>(color.alphaF());
      QColor c = color;
      c.setAlphaF(std::clamp(a, 0.0f, 1.0f));
      out.setPixel(x, y, c.rgba());
    }
  return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void PillShadow::paint(QPainter* painter) {
  // The picture and the slicing below use the same rounded numbers, so the cuts fall on whole
  // pixels of the patch.
  const int r = static_cast<int>(std::lround(radius_));
  const int b = static_cast<int>(std::lround(blur_));
  if (patch_.isNull()) patch_ = blurred_pill(r, b, color_);
  const int corner = r + 2 * b;  // the unstretched part of each side
  const int side = patch_.width();
  const qreal w = width(), h = height();
  if (w <= 0 || h <= 0) return;
  // The item, like the patch, is the pill grown by 2 × blur on each side.
  const qreal x0 = 0, y0 = 0, x1 = w, y1 = h;
  // An item too small for two full corners gets them squeezed to half its size. With a corner of
  // 42 and a width of 60 each takes 30, the middle column is empty and the loop skips it.
  const qreal cw = std::min<qreal>(corner, (x1 - x0) / 2), ch = std::min<qreal>(corner, (y1 - y0) / 2);
  const qreal xs[4] = {x0, x0 + cw, x1 - cw, x1};
  const qreal ys[4] = {y0, y0 + ch, y1 - ch, y1};
  // Cuts in the patch: for corner 42 and side 85 they are 0, 42, 43 and 85, so the middle piece is
  // the one pixel that stretches.
  const int ss[4] = {0, corner, corner + 1, side};
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const QRectF target(QPointF(xs[j], ys[i]), QPointF(xs[j + 1], ys[i + 1]));
      const QRectF source(QPointF(ss[j], ss[i]), QPointF(ss[j + 1], ss[i + 1]));
      if (target.width() > 0 && target.height() > 0) painter->drawImage(target, patch_, source);
    }
}

}  // namespace zz::ui
