#pragma once

// Decoded pictures for the UI, keyed by a text the program chooses (normally the picture's
// URL). Loaders put pictures in from any thread; Picture items on screen draw them and
// repaint when their key changes.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QString>

namespace zz::ui {

class ImageStore : public QObject {
  Q_OBJECT

 public:
  static ImageStore& instance();

  // Stores (or replaces) the picture of a key. A null image removes the key. Any thread.
  void put(const QString& key, const QImage& image);
  // Decodes encoded bytes (PNG, JPEG, GIF's first frame, WebP when the plugin is present)
  // and stores the result. Refuses, without storing anything, data that is not a picture
  // or whose pixel count exceeds kMaxPixels. Any thread.
  bool put_encoded(const QString& key, const QByteArray& bytes);
  void remove(const QString& key);
  void clear();
  QImage get(const QString& key) const;
  bool contains(const QString& key) const;

  // Refuse pictures beyond 64 megapixels: enough for any photo, and stops a tiny file that
  // claims huge dimensions from taking gigabytes.
  static constexpr qint64 kMaxPixels = 64LL * 1024 * 1024;

 signals:
  // Emitted on the store's (UI) thread after a key's picture changed or went away.
  void changed(const QString& key);

 private:
  ImageStore() = default;
  void notify(const QString& key);
  mutable QMutex mutex_;
  QHash<QString, QImage> images_;
};

}  // namespace zz::ui
