#include "image_store.h"

#include <QBuffer>
#include <QImageReader>
#include <QMetaObject>
#include <QMutexLocker>

namespace zz::ui {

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
    images_.insert(key, image);
  }
  notify(key);
}

bool ImageStore::put_encoded(const QString& key, const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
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
    had = images_.remove(key) > 0;
  }
  if (had) notify(key);
}

void ImageStore::clear() {
  QList<QString> keys;
  {
    QMutexLocker lock(&mutex_);
    keys = images_.keys();
    images_.clear();
  }
  for (const QString& k : keys) notify(k);
}

QImage ImageStore::get(const QString& key) const {
  QMutexLocker lock(&mutex_);
  return images_.value(key);
}

bool ImageStore::contains(const QString& key) const {
  QMutexLocker lock(&mutex_);
  return images_.contains(key);
}

}  // namespace zz::ui
