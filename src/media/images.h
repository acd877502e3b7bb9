#pragma once

// Pictures of server files: the size classes, their keys, the fitting rules and the loader
// that fetches (through the disk cache), decodes and fits them on two threads. Qt-free: the
// decoder is injected (the program's is Qt-backed, see image_decoder_qt.h).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "media/media_cache.h"

namespace zz::media {

enum class ImageVariant : std::uint8_t { Avatar = 0, Thumb = 1, Sticker = 2, Full = 3 };

// "Avatar", "Thumb", "Sticker", "Full".
std::string_view variant_name(ImageVariant variant);

// The variant's name + ":" + file_url_key(url). Also the picture's key in the window's
// image store, so a row's picture role is this text.
std::string image_cache_key(std::string_view url, ImageVariant variant);

// A decoded picture: rows top to bottom, R G B A bytes, straight alpha.
struct DecodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};
struct Rect {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// The side of an avatar and the boxes of the other variants.
inline constexpr std::uint32_t kAvatarSide = 96;
Size variant_box(ImageVariant variant);
// The size a w×h picture gets in a fitted variant: scaled by min(box/w, box/h, 1), rounded
// half away from zero, at least 1. An avatar is always 96×96.
Size fitted_size(std::uint32_t width, std::uint32_t height, ImageVariant variant);
// The centred square an avatar is cut from.
Rect avatar_crop(std::uint32_t width, std::uint32_t height);
// The circular mask's coverage factor at pixel (x, y) of a 96×96 avatar, in [0, 1].
float avatar_mask_coverage(std::uint32_t x, std::uint32_t y);
// Applies the mask to a 96×96 RGBA picture (alpha × coverage, truncated).
void apply_avatar_mask(DecodedImage& image);

// Decodes bytes by their content and fits the picture to the variant; nothing when the
// bytes are no picture, or declare more than kDecodeLimitBytes of pixels.
using ImageDecoder = std::function<std::optional<DecodedImage>(const std::string& bytes, ImageVariant variant)>;
inline constexpr std::uint64_t kDecodeLimitBytes = 512ull * 1024 * 1024;
inline constexpr std::uint64_t kImageDownloadLimit = 41'943'040;

using ImageCompletion = std::function<void(std::optional<DecodedImage>)>;

// The request queue with two loader threads ("media-0", "media-1"), started by the first
// request. A request for a file and variant already queued or being served is dropped
// without calling its completion. Completions run on a loader thread. A body that does not
// decode is removed from the disk cache, so a later run downloads it again.
class ImageLoader {
 public:
  ImageLoader(std::filesystem::path cache_dir, FetchBytes fetch, ImageDecoder decode, int threads = 2);
  ~ImageLoader();
  ImageLoader(const ImageLoader&) = delete;
  ImageLoader& operator=(const ImageLoader&) = delete;

  // False when the request was dropped as a duplicate. Never calls the completion itself.
  bool request_image(const std::string& url, ImageVariant variant, ImageCompletion completion);

 private:
  struct Request {
    std::string url;
    ImageVariant variant;
    ImageCompletion completion;
  };
  struct Shared;
  void start();
  static void serve(const std::shared_ptr<Shared>& shared);

  std::shared_ptr<Shared> shared_;
  int threads_;
  std::once_flag started_;
};

}  // namespace zz::media
