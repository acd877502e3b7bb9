#include "app/picture_store_qt.h"

#include <QImage>
#include <QString>

#include "foundation/image_store.h"

namespace zz::app {

void ImageStorePictures::put(const std::string& key, const media::DecodedImage& image) {
  if (image.width == 0 || image.height == 0) return;
  // The store keeps its own copy: the decoded bytes go away with the delivery.
  const QImage view(image.pixels.data(), int(image.width), int(image.height), int(image.width) * 4,
                    QImage::Format_RGBA8888);
  ui::ImageStore::instance().put(QString::fromStdString(key), view.copy());
}

bool ImageStorePictures::has(const std::string& key) {
  return ui::ImageStore::instance().touch(QString::fromStdString(key));
}

}  // namespace zz::app
