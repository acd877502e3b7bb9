// Decoding and fitting pictures of every format, and the loader around it: one download per
// file and variant, undecodable bodies leave the cache.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QImage>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "api/temp_files.h"
#include "media/file_urls.h"
#include "media/image_decoder_qt.h"
#include "media/images.h"

namespace zz::media {
namespace {

using namespace std::chrono_literals;

std::string encode(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return bytes.toStdString();
}

QImage solid(int w, int h, QColor color = QColor(200, 40, 30)) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(color);
  return image;
}

std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put_be32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
}

// A small valid PNG whose header claims width × height (the CRC is fixed up).
std::string png_claiming(std::uint32_t width, std::uint32_t height) {
  std::string png = encode(solid(4, 4), "PNG");
  put_be32(png, 16, width);
  put_be32(png, 20, height);
  put_be32(png, 29, crc32(png.substr(12, 17)));
  return png;
}

// An animated GIF of two w×h frames, red then blue. Clear codes every two pixels keep the
// LZW code width at 3 bits, which keeps the encoder trivial.
std::string two_frame_gif(int w, int h) {
  std::string g = "GIF89a";
  auto u16 = [&](int v) { g += char(v & 0xFF); g += char((v >> 8) & 0xFF); };
  u16(w); u16(h);
  g += char(0x81);  // global colour table of 4 entries
  g += '\0'; g += '\0';
  const unsigned char palette[] = {255, 0, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255};
  g.append(reinterpret_cast<const char*>(palette), sizeof palette);
  g += "\x21\xFF\x0BNETSCAPE2.0\x03\x01";
  g += '\0'; g += '\0'; g += '\0';
  for (int frame = 0; frame < 2; ++frame) {
    g += "\x21\xF9\x04"; g += char(0x04); u16(10); g += '\0'; g += '\0';
    g += ','; u16(0); u16(0); u16(w); u16(h); g += '\0';
    g += char(2);  // minimum code size
    std::string data;
    std::uint32_t acc = 0;
    int bits = 0;
    auto code = [&](int c) {
      acc |= std::uint32_t(c) << bits;
      bits += 3;
      while (bits >= 8) { data += char(acc & 0xFF); acc >>= 8; bits -= 8; }
    };
    for (int i = 0; i < w * h; ++i) {
      if (i % 2 == 0) code(4);
      code(frame);
    }
    code(5);
    if (bits) data += char(acc & 0xFF);
    for (std::size_t at = 0; at < data.size(); at += 255) {
      const std::size_t n = std::min<std::size_t>(255, data.size() - at);
      g += char(n);
      g += data.substr(at, n);
    }
    g += '\0';
  }
  g += ';';
  return g;
}

std::uint8_t alpha_at(const DecodedImage& image, std::uint32_t x, std::uint32_t y) {
  return image.pixels[(std::size_t(y) * image.width + x) * 4 + 3];
}

TEST(ImageFitting, SizeTable) {
  struct Case {
    std::uint32_t w, h;
    ImageVariant variant;
    Size expected;
  };
  const Case cases[] = {
      {1000, 500, ImageVariant::Thumb, {480, 240}},   {300, 200, ImageVariant::Thumb, {300, 200}},
      {4000, 3000, ImageVariant::Full, {1600, 1200}}, {3000, 1000, ImageVariant::Full, {1920, 640}},
      {640, 480, ImageVariant::Avatar, {96, 96}},     {40, 60, ImageVariant::Avatar, {96, 96}},
      {1, 1, ImageVariant::Thumb, {1, 1}},            {1, 1, ImageVariant::Avatar, {96, 96}},
      {10000, 3, ImageVariant::Sticker, {200, 1}},    {201, 201, ImageVariant::Sticker, {200, 200}},
  };
  for (const auto& c : cases) EXPECT_EQ(fitted_size(c.w, c.h, c.variant), c.expected) << c.w << "x" << c.h;
  EXPECT_EQ(avatar_crop(640, 480), (Rect{80, 0, 480, 480}));
  EXPECT_EQ(avatar_crop(40, 60), (Rect{0, 10, 40, 40}));
}

TEST(ImageDecoder, EveryFormatDecodesAndFits) {
  struct Case {
    const char* format;
    int w, h;
    ImageVariant variant;
    Size expected;
  };
  const Case cases[] = {
      {"JPEG", 1000, 500, ImageVariant::Thumb, {480, 240}},
      {"PNG", 300, 200, ImageVariant::Thumb, {300, 200}},
      {"JPEG", 4000, 3000, ImageVariant::Full, {1600, 1200}},
      {"PNG", 3000, 1000, ImageVariant::Full, {1920, 640}},
      {"BMP", 640, 480, ImageVariant::Avatar, {96, 96}},
      {"WEBP", 40, 60, ImageVariant::Avatar, {96, 96}},
      {"WEBP", 512, 512, ImageVariant::Sticker, {200, 200}},
      {"PNG", 1, 1, ImageVariant::Thumb, {1, 1}},
  };
  for (const auto& c : cases) {
    const auto image = decode_image(encode(solid(c.w, c.h), c.format), c.variant);
    ASSERT_TRUE(image) << c.format << " " << c.w << "x" << c.h;
    EXPECT_EQ((Size{image->width, image->height}), c.expected) << c.format;
    EXPECT_EQ(image->pixels.size(), std::size_t(image->width) * image->height * 4);
  }
}

