/*
 * Holds the size rules for pictures and the loader that serves requests for them. request_image
 * records a file and variant as in flight and queues the work; a detached thread running serve
 * takes it, gets the bytes from cache or network, decodes them, clears the record and calls the
 * completion. The queue state lives in Shared, owned jointly by the loader and its threads, so a
 * thread can finish after the loader is destroyed.
 */
#include "media/images.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "media/file_urls.h"
#include "platform/threads.h"

namespace zz::media {

std::string_view variant_name(ImageVariant variant) {
  switch (variant) {
    case ImageVariant::Avatar: return "Avatar";
    case ImageVariant::Thumb: return "Thumb";
    case ImageVariant::Sticker: return "Sticker";
    case ImageVariant::Full: return "Full";
  }
  return "Thumb";
}

std::string image_cache_key(std::string_view url, ImageVariant variant) {
  std::string key(variant_name(variant));
  key += ':';
  key += file_url_key(url);
  return key;
}

Size variant_box(ImageVariant variant) {
  switch (variant) {
    case ImageVariant::Avatar: return {kAvatarSide, kAvatarSide};
    case ImageVariant::Thumb: return {480, 480};
    case ImageVariant::Sticker: return {200, 200};
    case ImageVariant::Full: return {1920, 1200};
  }
  return {480, 480};
}

namespace {

std::uint32_t round_dimension(double v) {
  const double r = std::round(v);  // halves away from zero
  // The bounds are tested before the cast, since converting a double outside the integer's range
  // is undefined.
  if (r < 1) return 1;
  if (r > double(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(r);
}

}  // namespace

Size fitted_size(std::uint32_t width, std::uint32_t height, ImageVariant variant) {
  const Size box = variant_box(variant);
  if (variant == ImageVariant::Avatar) return box;
  const double w = std::max<double>(width, 1), h = std::max<double>(height, 1);
  // The 1.0 keeps small pictures from being enlarged.
  const double scale = std::min({double(box.width) / w, double(box.height) / h, 1.0});
  if (scale >= 1) return {width, height};
  const double tw = round_dimension(w * scale), th = round_dimension(h * scale);
  // Rounding can bend the proportions of thin pictures, so the size is fitted again inside the
  // rounded one. Thumb of 4800×14: scale 0.1 gives 480×1 (1.4 rounded), the ratio becomes min(0.1,
  // 1/14), and the result is 343×1.
  const double ratio = std::min(tw / w, th / h);
  return {round_dimension(w * ratio), round_dimension(h * ratio)};
}

Rect avatar_crop(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t w = std::max<std::uint32_t>(width, 1), h = std::max<std::uint32_t>(height, 1);
  const std::uint32_t side = std::min(w, h);
  // 300×200 gives side 200 at x 50, y 0. The limits against the real width and height matter for a
  // zero dimension: the rectangle is then empty instead of reaching outside the picture.
  const std::uint32_t x0 = std::min((w - side) / 2, width), y0 = std::min((h - side) / 2, height);
  return {x0, y0, std::min(side, width - x0), std::min(side, height - y0)};
}

float avatar_mask_coverage(std::uint32_t x, std::uint32_t y) {
  const float r = float(kAvatarSide) * 0.5f;
  // Distance is measured from the pixel's centre, hence the 0.5. The edge fades over about one
  // pixel: (0, 47) lies 47.503 from the centre and gets 0.997, the corner (0, 0) lies 67.2 away
  // and gets 0.
  const float dx = float(x) + 0.5f - r, dy = float(y) + 0.5f - r;
  const float d = std::sqrt(dx * dx + dy * dy);
  return std::clamp(r - d + 0.5f, 0.0f, 1.0f);
}

void apply_avatar_mask(DecodedImage& image) {
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      auto& alpha = image.pixels[(std::size_t(y) * image.width + x) * 4 + 3];
      alpha = static_cast<std::uint8_t>(std::clamp(float(alpha) * avatar_mask_coverage(x, y), 0.0f, 255.0f));
    }
  }
}

// --- Loader

struct ImageLoader::Shared {
  // The folder and both functions are set before any thread starts and read without the lock
  // afterwards, so `fetch` and `decode` must bear calls from several threads at once. The mutex
  // guards the queue, the in-flight set and the closed flag.
  std::filesystem::path dir;
  FetchBytes fetch;
  ImageDecoder decode;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Request> queue;
  std::set<std::pair<std::string, ImageVariant>> in_flight;
  bool closed = false;
};

ImageLoader::ImageLoader(std::filesystem::path cache_dir, FetchBytes fetch, ImageDecoder decode, int threads)
    : shared_(std::make_shared<Shared>()), threads_(threads) {
  shared_->dir = std::move(cache_dir);
  shared_->fetch = std::move(fetch);
  shared_->decode = std::move(decode);
}

ImageLoader::~ImageLoader() {
  {
    std::lock_guard lock(shared_->mutex);
    // Queued requests are dropped without their completions. The threads are not waited for, so a
    // request already being served still completes, perhaps after this destructor returns.
    shared_->closed = true;
    shared_->queue.clear();
  }
  shared_->wake.notify_all();
}

void ImageLoader::start() {
  for (int i = 0; i < threads_; ++i) {
    const std::string name = "media-" + std::to_string(i);
    // The thread captures the shared state, not `this`, because it may outlive the loader.
    platform::start_detached_thread(name.c_str(), [shared = shared_] { serve(shared); });
  }
}

bool ImageLoader::request_image(const std::string& url, ImageVariant variant, ImageCompletion completion) {
  {
    std::lock_guard lock(shared_->mutex);
    // The key has no signature, so two differently signed URLs of one upload count as the same
    // request.
    if (!shared_->in_flight.emplace(file_url_key(url), variant).second) return false;
    shared_->queue.push_back({url, variant, std::move(completion)});
  }
  std::call_once(started_, [this] { start(); });
  shared_->wake.notify_one();
  return true;
}

void ImageLoader::serve(const std::shared_ptr<Shared>& shared) {
  while (true) {
    Request request;
    {
      std::unique_lock lock(shared->mutex);
      shared->wake.wait(lock, [&] { return shared->closed || !shared->queue.empty(); });
      if (shared->closed) return;
      request = std::move(shared->queue.front());
      shared->queue.pop_front();
    }
    std::optional<DecodedImage> result;
    auto bytes = cached_bytes_download(shared->dir, shared->fetch, request.url, kImageDownloadLimit);
    if (bytes) {
      result = shared->decode(bytes.value(), request.variant);
      // Without this the same undecodable bytes would be read from the cache on the next request.
      if (!result) discard_cached_file(shared->dir, request.url);
    }
    {
      std::lock_guard lock(shared->mutex);
      // Cleared before the completion runs, and the lock is released first, so a completion may
      // request the same picture again without being refused or deadlocking.
      shared->in_flight.erase({file_url_key(request.url), request.variant});
    }
    if (request.completion) request.completion(std::move(result));
  }
}

}  // namespace zz::media
