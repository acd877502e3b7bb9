// Decoding and fitting pictures per format and variant, a disk-cache hit, and the memory hit
// of image_for_url. Run by hand for figures; CTest runs a short smoke pass.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>

#include <filesystem>
#include <random>

#include "media/file_urls.h"
#include "media/image_decoder_qt.h"
#include "media/media_cache.h"
#include "media/media_pictures.h"

namespace {

using zz::media::ImageVariant;

// A picture with some detail, so the encoders do real work.
std::string encoded(int w, int h, const char* format) {
  QImage image(w, h, QImage::Format_RGB32);
  std::mt19937 gen(7);  // NOLINT(cert-msc51-cpp): the same input in every run, on purpose
  // Each 16×16 block gets one colour. The inner bounds cut blocks at the edge: with a height of
  // 3000 the last row starts at 2992 and is only 8 pixels high.
  for (int y = 0; y < h; y += 16)
    for (int x = 0; x < w; x += 16) {
      const QRgb c = qRgb(int(gen() % 256), int(gen() % 256), int(gen() % 256));
      for (int yy = y; yy < std::min(h, y + 16); ++yy)
        for (int xx = x; xx < std::min(w, x + 16); ++xx) image.setPixel(xx, yy, c);
    }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes.toStdString();
}

// Encoding happens once, before the timed loop, so the figures hold decoding and fitting only.
// DoNotOptimize keeps the compiler from dropping a result nobody reads.
void decode(benchmark::State& state, int w, int h, const char* format, ImageVariant variant) {
  const std::string bytes = encoded(w, h, format);
  for (auto _ : state) benchmark::DoNotOptimize(zz::media::decode_image(bytes, variant));
}

// The same JPEG is decoded for both Thumb and Full, so the two figures differ only by what the
// variant costs.
BENCHMARK_CAPTURE(decode, jpeg_4000x3000_thumb, 4000, 3000, "JPEG", ImageVariant::Thumb)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, jpeg_4000x3000_full, 4000, 3000, "JPEG", ImageVariant::Full)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, png_640x480_avatar, 640, 480, "PNG", ImageVariant::Avatar)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, webp_512_sticker, 512, 512, "WEBP", ImageVariant::Sticker)->Unit(benchmark::kMillisecond);

void disk_cache_hit(benchmark::State& state) {
  // The process id keeps two runs at the same time out of each other's folder, which the end of
  // the benchmark removes.
  const auto dir = std::filesystem::temp_directory_path() / ("zz-media-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string body(200 * 1024, 'x');
  const zz::media::FetchBytes fetch = [&](std::string_view, std::uint64_t) -> zz::api::ApiResult<std::string> { return body; };
  // This untimed call fills the cache, so the loop starts with the file in place. The limit of 1
  // << 30 bytes is far above the 200 KiB body.
  zz::media::cached_bytes_download(dir, fetch, "https://h/uploads/a.jpg", 1 << 30);
  for (auto _ : state) benchmark::DoNotOptimize(zz::media::cached_bytes_download(dir, fetch, "https://h/uploads/a.jpg", 1 << 30));
  std::filesystem::remove_all(dir);
}
BENCHMARK(disk_cache_hit)->Unit(benchmark::kMicrosecond);

// MediaPictures needs a store to hand its pictures to; this one drops them, so no picture upload
// is part of the benchmark.
struct NoStore : zz::media::PictureStore {
  void put(const std::string&, const zz::media::DecodedImage&) override {}
};
void image_for_url_memory_hit(benchmark::State& state) {
  NoStore store;
  zz::media::MediaPictures pictures("h", store, [](const std::string&, ImageVariant, const std::string&) {});
  // The key joins the variant and the full address, while the timed call gives only "avatar.png".
  // A memory hit therefore needs the lookup to build this same key from the host "h". The empty
  // callback means no download is ever started.
  pictures.apply_loaded_image("Avatar:https://h/uploads/avatar.png", zz::media::DecodedImage{1, 1, {0, 0, 0, 0}});
  for (auto _ : state) benchmark::DoNotOptimize(pictures.image_for_url("avatar.png", ImageVariant::Avatar));
}
BENCHMARK(image_for_url_memory_hit);

}  // namespace