TEST(ImageDecoder, AvatarIsACentredMaskedDisc) {
  // Left third green, right third blue: the centred crop of a 3:2 picture is all red.
  QImage wide = solid(600, 400);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 100; ++x) {
      wide.setPixelColor(x, y, Qt::green);
      wide.setPixelColor(599 - x, y, Qt::blue);
    }
  const auto avatar = decode_image(encode(wide, "PNG"), ImageVariant::Avatar);
  ASSERT_TRUE(avatar);
  struct Case {
    std::uint32_t x, y;
    int alpha;
  };
  const Case cases[] = {{0, 0, 0}, {47, 47, 255}, {47, 0, 254}, {0, 47, 254}, {95, 95, 0}, {48, 95, 254}};
  for (const auto& c : cases) EXPECT_EQ(alpha_at(*avatar, c.x, c.y), c.alpha) << c.x << "," << c.y;
  const std::size_t left_edge = (std::size_t(48) * 96 + 1) * 4;
  EXPECT_GT(avatar->pixels[left_edge], 180);     // red
  EXPECT_LT(avatar->pixels[left_edge + 1], 60);  // not green
}

TEST(ImageDecoder, GifGivesItsFirstFrame) {
  const auto image = decode_image(two_frame_gif(8, 6), ImageVariant::Thumb);
  ASSERT_TRUE(image);
  EXPECT_EQ((Size{image->width, image->height}), (Size{8, 6}));
  EXPECT_EQ(image->pixels[0], 255);
  EXPECT_EQ(image->pixels[2], 0);
}

TEST(ImageDecoder, RefusesWhatIsNoPictureOrTooLarge) {
  EXPECT_FALSE(decode_image("<!doctype html><html><body>Not found</body></html>", ImageVariant::Thumb));
  EXPECT_FALSE(decode_image("", ImageVariant::Avatar));
  EXPECT_FALSE(decode_image(png_claiming(12000, 12000), ImageVariant::Thumb));
  // The same forged header with a small size still decodes: only the size was refused.
  EXPECT_TRUE(decode_image(png_claiming(4, 4), ImageVariant::Thumb));
}

// --- The loader

// The program decodes with an application object present, which keeps picture plugins tied
// to its own thread; without one, plugins first loaded on a loader thread stay tied to that
// thread after it has ended.
void ensure_application() {
  static int argc = 1;
  static char name[] = "media_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
}

struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  void wait() {
    std::unique_lock l(m);
    cv.wait_for(l, 10s, [&] { return open; });
  }
  void release() {
    { std::lock_guard l(m); open = true; }
    cv.notify_all();
  }
};

struct Results {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<std::string, bool>> got;
  ImageCompletion completion(std::string tag) {
    return [this, tag](std::optional<DecodedImage> image) {
      { std::lock_guard l(m); got.emplace_back(tag, image.has_value()); }
      cv.notify_all();
    };
  }
  bool wait_for(std::size_t n) {
    std::unique_lock l(m);
    return cv.wait_for(l, 10s, [&] { return got.size() >= n; });
  }
};

TEST(ImageLoader, OneDownloadPerFileAndVariantAndAtMostTwoAtOnce) {
  ensure_application();
  test::TempDir dir;
  Gate gate;
  std::atomic<int> calls{0}, running{0}, most{0};
  const std::string png = encode(solid(10, 10), "PNG");
  // Declared before the loader: its threads are joined before what they report into goes.
  Results results;
  ImageLoader loader(dir.path(), [&](std::string_view, std::uint64_t) -> api::ApiResult<std::string> {
    ++calls;
    const int now = ++running;
    int seen = most;
    while (now > seen && !most.compare_exchange_weak(seen, now)) {}
    gate.wait();
    --running;
    return png;
  }, decode_image);
  EXPECT_TRUE(loader.request_image("https://h/uploads/a.png?e=1", ImageVariant::Avatar, results.completion("a1")));
  EXPECT_FALSE(loader.request_image("https://h/uploads/a.png?e=2", ImageVariant::Avatar, results.completion("a2")));
  EXPECT_TRUE(loader.request_image("https://h/uploads/a.png", ImageVariant::Full, results.completion("full")));
  EXPECT_TRUE(loader.request_image("https://h/uploads/b.png", ImageVariant::Thumb, results.completion("b")));
  std::this_thread::sleep_for(100ms);
  gate.release();
  ASSERT_TRUE(results.wait_for(3));
  std::this_thread::sleep_for(50ms);
  std::lock_guard l(results.m);
  EXPECT_EQ(results.got.size(), 3u);
  EXPECT_EQ(std::count(results.got.begin(), results.got.end(), std::make_pair(std::string("a2"), true)), 0);
  EXPECT_LE(most.load(), 2);
  // Avatar and Full of one file may both download: the cache is shared, not the request.
  EXPECT_GE(calls.load(), 2);
  EXPECT_LE(calls.load(), 3);
}

TEST(ImageLoader, AnHtmlPageFailsAndLeavesNoCacheFile) {
  ensure_application();
  test::TempDir dir;
  std::atomic<int> calls{0};
  Results results;
  ImageLoader loader(dir.path(), [&](std::string_view, std::uint64_t) -> api::ApiResult<std::string> {
    ++calls;
    return std::string("<html>login page</html>");
  }, decode_image);
  const std::string url = "https://h/uploads/page.png";
  loader.request_image(url, ImageVariant::Thumb, results.completion("page"));
  ASSERT_TRUE(results.wait_for(1));
  EXPECT_FALSE(results.got[0].second);
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(std::filesystem::exists(cache_file_path(dir.path(), url)));
  // A later request downloads again instead of trusting the page.
  loader.request_image(url, ImageVariant::Thumb, results.completion("again"));
  ASSERT_TRUE(results.wait_for(2));
  EXPECT_EQ(calls.load(), 2);
}

}  // namespace
}  // namespace zz::media
