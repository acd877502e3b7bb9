/*
 * Paints a picture looked up by key in the ImageStore, scaled to the device pixels of the item. A
 * new key, or the store's signal for the current one, goes through reload(), which fetches the
 * picture and drops the scaled copy. paint() then asks rendered() for a copy that fits, which is
 * made again only when the size, variant or picture differs.
 */
#include "picture_item.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <cmath>

#include "image_store.h"

namespace zz::ui {

PictureItem::PictureItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  connect(&ImageStore::instance(), &ImageStore::changed, this, [this](const QString& key) {
    if (key == source_) reload();
  });
}

void PictureItem::setSource(const QString& source) {
  if (source == source_) return;
  source_ = source;
  emit sourceChanged();
  reload();
}

void PictureItem::setVariant(Variant variant) {
  if (variant == variant_) return;
  variant_ = variant;
  emit variantChanged();
  update();
}

void PictureItem::reload() {
  const bool was_ready = ready();
  image_ = source_.isEmpty() ? QImage() : ImageStore::instance().get(source_);
  // rendered() compares only size and variant, so a copy of the old picture would still pass as
  // valid.
  cache_ = QImage();
  // Told also when one picture replaces another, since pictureSize shares this signal; silent only
  // from none to none.
  if (was_ready || ready()) emit readyChanged();
  update();
}

QImage PictureItem::rendered(const QSize& pixels) {
  if (!cache_.isNull() && cache_size_ == pixels && cache_variant_ == variant_) return cache_;
  QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QSizeF src = image_.size();
  if (variant_ == Fit) {
    // A 200x100 picture in a 50x50 box becomes 50x25, placed 12.5 down.
    const QSizeF fitted = src.scaled(QSizeF(pixels), Qt::KeepAspectRatio);
    const QRectF target((pixels.width() - fitted.width()) / 2, (pixels.height() - fitted.height()) / 2,
                        fitted.width(), fitted.height());
    p.drawImage(target, image_);
  } else {
    // Cover: scale so the shorter side fills the box, centre the excess.
    const QSizeF covered = src.scaled(QSizeF(pixels), Qt::KeepAspectRatioByExpanding);
    // The same picture becomes 100x50 here with x at -25, so 25 is cut off on each side.
    const QRectF target((pixels.width() - covered.width()) / 2, (pixels.height() - covered.height()) / 2,
                        covered.width(), covered.height());
    if (variant_ == Cover) {
      p.drawImage(target, image_);
    } else {
      // Round: fill an anti-aliased circle with the covered picture as its brush; a clip path
      // would give a jagged edge.
      const QImage scaled = image_.scaled(covered.toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      QBrush brush(scaled);
      // A brush starts at the image's origin, not at the shape; without this shift the circle
      // would show the picture off centre.
      brush.setTransform(QTransform::fromTranslate(target.x(), target.y()));
      p.setPen(Qt::NoPen);
      p.setBrush(brush);
      const qreal d = std::min(pixels.width(), pixels.height());
      p.drawEllipse(QRectF((pixels.width() - d) / 2, (pixels.height() - d) / 2, d, d));
    }
  }
  p.end();
  cache_ = out;
  cache_size_ = pixels;
  cache_variant_ = variant_;
  return cache_;
}

void PictureItem::paint(QPainter* painter) {
  if (image_.isNull() || width() <= 0 || height() <= 0) return;
  const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  // Rounded up so that a fraction of a pixel is still covered: 33 wide at 1.25 gives 42.
  const QSize pixels(static_cast<int>(std::ceil(width() * dpr)), static_cast<int>(std::ceil(height() * dpr)));
  painter->drawImage(QRectF(0, 0, width(), height()), rendered(pixels));
}

}  // namespace zz::ui
