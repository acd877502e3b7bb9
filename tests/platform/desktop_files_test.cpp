/*
 * Exercises type lookup by file name, the filtering of dropped items, replacing moves and the
 * choice of sound files. The drop and move tests work on real files in FilesDir folders, which
 * vanish with their contents at the end of the test, so paths taken from one must not outlive it.
 * Moves are tried within one file system and between two, because a plain rename cannot do the
 * second. The sound test needs only paths, and its folder stays empty.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "desktop_files/desktop_files.h"

namespace {

namespace fs = std::filesystem;
using namespace zz::desktop_files;

// A new folder under base, owned by this object. The base can be chosen so that a test can place
// source and target on different file systems.
struct FilesDir {
  fs::path path;
  explicit FilesDir(const char* base = "/tmp") {
    // mkdtemp fills in the X's inside this string, hence the non-const data() below.
    std::string pattern = std::string(base) + "/zz-desktop-files-XXXXXX";
    path = ::mkdtemp(pattern.data());
  }
  ~FilesDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  // Creates or overwrites a file and returns its full path. The unnamed stream is closed before
  // the return, so the content is complete when the caller uses the path.
  fs::path file(const std::string& name, const std::string& content = "x") const {
    std::ofstream(path / name) << content;
    return path / name;
  }
};

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DesktopFiles, MimeTypes) {
  struct Case {
    const char* name;
    const char* type;
  };
  // Letter case is ignored and the last extension alone decides: archive.tar.gz is looked up as
  // gz, which has no type here. In the Kelvin sign names the byte escape ends at the V, as V is no
  // hex digit.
  const Case cases[] = {
      {"Photo.JPG", "image/jpeg"},
      {"a.jpeg", "image/jpeg"},
      {"archive.tar.gz", "application/octet-stream"},
      {"pdf", "application/pdf"},  // no dot: the whole name is the extension
      {"report.", "application/octet-stream"},
      {"clip.M4V", "video/mp4"},
      {"film.\xE2\x84\xAAV", "application/octet-stream"},  // K-sign + V: "kv" is no type
      {"film.m\xE2\x84\xAAv", "video/x-matroska"},          // Kelvin sign lower-cases to k
      {"voice.opus", "audio/ogg"},
      {"song.ogg", "audio/ogg"},
      {"notes.txt", "text/plain"},
      {"/home/u/dir.png/readme", "application/octet-stream"},  // a folder's dot does not count
      {"/home/u/фото.webp", "image/webp"},
      {"", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(mime_type_for(c.name), c.type) << c.name;
}

TEST(DesktopFiles, DroppedItemsKeepOnlyRegularFiles) {
  FilesDir dir;
  fs::path a = dir.file("a.txt");
  fs::path b = dir.file("b.png");
  fs::create_directory(dir.path / "folder");
  // A link counts as what it leads to, but the result keeps the link's own path and not that of
  // its target.
  fs::create_symlink(a, dir.path / "link-to-file");
  fs::create_symlink(dir.path / "folder", dir.path / "link-to-folder");
  fs::create_symlink(dir.path / "gone", dir.path / "dangling");
  std::vector<fs::path> many;
  for (int i = 0; i < 25; ++i) many.push_back(dir.file("f" + std::to_string(i)));

  auto strs = [](const std::vector<fs::path>& ps) {
    std::vector<std::string> out;
    for (const auto& p : ps) out.push_back(p.string());
    return out;
  };
  struct Case {
    const char* what;
    std::vector<std::string> items;
    std::vector<fs::path> expected;
  };
  // Expected lists are compared in order, so the kept files must come out in the order they were
  // dropped. From f0 to f24 the result is f0 to f19.
  std::vector<Case> cases = {
      {"folder with two files", strs({dir.path / "folder", a, b}), {a, b}},
      {"only folders", strs({dir.path / "folder", dir.path / "link-to-folder"}), {}},
      {"links", strs({dir.path / "link-to-file", dir.path / "link-to-folder", dir.path / "dangling"}),
       {dir.path / "link-to-file"}},
      {"missing and empty items", {"", (dir.path / "missing").string(), a.string()}, {a}},
      {"25 files: the first 20", strs(many), std::vector<fs::path>(many.begin(), many.begin() + 20)},
  };
  // Skipped items count toward the 20: 19 folders then 3 files leave one file.
  std::vector<std::string> folders_first(19, (dir.path / "folder").string());
  // Here a is the 20th item and is kept; b and f0 are the 21st and 22nd and fall past the limit
  // although they are regular files.
  folders_first.insert(folders_first.end(), {a.string(), b.string(), many[0].string()});
  cases.push_back({"skipped items count", folders_first, {a}});
  for (const Case& c : cases) EXPECT_EQ(dropped_file_paths(c.items), c.expected) << c.what;
}

TEST(DesktopFiles, MoveReplacesTheTarget) {
  FilesDir dir;
  fs::path from = dir.file("new", "new content");
  fs::path to = dir.file("target", "old content");
  ASSERT_TRUE(move_file_replacing(from, to));
  EXPECT_EQ(read_text(to), "new content");
  EXPECT_FALSE(fs::exists(from));
  // A missing source fails and leaves the target alone.
  EXPECT_FALSE(move_file_replacing(dir.path / "missing", to));
  EXPECT_EQ(read_text(to), "new content");
  // A move into a missing folder fails.
  fs::path again = dir.file("again", "x");
  EXPECT_FALSE(move_file_replacing(again, dir.path / "no" / "such" / "target"));
  // A failed move must not cost the user the source file.
  EXPECT_TRUE(fs::exists(again));
}

TEST(DesktopFiles, MoveAcrossFileSystems) {
  struct stat a {}, b {};
  // Different device numbers mean that rename cannot do the move and the content has to be copied.
  // On a single file system the test would only repeat the plain move, so it is skipped.
  if (::stat("/tmp", &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "/tmp and /dev/shm are one file system here";
  FilesDir src("/dev/shm");
  FilesDir dst("/tmp");
  fs::path from = src.file("download.part", "whole file");
  fs::path to = dst.file("download.bin", "older");
  ASSERT_TRUE(move_file_replacing(from, to));
  EXPECT_EQ(read_text(to), "whole file");
  EXPECT_FALSE(fs::exists(from));
  // The target's name is the only one allowed in the folder, so a temporary file left over from
  // the copy would be caught.
  for (const auto& e : fs::directory_iterator(dst.path))
    EXPECT_EQ(e.path().filename(), "download.bin") << "left behind: " << e.path();
}

TEST(DesktopFiles, SoundCandidatesFollowXdgDataDirs) {
  FilesDir dir;
  ::setenv("XDG_DATA_DIRS", (dir.path.string() + ":relative/ignored").c_str(), 1);
  ::unsetenv("XDG_DATA_HOME");
  auto c = sound_file_candidates(SoundKind::ring_incoming);
  // Stops the test here, since front() on an empty vector is undefined.
  ASSERT_FALSE(c.empty());
  // The folder holds no such file, so candidates are listed without a check that they exist.
  EXPECT_EQ(c.front(), dir.path / "sounds/freedesktop/stereo/phone-incoming-call.oga");
  for (const auto& p : c) EXPECT_TRUE(p.is_absolute()) << p;
  // The outgoing ring has no short fall-back: a missing file stays silent.
  for (const auto& p : sound_file_candidates(SoundKind::ring_outgoing))
    EXPECT_NE(p.filename().string().find("phone-outgoing-calling"), std::string::npos) << p;
}

}  // namespace
