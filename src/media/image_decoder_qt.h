#pragma once

// Decodes a picture by its content (JPEG, PNG, GIF's first frame, WebP, BMP) and fits it to
// a variant: std types in and out, Qt inside. Any thread.

#include <optional>
#include <string>

#include "media/images.h"

namespace zz::media {

// Nothing for bytes that are no picture, or whose pixels would take more than
// kDecodeLimitBytes. No orientation tag is applied.
std::optional<DecodedImage> decode_image(const std::string& bytes, ImageVariant variant);

}  // namespace zz::media
