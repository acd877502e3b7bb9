// The picture store: decoding outside data safely and telling items about changes.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QSignalSpy>

#include "foundation/image_store.h"

namespace zz::ui {
namespace {

QByteArray png_bytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

quint32 crc32(const QByteArray& data) {
  quint32 crc = 0xFFFFFFFFu;
  for (char ch : data) {
    crc ^= static_cast<quint8>(ch);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A valid PNG whose header claims another size (the pixel data stays tiny).
QByteArray png_claiming(quint32 width, quint32 height) {
  QImage one(1, 1, QImage::Format_RGB32);
  one.fill(Qt::white);
  QByteArray png = png_bytes(one);
  auto put32 = [&](int at, quint32 v) {
    for (int i = 0; i < 4; ++i) png[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
  };
  put32(16, width);  // IHDR data starts after signature(8) + length(4) + type(4)
  put32(20, height);
  put32(29, crc32(png.mid(12, 17)));  // CRC over type + 13 data bytes
  return png;
}

TEST(PictureStore, DecodesPicturesAndRefusesWhatIsNotOne) {
  ImageStore& store = ImageStore::instance();
  QImage blue(30, 20, QImage::Format_RGB32);
  blue.fill(Qt::blue);
  struct Case {
    const char* what;
    QByteArray bytes;
    bool stored;
  };
  const Case cases[] = {
      {"png", png_bytes(blue), true},
      {"empty", QByteArray(), false},
      {"text", QByteArray("<html>not a picture</html>"), false},
      {"truncated png", png_bytes(blue).left(40), false},
      {"claims 20000 x 20000", png_claiming(20000, 20000), false},
  };
  for (const Case& c : cases) {
    const QString key = QStringLiteral("test:decode:") + QString::fromLatin1(c.what);
    EXPECT_EQ(store.put_encoded(key, c.bytes), c.stored) << c.what;
    EXPECT_EQ(store.contains(key), c.stored) << c.what;
    if (c.stored) {
      EXPECT_EQ(store.get(key).size(), QSize(30, 20)) << c.what;
    }
    store.remove(key);
  }
}

TEST(PictureStore, ChangesAreAnnouncedOnTheUiThreadAfterTheCall) {
  ImageStore& store = ImageStore::instance();
  // News of the pictures earlier tests in this process stored and removed is still queued.
  QCoreApplication::processEvents();
  QSignalSpy changed(&store, &ImageStore::changed);
  QImage img(4, 4, QImage::Format_RGB32);
  img.fill(Qt::red);
  store.put(QStringLiteral("test:notify"), img);
  EXPECT_EQ(changed.count(), 0);  // queued: nothing runs inside the loader's call
  QCoreApplication::processEvents();
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toString().toStdString(), "test:notify");
  store.put(QStringLiteral("test:notify"), QImage());  // a null picture removes the key
  QCoreApplication::processEvents();
  EXPECT_FALSE(store.contains(QStringLiteral("test:notify")));
  EXPECT_EQ(changed.count(), 2);
  store.remove(QStringLiteral("test:notify"));  // already gone: no news
  QCoreApplication::processEvents();
  EXPECT_EQ(changed.count(), 2);
}

// Past its budget the store lets go of the pictures used longest ago, without telling the
// items (those on screen keep their own copy); a get or touch counts as a use.
TEST(PictureStore, DropsThePicturesUsedLongestAgoPastItsBudget) {
  ImageStore& store = ImageStore::instance();
  store.clear();
  QCoreApplication::processEvents();
  const qint64 old_budget = store.budget_bytes();
  QImage picture(16, 16, QImage::Format_RGBA8888);  // 1 KiB each
  picture.fill(Qt::red);
  const qint64 each = picture.sizeInBytes();
  store.set_budget_bytes(3 * each);
  QSignalSpy changed(&store, &ImageStore::changed);

  store.put("lru:a", picture);
  store.put("lru:b", picture);
  store.put("lru:c", picture);
  EXPECT_FALSE(store.get("lru:a").isNull());  // a is now newer than b
  EXPECT_TRUE(store.touch("lru:c"));
  store.put("lru:d", picture);
  EXPECT_FALSE(store.contains("lru:b"));
  EXPECT_TRUE(store.contains("lru:a"));
  EXPECT_TRUE(store.contains("lru:c"));
  EXPECT_TRUE(store.contains("lru:d"));
  EXPECT_EQ(store.used_bytes(), 3 * each);
  EXPECT_FALSE(store.touch("lru:b"));
  QCoreApplication::processEvents();
  QStringList told;
  for (const QList<QVariant>& args : changed) told << args.at(0).toString();
  EXPECT_EQ(told, (QStringList{"lru:a", "lru:b", "lru:c", "lru:d"}));  // the puts only

  // Replacing a picture counts its new size once; a picture larger than the budget alone stays.
  store.put("lru:d", QImage(8, 8, QImage::Format_RGBA8888));
  EXPECT_EQ(store.used_bytes(), 2 * each + each / 4);
  QImage large(64, 64, QImage::Format_RGBA8888);
  large.fill(Qt::blue);
  store.put("lru:large", large);
  EXPECT_TRUE(store.contains("lru:large"));
  EXPECT_EQ(store.used_bytes(), large.sizeInBytes());
  store.remove("lru:large");
  EXPECT_EQ(store.used_bytes(), 0);

  store.set_budget_bytes(old_budget);
  store.clear();
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace zz::ui
