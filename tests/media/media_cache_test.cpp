// The disk cache: hits, misses, failures, concurrent downloads of one file, eviction and
// the downloads folder's names.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

#include "api/temp_files.h"
#include "media/attachment_names.h"
#include "media/file_urls.h"
#include "media/media_cache.h"

namespace zz::media {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that cannot be opened reads as an empty string, so comparing with expected text also
// fails when the file is missing.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// The stream is a temporary that is closed at the end of the statement, so the bytes are written
// out before the function returns. An existing file is replaced.
void write_file(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Directory order is unspecified, hence the sort: expected lists in the tests must be in name
// order too. Folders are listed as well as files.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

struct CountingFetch {
  std::atomic<int> calls{0};
  std::string body = "body";
  std::chrono::milliseconds delay{0};
  std::optional<api::ApiError> error;
  FetchBytes fn() {
    return [this](std::string_view, std::uint64_t limit) -> api::ApiResult<std::string> {
      // Counted before any failure is returned, so refused downloads show up in the count too.
      ++calls;
      if (delay.count()) std::this_thread::sleep_for(delay);
      if (error) return *error;
      // A body of exactly the limit passes; 11 bytes against a limit of 10 fail.
      if (body.size() > limit) return api::ApiError::transport("файл слишком большой");
      return body;
    };
  }
};

constexpr const char* kUrl = "https://h/uploads/a.png?e=1&s=2";

// The query is no part of the cache key, so a newly signed address finds the same file. The second
// call allows just 1 byte for a body of 4: it would fail if it reached the fetch, so its success
// also shows that a hit is not held to the limit.
TEST(MediaCache, SecondReadIsAHitAndSignatureChangesShareIt) {
  test::TempDir dir;
  CountingFetch fetch;
  EXPECT_EQ(cached_bytes_download(dir.path(), fetch.fn(), kUrl, 100).value(), "body");
  EXPECT_EQ(cached_bytes_download(dir.path(), fetch.fn(), "https://h/uploads/a.png?e=7&s=8", 1).value(), "body");
  EXPECT_EQ(fetch.calls, 1);
  EXPECT_EQ(read_file(cache_file_path(dir.path(), kUrl)), "body");
}

// An empty file counts as a miss, otherwise a file left at zero length would be served for good.
TEST(MediaCache, EmptyFileIsDownloadedAgainAndFailuresWriteNothing) {
  test::TempDir dir;
  CountingFetch fetch;
  write_file(cache_file_path(dir.path(), kUrl), "");
  EXPECT_EQ(cached_bytes_download(dir.path(), fetch.fn(), kUrl, 100).value(), "body");
  EXPECT_EQ(fetch.calls, 1);

  fetch.error = api::ApiError::http(404, nullptr);
  const auto other = "https://h/uploads/b.png";
  EXPECT_FALSE(cached_bytes_download(dir.path(), fetch.fn(), other, 100).ok());
  EXPECT_FALSE(fs::exists(cache_file_path(dir.path(), other)));
  // With the error cleared, the next failure can only come from the size: 11 bytes against 10.
  fetch.error.reset();
  fetch.body = std::string(11, 'x');
  EXPECT_FALSE(cached_bytes_download(dir.path(), fetch.fn(), other, 10).ok());
  // The one name left is the entry for kUrl, so neither failure left a temporary file behind.
  EXPECT_EQ(names_in(dir.path()).size(), 1u);
}

TEST(MediaCache, ConcurrentDownloadsOfOneFileLeaveItWholeAndNoTemporaryFile) {
  test::TempDir dir;
  CountingFetch fetch;
  fetch.body = test::noise(3 * 1024 * 1024, 7);
  // The delay holds the workers inside the fetch together, so that their writes to the one cache
  // file are likely to overlap. How many of them download is not checked, only that each gets the
  // whole body.
  fetch.delay = 30ms;
  const FetchBytes fn = fetch.fn();
  std::vector<std::thread> workers;
  std::atomic<int> good{0};
  for (int i = 0; i < 6; ++i)
    workers.emplace_back([&] {
      auto got = cached_bytes_download(dir.path(), fn, kUrl, 1 << 30);
      if (got.ok() && got.value() == fetch.body) ++good;
    });
  for (auto& t : workers) t.join();
  EXPECT_EQ(good, 6);
  EXPECT_EQ(read_file(cache_file_path(dir.path(), kUrl)), fetch.body);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{cache_file_path(dir.path(), kUrl).filename().string()});
}

TEST(MediaCache, TemporaryFilesAreCreatedExclusively) {
  test::TempDir dir;
  const fs::path target = dir / "x.bin";
  // The first file still exists when the second name is asked for, so the same target has to give
  // another name.
  const fs::path a = exclusive_temp_beside(target), b = exclusive_temp_beside(target);
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  struct stat st {};
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  // Owner read and write only. The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Sparse files of a given size and age, so a 300 MiB cache costs no disk.
void sparse(const fs::path& p, std::uint64_t size, fs::file_time_type time) {
  { std::ofstream f(p, std::ios::binary); }
  // Growing the file writes no data, and it needs the file to exist, which is why the stream above
  // is opened and closed first.
  fs::resize_file(p, size);
  // The time is set last, since resizing would move it to the present.
  fs::last_write_time(p, time);
}

TEST(MediaCache, EvictionTable) {
  // One instant serves both the file times and the eviction call, so ages do not depend on how
  // long the test runs.
  const auto now = fs::file_time_type::clock::now();
  const auto old = now - 24h;
  struct File {
    const char* name;
    std::uint64_t size;
    fs::file_time_type time;
  };
  struct Case {
    const char* what;
    std::vector<File> files;
    std::vector<std::string> left;
  };
  const std::uint64_t cap = kCacheCapBytes;
  // Sizes are set against the cap: cap - 100 plus 101 is one byte over, so the older b.bin goes
  // even though it is the smaller. In the third case 400'000'000 bytes shrink to 300'000'000 once
  // b.bin is gone, and eviction stops there. Temporaries are told from entries by the random part
  // before the extension, so "f.part" is evicted by age like any entry. They go when a day old but
  // stay at one minute, as they may still be being written.
  const Case cases[] = {
      {"exactly at the cap: nothing goes",
       {{"a.bin", cap - 100, old}, {"b.bin", 100, old + 1s}},
       {"a.bin", "b.bin"}},
      {"one byte over: the oldest goes",
       {{"a.bin", cap - 100, old + 1s}, {"b.bin", 101, old}},
       {"a.bin"}},
      {"oldest first until under the cap",
       {{"a.bin", 200'000'000, old + 3s}, {"b.bin", 100'000'000, old + 1s}, {"c.bin", 100'000'000, old + 2s}},
       {"a.bin", "c.bin"}},
      {"a leftover temporary file is no entry: it goes, and counts for nothing",
       {{"x.bin.0123456789ab.part", 200, old}, {"a.bin", cap, old + 1s}},
       {"a.bin"}},
      {"an attachment whose extension is \"part\" or \"dl\" is an entry like any other",
       {{"f.part", 200, old}, {"g.dl", 200, old + 2s}, {"a.bin", cap - 200, old + 1s}},
       {"a.bin", "g.dl"}},
      {"a file being written is left alone and does not push an entry out",
       {{"w.bin.a1b2c3d4e5f6.part", 200, now - 1min}, {"a.bin", cap, old}},
       {"a.bin", "w.bin.a1b2c3d4e5f6.part"}},
      {"a large stale download goes by itself; the entries stay",
       {{"big.mp4.a1b2c3d4e5f6.part", cap, old - 1h}, {"v.mp4.a1b2c3d4e5f6.dl", cap, old - 1h}, {"a.bin", 100, old}},
       {"a.bin"}},
      {"under the cap, stale temporaries still go",
       {{"x.pdf.a1b2c3d4e5f6.part", 10, old}, {"a.bin", 100, old}},
       {"a.bin"}},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    for (const auto& f : c.files) sparse(dir / f.name, f.size, f.time);
    evict_media_cache(dir.path(), cap, now);
    EXPECT_EQ(names_in(dir.path()), c.left) << c.what;
  }
}

// Downloads cut short by the end of an earlier run leave "<name>.<random>.part" (and ".dl")
// files: they go at start-up, whatever their age; files written since the start stay.
TEST(MediaCache, LeftoverDownloadsGoAtStartUp) {
  const auto now = fs::file_time_type::clock::now();
  test::TempDir dir;
  sparse(dir / "a.bin", 100, now - 24h);
  sparse(dir / "b.pdf.0123456789ab.part", 4096, now - 1min);
  sparse(dir / "c.mp4.0123456789ab.dl", 4096, now - 2min);
  sparse(dir / "d.mp4.ba9876543210.part", 10, now + 1s);  // started in this run
  sparse(dir / "notes.part.txt", 10, now - 24h);
  // The time given is the dividing line: the one-minute-old b.pdf file goes here, though eviction
  // would spare it as too recent. a.bin and notes.part.txt are older still but stay, as their
  // names do not end like a temporary's.
  remove_leftover_downloads(dir.path(), now);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.bin", "d.mp4.ba9876543210.part", "notes.part.txt"}));
}

// The cache holds the user's chat pictures and files: its folders are the user's alone,
// also when an earlier run made them open to others.
TEST(MediaCache, FoldersAreTheOwnersAlone) {
  test::TempDir dir;
  const char* saved = std::getenv("LOCALAPPDATA");
  // The value is copied because setenv may invalidate the pointer from getenv. After that the
  // pointer serves only to tell whether the variable was set.
  const std::string kept = saved ? saved : "";
  ::setenv("LOCALAPPDATA", dir.path().c_str(), 1);
  // Masked to the nine rwx bits, so a set-group-ID bit inherited from the parent folder does not
  // matter.
  const auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                         fs::perms::others_exec;
  // The first pass has the folders created from nothing, the second finds them already there with
  // mode 0755 and needs them narrowed.
  for (const bool found_open : {false, true}) {
    fs::remove_all(dir / "DuvuvuraZazi");
    if (found_open) {
      fs::create_directories(dir / "DuvuvuraZazi" / "cache");
      fs::permissions(dir / "DuvuvuraZazi", open);
      fs::permissions(dir / "DuvuvuraZazi" / "cache", open);
    }
    // This call creates or narrows the folders, so it must come before the two checks of their
    // modes.
    EXPECT_EQ(media_cache_dir(), dir / "DuvuvuraZazi" / "cache");
    EXPECT_EQ(mode(dir / "DuvuvuraZazi"), fs::perms::owner_all) << found_open;
    EXPECT_EQ(mode(dir / "DuvuvuraZazi" / "cache"), fs::perms::owner_all) << found_open;
  }
  // The environment belongs to the whole process, so later tests need it back, unset if it was
  // unset before rather than set to an empty string.
  if (saved) {
    ::setenv("LOCALAPPDATA", kept.c_str(), 1);
  } else {
    ::unsetenv("LOCALAPPDATA");
  }
}

// Eviction over what is not a cache folder of files leaves it as it was found, even with
// nothing allowed to stay: no folder is made where none was, a file given as the folder is
// no entry of it, and a folder inside the cache keeps its files.
TEST(MediaCache, EvictionLeavesWhatIsNoCacheEntryAsFound) {
  const auto now = fs::file_time_type::clock::now();
  test::TempDir dir;
  evict_media_cache(dir / "missing", 0, now);
  EXPECT_FALSE(fs::exists(dir / "missing"));

  write_file(dir / "a file", "kept");
  evict_media_cache(dir / "a file", 0, now);
  EXPECT_EQ(read_file(dir / "a file"), "kept");

  fs::create_directories(dir / "cache" / "inner");
  write_file(dir / "cache" / "inner" / "x.bin", "kept too");
  write_file(dir / "cache" / "old.bin", "goes");
  // With a cap of 0 every entry has to go. old.bin was written a moment ago, yet being recent
  // protects only temporaries, not entries.
  evict_media_cache(dir / "cache", 0, now);
  EXPECT_EQ(names_in(dir / "cache"), std::vector<std::string>{"inner"});
  EXPECT_EQ(read_file(dir / "cache" / "inner" / "x.bin"), "kept too");
}

// A cache entry that is there but cannot be read (a folder in its place, a read error) is a
// miss: the file is fetched again, nothing is thrown, and a folder is left as it was.
TEST(MediaCache, AnEntryThatCannotBeReadIsAMissNeverAThrow) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> arrange;
    bool stays_a_folder;
  };
  // Each arrange step puts something unreadable at the entry's own path before the download.
  // Reading /proc/self/mem from its start fails, because nothing is mapped at address zero.
  const Case cases[] = {
      {"a folder in its place",
       [](const fs::path& p) {
         fs::create_directory(p);
         write_file(p / "inside", "theirs");
       },
       true},
      {"a read error", [](const fs::path& p) { fs::create_symlink("/proc/self/mem", p); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    CountingFetch fetch;
    const fs::path entry = cache_file_path(dir.path(), kUrl);
    c.arrange(entry);
    // Declared outside the macro so that the result outlives the block in which EXPECT_NO_THROW
    // runs its statement.
    std::optional<api::ApiResult<std::string>> got;
    EXPECT_NO_THROW(got = cached_bytes_download(dir.path(), fetch.fn(), kUrl, 100));
    // Stops the test before an empty optional or a failed result is read below.
    ASSERT_TRUE(got && got->ok());
    EXPECT_EQ(got->value(), "body");
    EXPECT_EQ(fetch.calls, 1);
    if (c.stays_a_folder) {
      EXPECT_EQ(read_file(entry / "inside"), "theirs");
    }
  }
}

// A file of the downloads folder that cannot be read is not the one to reuse.
TEST(Downloads, AFileThatCannotBeReadIsNoCopyOfOurs) {
  test::TempDir dir;
  const fs::path downloads = dir / "Duvuvura";
  fs::create_directories(downloads);
  const fs::path ours = dir / "cached.pdf";
  // Our file is empty on purpose: the link also reports size 0, so comparing sizes cannot tell the
  // two apart. Only the failed read shows that report.pdf is not our copy, and the next number is
  // taken.
  write_file(ours, "");
  fs::create_symlink("/proc/self/mem", downloads / "report.pdf");  // empty by its size, unreadable
  std::optional<fs::path> target;
  EXPECT_NO_THROW(target = downloads_target(downloads, "report.pdf", ours));
  EXPECT_EQ(target, downloads / "report (1).pdf");
}

// downloads_target only picks a path, so the test writes the files itself between calls. It tries
// the plain name, then (1), (2) and so on, and stops at the first that is free or holds the same
// bytes as ours.
TEST(Downloads, ClashingNamesGetNumberedCopiesAndEqualFilesAreReused) {
  test::TempDir dir;
  const fs::path downloads = dir / "Duvuvura";
  fs::create_directories(downloads);
  const fs::path ours = dir / "cached.pdf";
  write_file(ours, "ours");

  EXPECT_EQ(downloads_target(downloads, "report.pdf", ours), downloads / "report.pdf");
  write_file(downloads / "report.pdf", "someone else's");
  EXPECT_EQ(downloads_target(downloads, "report.pdf", ours), downloads / "report (1).pdf");
  write_file(downloads / "report (1).pdf", "ours");
  // A third click finds its own copy again.
  EXPECT_EQ(downloads_target(downloads, "report.pdf", ours), downloads / "report (1).pdf");
  write_file(downloads / "report (1).pdf", "changed");
  // Copy (1) no longer matches ours, so it is treated as another's file and kept, and the search
  // moves on to (2).
  EXPECT_EQ(downloads_target(downloads, "report.pdf", ours), downloads / "report (2).pdf");
  EXPECT_EQ(downloads_target(downloads, "noext", ours), downloads / "noext");
}

}  // namespace
}  // namespace zz::media
