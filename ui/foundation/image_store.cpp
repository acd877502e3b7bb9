/*
 * Keeps decoded pictures in memory by key and drops the least recently used ones once their bytes
 * exceed a budget. One mutex guards the pictures, the byte count and the use counter. Puts and
 * removals are announced by key after the lock is released; pictures dropped for the budget are
 * not announced.
 */
#include "image_store.h"

#include <QBuffer>
#include <QImageReader>
#include <QMetaObject>
#include <QMutexLocker>

namespace zz::ui {

// The thread that calls this first becomes the store's own, where the queued signals are
// delivered.
ImageStore& ImageStore::instance() {
  static ImageStore* global = new ImageStore();
  return *global;
}

void ImageStore::notify(const QString& key) {
  // Queued, so a loader thread never runs UI code, and the UI thread sees the change after
  // the call that made it has returned.
  QMetaObject::invokeMethod(this, [this, key] { emit changed(key); }, Qt::QueuedConnection);
}

void ImageStore::put(const QString& key, const QImage& image) {
  if (image.isNull()) {
    remove(key);
    return;
  }
  {
    QMutexLocker lock(&mutex_);
    Entry& entry = images_[key];
    // A new key starts with a null image of 0 bytes, so its full size is added; replacing 4 MB
    // with 1 MB takes 3 MB off.
    used_bytes_ += image.sizeInBytes() - entry.image.sizeInBytes();
    entry.image = image;
    entry.used = ++uses_;
    evict_locked(key);
  }
  notify(key);
}

// The caller must hold the mutex. The last picture stays even when it alone is over budget. With a
// budget of 10, putting 4 beside an older 6 and a newer 3 makes 13, so the 6 goes and 7 remain.
void ImageStore::evict_locked(const QString& keep) {
  while (used_bytes_ > budget_bytes_ && images_.size() > 1) {
    auto oldest = images_.end();
    for (auto it = images_.begin(); it != images_.end(); ++it) {
      if (it.key() != keep && (oldest == images_.end() || it->used < oldest->used)) oldest = it;
    }
    if (oldest == images_.end()) return;
    used_bytes_ -= oldest->image.sizeInBytes();
    images_.erase(oldest);
  }
}

void ImageStore::set_budget_bytes(qint64 bytes) {
  QMutexLocker lock(&mutex_);
  budget_bytes_ = bytes;
  evict_locked(QString());
}

qint64 ImageStore::budget_bytes() const {
  QMutexLocker lock(&mutex_);
  return budget_bytes_;
}

qint64 ImageStore::used_bytes() const {
  QMutexLocker lock(&mutex_);
  return used_bytes_;
}

bool ImageStore::put_encoded(const QString& key, const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The size is read before decoding, so an oversized picture is refused before its pixels are. A
  // refusal leaves any picture already under the key in place.
  const QSize size = reader.size();
  if (!size.isValid() || qint64(size.width()) * size.height() > kMaxPixels) return false;
  QImage image;
  if (!reader.read(&image) || image.isNull()) return false;
  put(key, image);
  return true;
}

void ImageStore::remove(const QString& key) {
  bool had = false;
  {
    QMutexLocker lock(&mutex_);
    auto it = images_.find(key);
    had = it != images_.end();
    if (had) {
      used_bytes_ -= it->image.sizeInBytes();
      images_.erase(it);
    }
  }
  if (had) notify(key);
}

void ImageStore::clear() {
  QList<QString> keys;
  {
    QMutexLocker lock(&mutex_);
    keys = images_.keys();
    images_.clear();
    used_bytes_ = 0;
  }
  for (const QString& k : keys) notify(k);
}

// The returned copy shares its pixels and stays valid after the entry is dropped.
QImage ImageStore::get(const QString& key) {
  QMutexLocker lock(&mutex_);
  auto it = images_.find(key);
  if (it == images_.end()) return QImage();
  it->used = ++uses_;
  return it->image;
}

bool ImageStore::touch(const QString& key) {
  QMutexLocker lock(&mutex_);
  auto it = images_.find(key);
  if (it == images_.end()) return false;
  it->used = ++uses_;
  return true;
}

bool ImageStore::contains(const QString& key) const {
  QMutexLocker lock(&mutex_);
  return images_.contains(key);
}

}  // namespace zz::ui
