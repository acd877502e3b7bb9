#pragma once

// Decoded pictures for the UI, keyed by a text the program chooses (normally the picture's
// URL). Loaders put pictures in from any thread; Picture items on screen draw them and
// repaint when their key changes.
//
// The store is bounded: past its byte budget the pictures used longest ago go, silently (an
// item already showing one keeps its own copy). Putting, getting and touching a key count
// as its use. Whoever hands out keys asks `touch` first and loads a picture again when it
// is gone.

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
  QImage get(const QString& key);
  bool contains(const QString& key) const;
  // Counts as a use of the key; false when the store no longer holds it.
  bool touch(const QString& key);

  // The budget in bytes of pixel data; the newest picture stays even when larger alone.
  void set_budget_bytes(qint64 bytes);
  qint64 budget_bytes() const;
  qint64 used_bytes() const;
  static constexpr qint64 kDefaultBudgetBytes = 256LL * 1024 * 1024;

  // Refuse pictures beyond 64 megapixels: enough for any photo, and stops a tiny file that
  // claims huge dimensions from taking gigabytes.
  static constexpr qint64 kMaxPixels = 64LL * 1024 * 1024;

 signals:
  // Emitted on the store's (UI) thread after a key's picture changed or went away.
  void changed(const QString& key);

 private:
  ImageStore() = default;
  void notify(const QString& key);
  struct Entry {
    QImage image;
    quint64 used = 0;  // the use counter at its last use
  };
  // Drops the least recently used entries (never `keep`) until the budget holds. Locked.
  void evict_locked(const QString& keep);
  mutable QMutex mutex_;
  QHash<QString, Entry> images_;
  quint64 uses_ = 0;
  qint64 used_bytes_ = 0;
  qint64 budget_bytes_ = kDefaultBudgetBytes;
};

}  // namespace zz::ui
