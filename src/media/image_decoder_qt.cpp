/*
 * Reads encoded picture bytes through Qt and returns them as tightly packed RGBA rows, cropped or
 * scaled for the variant. Size checks come before the pixels are read, and the avatar mask comes
 * last because it works on the final pixels.
 */
#include "media/image_decoder_qt.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstring>

namespace zz::media {

std::optional<DecodedImage> decode_image(const std::string& bytes, ImageVariant variant) {
  // No copy is made here: the array points into `bytes`, which must stay alive and unchanged while
  // the reader is in use.
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(false);
  reader.setAllocationLimit(int(kDecodeLimitBytes / (1024 * 1024)));
  const QSize declared = reader.size();
  // Checks the declared size before pixels are allocated: 20000 × 20000 × 4 is 1.6 billion bytes,
  // above the 536870912 allowed. When the header yields no size, the allocation limit set above
  // still applies.
  if (declared.isValid() && std::uint64_t(declared.width()) * std::uint64_t(declared.height()) * 4 > kDecodeLimitBytes)
    return std::nullopt;
  QImage image;
  if (!reader.read(&image) || image.isNull()) return std::nullopt;

  const auto w = static_cast<std::uint32_t>(image.width()), h = static_cast<std::uint32_t>(image.height());
  if (variant == ImageVariant::Avatar) {
    const Rect crop = avatar_crop(w, h);
    image = image.copy(int(crop.x), int(crop.y), int(crop.width), int(crop.height))
                .scaled(int(kAvatarSide), int(kAvatarSide), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  } else {
    const Size size = fitted_size(w, h, variant);
    if (size.width != w || size.height != h)
      image = image.scaled(int(size.width), int(size.height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  image = image.convertToFormat(QImage::Format_RGBA8888);

  DecodedImage out;
  out.width = static_cast<std::uint32_t>(image.width());
  out.height = static_cast<std::uint32_t>(image.height());
  out.pixels.resize(std::size_t(out.width) * out.height * 4);
  // Copying row by row keeps the result independent of how QImage spaces its rows in memory.
  for (std::uint32_t y = 0; y < out.height; ++y)
    std::memcpy(out.pixels.data() + std::size_t(y) * out.width * 4, image.constScanLine(int(y)), std::size_t(out.width) * 4);
  if (variant == ImageVariant::Avatar) apply_avatar_mask(out);
  return out;
}

}  // namespace zz::media
