#pragma once

// Draws a picture of the ImageStore. The round variant masks the picture to a circle with
// an anti-aliased edge in C++, because the software renderer cannot clip items to a circle.

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zz::ui {

class PictureItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(Picture)
  Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
  Q_PROPERTY(Variant variant READ variant WRITE setVariant NOTIFY variantChanged)
  Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
  Q_PROPERTY(QSize pictureSize READ pictureSize NOTIFY readyChanged)

 public:
  // Fit: whole picture, aspect kept, centred. Cover: fills the box, aspect kept, the excess
  // cut off evenly. Round: as Cover, masked to the circle inscribed in the box.
  enum Variant { Fit, Cover, Round };
  Q_ENUM(Variant)

  explicit PictureItem(QQuickItem* parent = nullptr);

  QString source() const { return source_; }
  void setSource(const QString& source);
  Variant variant() const { return variant_; }
  void setVariant(Variant variant);
  bool ready() const { return !image_.isNull(); }
  QSize pictureSize() const { return image_.size(); }

  void paint(QPainter* painter) override;

 signals:
  void sourceChanged();
  void variantChanged();
  void readyChanged();

 private:
  void reload();
  QImage rendered(const QSize& pixels);
  QString source_;
  Variant variant_ = Fit;
  QImage image_;
  // The last scaled or masked result, reused while size, variant and picture stay the same.
  QImage cache_;
  QSize cache_size_;
  Variant cache_variant_ = Fit;
};

}  // namespace zz::ui
