// Names of server files: absolute URLs, cache keys and file names, attachment extensions,
// local file names, and which received files may be opened in a program.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "media/attachment_names.h"
#include "media/file_urls.h"

namespace zz::media {
namespace {

// Tables of inputs and expected answers pin down the string rules that take a file value from the
// server to a URL, a cache key, a name on disk and a yes or no on opening it. Each test loops over
// its own rows or compares a few direct calls, with no network, window or disk behind it.
// EXPECT_EQ lets the loop go on after a mismatch, and the streamed input tells which row failed.
// The port in this host shows that built URLs keep it.
constexpr const char* kHost = "chat.example:8443";

TEST(FileUrls, AbsoluteFileUrl) {
  struct Case {
    const char* value;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"https://cdn.example/a.png", "https://cdn.example/a.png"},
      {"http://", "http://"},
      {"  /public/stickers/s1.webp\t", "https://chat.example:8443/public/stickers/s1.webp"},
      {"photo.jpg", "https://chat.example:8443/uploads/photo.jpg"},
      {"a/b.jpg", "https://chat.example:8443/uploads/a/b.jpg"},
      {"HTTPS://x/y.png", "https://chat.example:8443/uploads/HTTPS://x/y.png"},
      {"data:image/png;base64,AAAA", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"", std::nullopt},
      {" \u00a0 ", std::nullopt},
      {"name with space.png", "https://chat.example:8443/uploads/name with space.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(absolute_file_url(c.value, kHost), c.expected) << c.value;
}

// Parameters named exactly e or s go; the rest keep their order, and the "?" goes when none
// remain. Empty pieces count: "a=1&&e=2&" splits into "a=1", "", "e=2", "", and without e=2 joins
// to "a=1&&". An /uploads/ inside the query does not make the URL an upload.
TEST(FileUrls, KeyDropsSignatureOfUploadsOnly) {
  const std::string up = "https://h/uploads/x.jpg";
  struct Case {
    std::string url, key;
  };
  const Case cases[] = {
      {up, up},
      {up + "?e=1&s=2", up},
      {up + "?w=64&e=1&s=2&h=32", up + "?w=64&h=32"},
      {up + "?s&E=1&=3", up + "?E=1&=3"},
      {up + "?a=1&&e=2&", up + "?a=1&&"},
      {up + "?ee=1&S=2", up + "?ee=1&S=2"},
      {"https://h/files/x.jpg?e=1&s=2", "https://h/files/x.jpg?e=1&s=2"},
      {"https://h/x.jpg?next=/uploads/&e=1", "https://h/x.jpg?next=/uploads/&e=1"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_url_key(c.url), c.key) << c.url;
}

TEST(FileUrls, CacheNameIsSha256OfKey) {
  EXPECT_EQ(cache_file_stem(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(cache_file_stem("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Signed variants of one upload share a file; other files do not.
  const std::filesystem::path dir = "/cache";
  EXPECT_EQ(cache_file_path(dir, "https://h/uploads/a.png?e=1&s=2"), cache_file_path(dir, "https://h/uploads/a.png?e=9&s=8"));
  EXPECT_NE(cache_file_path(dir, "https://h/uploads/a.png"), cache_file_path(dir, "https://h/uploads/b.png"));
  // A SHA-256 is 256 bits, so 64 hex digits, and the ending adds four characters.
  EXPECT_EQ(cache_file_path(dir, "https://h/uploads/a.png").filename().string().size(), 64u + 4u);
}

// The name is asked first, and the URL only when the name gives no usable extension: "abcdef" is
// too long, so "webm" comes from the URL. Query and fragment are ignored, and a dot in the host or
// a folder does not count.
TEST(Attachments, Extension) {
  struct Case {
    const char* name;
    const char* url;
    const char* ext;
  };
  const Case cases[] = {
      {"Report.PDF", "https://h/uploads/x.bin", "pdf"},
      {"archive.tar.gz", "", "gz"},
      {"noext", "https://h/uploads/abc.MP4?e=1#frag", "mp4"},
      {"", "https://h/uploads/voice.ogg#t=1", "ogg"},
      {"toolong.abcdef", "https://h/uploads/f.webm", "webm"},
      {"weird.a-b", "", ""},
      {"trailing.", "", ""},
      {"", "https://h.example/uploads/file", ""},
      {"", "https://h/dir.v2/file?x=a.jpg", ""},
      {"photo.jpg.exe", "", "exe"},
  };
  for (const auto& c : cases) EXPECT_EQ(attachment_extension(c.name, c.url), c.ext) << c.name << " " << c.url;
}

// Two limits apply, 120 characters and 255 bytes, and the cut never splits a character: 63
// four-byte emoji make 252 bytes, while a 64th would make 256. The fallback is used when trimming
// leaves nothing.
TEST(Attachments, SafeFileName) {
  struct Case {
    std::string name, fallback, expected;
  };
  const Case cases[] = {
      {"report.pdf", "f.bin", "report.pdf"},
      {"a<b>c:d\"e/f\\g|h?i*j.txt", "f", "a_b_c_d_e_f_g_h_i_j.txt"},
      {"  ..hidden.sh..  ", "f", "hidden.sh"},
      // White space left bare by the dots goes too: a name never starts or ends with a space.
      {". a", "f", "a"},
      {"a .", "f", "a"},
      {" . .hidden. . ", "f", "hidden"},
      {"c1\u0085control.txt", "f", "c1_control.txt"},
      {"tab\there\x01.txt", "f", "tab_here_.txt"},
      {" ... ", "duvuvura-file.bin", "duvuvura-file.bin"},
      {" . . ", "f", "f"},
      {"", "duvuvura-file.mp4", "duvuvura-file.mp4"},
      {std::string(130, 'x'), "f", std::string(120, 'x')},
      // 120 two-byte letters are 240 bytes: kept whole; 120 four-byte ones are cut at 255 bytes.
      {[] { std::string s; for (int i = 0; i < 130; ++i) s += "ж"; return s; }(), "f",
       [] { std::string s; for (int i = 0; i < 120; ++i) s += "ж"; return s; }()},
      {[] { std::string s; for (int i = 0; i < 100; ++i) s += "😀"; return s; }(), "f",
       [] { std::string s; for (int i = 0; i < 63; ++i) s += "😀"; return s; }()},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_file_name(c.name, c.fallback), c.expected) << c.name;
}

// Only the last extension decides, in either case: "photo.JPG" opens, "photo.jpg.exe" does not.
TEST(Attachments, OnlyShownKindsOpenInAProgram) {
  struct Case {
    const char* name;
    bool opens;
  };
  const Case cases[] = {
      {"clip.mp4", true},      {"photo.JPG", true},     {"song.mp3", true},    {"doc.pdf", true},
      {"notes.txt", true},     {"x.sh", false},         {"notes.desktop", false}, {"photo.jpg.exe", false},
      {"tool.jar", false},     {"page.html", false},    {"noextension", false},   {"archive.zip", false},
  };
  for (const auto& c : cases) EXPECT_EQ(opens_in_program(c.name), c.opens) << c.name;
}

}  // namespace
}  // namespace zz::media
