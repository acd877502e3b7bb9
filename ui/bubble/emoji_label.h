#pragma once

// A short run of emoji (a reaction's) drawn from a picture made once per text, font, size and
// colour, and shared by every item that shows it. Qt 6.4's FreeType engine keeps no metrics for
// colour bitmap glyphs, so each Text laying out an emoji decodes its PNG strike again, twice:
// a chat opening with a few reaction chips spent about a seventh of its first frame there.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>

#include <memory>

namespace zz::ui {

class EmojiLabel : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(EmojiLabel)
  Q_PROPERTY(QString text READ text WRITE set_text NOTIFY text_changed)
  Q_PROPERTY(QString family READ family WRITE set_family NOTIFY family_changed)
  Q_PROPERTY(int pixelSize READ pixel_size WRITE set_pixel_size NOTIFY pixel_size_changed)
  Q_PROPERTY(QColor color READ color WRITE set_color NOTIFY color_changed)

 public:
  explicit EmojiLabel(QQuickItem* parent = nullptr);

  QString text() const { return text_; }
  void set_text(const QString& text);
  QString family() const { return family_; }
  void set_family(const QString& family);
  int pixel_size() const { return pixel_size_; }
  void set_pixel_size(int size);
  QColor color() const { return color_; }
  void set_color(const QColor& color);

  // The text as a Text item of that font lays it out: its advance and line height, and the
  // picture drawn at the device pixel ratio, at most kMaxPictureWidth wide (a reaction is any
  // text the service sends; beyond that the row is past the list's edge anyway).
  struct Drawn {
    QImage picture;
    qreal width = 0;
    qreal height = 0;
  };
  static constexpr int kMaxPictureWidth = 2048;
  // Shared while the same text is shown; the cache keeps up to kCachedPictures short texts.
  static constexpr int kCachedPictures = 256;
  static constexpr int kCachedLength = 32;
  static std::shared_ptr<const Drawn> drawn(const QString& text, const QString& family, int pixel_size,
                                            const QColor& color, qreal device_pixel_ratio);

  void paint(QPainter* painter) override;

 signals:
  void text_changed();
  void family_changed();
  void pixel_size_changed();
  void color_changed();

 protected:
  void componentComplete() override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void refresh();

  QString text_;
  QString family_;
  int pixel_size_ = 13;
  QColor color_ = Qt::black;
  std::shared_ptr<const Drawn> drawn_;
};

}  // namespace zz::ui
