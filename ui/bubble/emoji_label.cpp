/*
 * Shows a short text as a ready-made picture. The property setters lead to refresh(), which finds
 * or draws the picture in drawn(), takes its measured size as the item's implicit size and
 * schedules a repaint, so paint() only copies an image. The cache is one static map with no
 * locking, shared by all labels, while each label holds its own reference to the picture it shows.
 */
#include "bubble/emoji_label.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace zz::ui {

EmojiLabel::EmojiLabel(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void EmojiLabel::set_text(const QString& text) {
  if (text == text_) return;
  text_ = text;
  refresh();
  emit text_changed();
}

void EmojiLabel::set_family(const QString& family) {
  if (family == family_) return;
  family_ = family;
  refresh();
  emit family_changed();
}

void EmojiLabel::set_pixel_size(int size) {
  // Limited before the comparison, so setting 0 and then -5 both mean 1 and the second emits
  // nothing. Font pixel sizes must be positive.
  size = std::max(1, size);
  if (size == pixel_size_) return;
  pixel_size_ = size;
  refresh();
  emit pixel_size_changed();
}

void EmojiLabel::set_color(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  refresh();
  emit color_changed();
}

std::shared_ptr<const EmojiLabel::Drawn> EmojiLabel::drawn(const QString& text, const QString& family, int pixel_size,
                                                           const QColor& color, qreal device_pixel_ratio) {
  // A handful of emoji at one or two sizes and colours; emptied when full, the items keep
  // what they show.
  static std::unordered_map<QString, std::shared_ptr<const Drawn>> pictures;
  const bool cached = text.size() <= kCachedLength;
  // Everything that changes the picture has to be in the key. The zero characters keep
  // neighbouring parts apart: text "a" with family "bc" must not match text "ab" with family "c".
  const QString key = text + QChar(0) + family + QChar(0) + QString::number(pixel_size) + QChar(0) +
                      color.name(QColor::HexArgb) + QChar(0) + QString::number(device_pixel_ratio);
  if (cached) {
    const auto found = pictures.find(key);
    if (found != pictures.end()) return found->second;
  }
  QFont font(family);
  font.setPixelSize(pixel_size);
  const QFontMetricsF metrics(font);
  auto d = std::make_shared<Drawn>();
  d->width = metrics.horizontalAdvance(text);
  d->height = metrics.height();
  // Rounded up so a fractional last column or row is not cut off: an advance of 20.4 at ratio 1.5
  // is 30.6, so 31 pixels. Only the picture is capped in width; d->width keeps the full advance.
  const QSize pixels(static_cast<int>(std::ceil(std::min<qreal>(d->width, kMaxPictureWidth) * device_pixel_ratio)),
                     static_cast<int>(std::ceil(d->height * device_pixel_ratio)));
  // An empty text has no advance, so its picture stays null and paint() skips it, though the line
  // height is still reported.
  if (!pixels.isEmpty()) {
    d->picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before painting starts, so the painter below works in logical units and the font metrics
    // apply unscaled.
    d->picture.setDevicePixelRatio(device_pixel_ratio);
    d->picture.fill(Qt::transparent);
    QPainter p(&d->picture);
    p.setFont(font);
    p.setPen(color);
    p.drawText(QPointF(0, metrics.ascent()), text);
  }
  if (!cached) return d;
  if (pictures.size() >= kCachedPictures) pictures.clear();
  return pictures.emplace(key, std::move(d)).first->second;
}

void EmojiLabel::refresh() {
  // Drawn once every property has its first value, not for each one on the way.
  if (!isComponentComplete()) return;
  const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  drawn_ = drawn(text_, family_, pixel_size_, color_, ratio);
  setImplicitSize(drawn_->width, drawn_->height);
  update();
}

void EmojiLabel::componentComplete() {
  // The base call marks the item complete; before it, refresh() would return without drawing.
  QQuickPaintedItem::componentComplete();
  refresh();
}

void EmojiLabel::itemChange(ItemChange change, const ItemChangeData& value) {
  // A label completed outside a window was drawn at ratio 1.0, so entering a scene has to redraw
  // it at the window's ratio.
  if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) refresh();
  QQuickPaintedItem::itemChange(change, value);
}

void EmojiLabel::paint(QPainter* painter) {
  if (!drawn_ || drawn_->picture.isNull()) return;
  // Centred in the item's height on a whole pixel, as a Text aligned to the vertical centre.
  painter->drawImage(QPointF(0, std::round((height() - drawn_->height) / 2)), drawn_->picture);
}

}  // namespace zz::ui
