// Every file the program reads by itself, each with something else in its place: a folder, a
// named pipe, a link to /dev/zero, a file closed to the user (mode 000), a file beyond what
// its reader takes. Each reader answers at once with what a missing or unreadable file gives,
// within bounded memory, and leaves what it found as it was. Each read runs in a child process
// with a time and memory bound, so that a reader that waits on a pipe or fills the memory with
// /dev/zero fails its case instead of the whole run (or the machine).

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "media/file_urls.h"
#include "media/media_cache.h"
#include "platform/autostart.h"
#include "platform/data_protector.h"
#include "platform/file_read.h"
#include "platform/folders.h"
#include "platform/key_store.h"
#include "store/install_key.h"
#include "store/session.h"
#include "store/settings.h"
#include "store/unsent_uploads.h"
#include "support/file_modes_obeyed.h"
#include "support/isolated_home.h"

namespace {

namespace fs = std::filesystem;

enum class Damage { folder, pipe, zero_link, closed, oversize };

const char* damage_name(Damage d) {
  switch (d) {
    case Damage::folder:
      return "a folder";
    case Damage::pipe:
      return "a named pipe";
    case Damage::zero_link:
      return "a link to /dev/zero";
    case Damage::closed:
      return "mode 000";
    case Damage::oversize:
      return "beyond its reader's limit";
  }
  return "";
}

constexpr Damage kDamages[] = {Damage::folder, Damage::pipe, Damage::zero_link, Damage::closed, Damage::oversize};

constexpr std::uint64_t kCacheLimit = 4096;
const std::string kCacheUrl = "https://files.zazi.test/f/picture.png";

struct ReadFile {
  const char* name;
  // Where the file lies, below the case's folder.
  std::function<fs::path(const fs::path& folder)> place;
  // What would be a good file's content (for mode 000) and the size past its reader's limit.
  std::string good;
  std::uint64_t over_limit;
  // Run in the child with the file in place: empty when the reader gave what it should.
  std::function<std::string(const fs::path& folder)> check;
  // Whether the reader may replace what it found (the media cache fetches the entry again).
  bool replaced = false;
};

std::string expect(bool ok, const std::string& what) { return ok ? std::string() : what; }

const ReadFile kReadFiles[] = {
    {"settings.json", [](const fs::path& f) { return f / "settings.json"; }, "{\"theme\":\"dark\"}",
     zz::platform::kOwnFileLimit + 1,
     [](const fs::path& f) {
       return expect(zz::store::load_settings_from(f / "settings.json") == zz::store::Settings{},
                     "the settings are not the defaults");
     }},
    {"session.bin", [](const fs::path& f) { return f / "session.bin"; }, "ZZDP", zz::platform::kOwnFileLimit + 1,
     [](const fs::path& f) {
       const zz::store::StoredSession stored = zz::store::read_stored_session_from(f);
       return expect(!stored.session && stored.unreadable, "not told as unreadable");
     }},
    {"install.bin", [](const fs::path& f) { return f / "install.bin"; }, "ZZDP", zz::platform::kOwnFileLimit + 1,
     [](const fs::path& f) {
       return expect(zz::store::is_install_key_text(zz::store::load_or_create_install_key_in(f)), "no install key");
     }},
    {"uploads.json", [](const fs::path& f) { return f / "uploads.json"; }, "[]", zz::platform::kOwnFileLimit + 1,
     [](const fs::path& f) {
       const zz::store::UnsentUploadsRead read = zz::store::read_unsent_uploads(f);
       return expect(read.uploads.empty() && read.unreadable, "not told as unreadable");
     }},
    {"the autostart entry", [](const fs::path& f) { return f / "DuvuvuraZazi.desktop"; },
     zz::platform::autostart_desktop_entry("/usr/bin/zazi"), 64 * 1024 + 1,
     [](const fs::path& f) {
       return expect(!zz::platform::autostart_enabled(f / "DuvuvuraZazi.desktop"), "read as an active entry");
     }},
    {"protection.key", [](const fs::path& f) { return f / "protection.key"; }, std::string(32, 'k'),
     zz::platform::kKeySize + 1,
     [](const fs::path& f) {
       const zz::platform::SecretResult read = zz::platform::key_file_read(f / "protection.key");
       if (read.status != zz::platform::KeyLookup::unavailable || !read.withheld)
         return std::string("not a key file there but unusable");
       // Data sealed under it is out of reach, not damaged: kept, and the user told.
       zz::platform::ProtectorOptions options;
       options.use_secret_service = false;
       options.key_file = f / "protection.key";
       zz::platform::DataProtector protector(options);
       std::vector<std::uint8_t> sealed = {'Z', 'Z', 'D', 'P', 0x01};
       sealed.resize(5 + 12 + 4 + 16, 0x5a);
       return expect(protector.unprotect_checked(sealed).status == zz::platform::UnsealStatus::key_unreachable,
                     "sealed data under it taken for damaged");
     }},
    {"a media cache entry", [](const fs::path& f) { return zz::media::cache_file_path(f, kCacheUrl); }, "cached",
     zz::media::kCacheCapBytes + 1,
     [](const fs::path& f) {
       int fetched = 0;
       const zz::media::FetchBytes fetch = [&fetched](std::string_view,
                                                      std::uint64_t) -> zz::api::ApiResult<std::string> {
         ++fetched;
         return std::string("fresh");
       };
       const auto bytes = zz::media::cached_bytes_download(f, fetch, kCacheUrl, kCacheLimit);
       return expect(bytes && bytes.value() == "fresh" && fetched == 1, "the entry was taken instead of fetched");
     },
     true},
    {"user-dirs.dirs", [](const fs::path& f) { return f / "user-dirs.dirs"; }, "XDG_DOWNLOAD_DIR=\"/elsewhere\"\n",
     64 * 1024 + 1,
     [](const fs::path& f) {
       ::setenv("XDG_CONFIG_HOME", f.c_str(), 1);
       return expect(zz::platform::downloads_dir() == zz::platform::home_dir() / "Downloads",
                     "a downloads folder read from it");
     }},
};

// Puts the damage at `path`: the good content comes first where the file is one, so that a
// reader that took it would be seen.
void put_damage(const ReadFile& file, const fs::path& path, Damage damage) {
  fs::create_directories(path.parent_path());
  switch (damage) {
    case Damage::folder:
      fs::create_directory(path);
      std::ofstream(path / "kept.txt") << "the user's own";
      break;
    case Damage::pipe:
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      break;
    case Damage::zero_link:
      fs::create_symlink("/dev/zero", path);
      break;
    case Damage::closed:
      std::ofstream(path, std::ios::binary) << file.good;
      ::chmod(path.c_str(), 0);
      break;
    case Damage::oversize:
      // The good content, then a hole up to one byte past the limit (no disk taken).
      std::ofstream(path, std::ios::binary) << file.good << "\n#";
      fs::resize_file(path, file.over_limit);
      ::chmod(path.c_str(), 0600);
      break;
  }
}

bool left_as_it_was(const ReadFile& file, const fs::path& path, Damage damage) {
  std::error_code ec;
  switch (damage) {
    case Damage::folder:
      return fs::is_directory(path, ec) && fs::exists(path / "kept.txt", ec);
    case Damage::pipe:
      return fs::is_fifo(path, ec);
    case Damage::zero_link:
      return fs::is_symlink(path, ec) && fs::read_symlink(path, ec) == "/dev/zero";
    case Damage::closed:
      return fs::is_regular_file(path, ec) && fs::file_size(path, ec) == file.good.size();
    case Damage::oversize:
      return fs::is_regular_file(path, ec) && fs::file_size(path, ec) == file.over_limit;
  }
  return false;
}

// Runs `check` in a child with the file modes obeyed, half a gigabyte of memory beyond what it
// has and 20 s: its answer ("took N MiB" when it grew by more than 64 MiB), or why it gave none.
std::string in_bounded_child(const std::function<std::string()>& check) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (512ul << 20);
    const rlimit limit{room, room};
    ::setrlimit(RLIMIT_AS, &limit);
    zz::test::FileModesObeyed obeyed;
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    std::string answer = check();
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    // A small file's reader takes no more than a few megabytes: more is /dev/zero read in.
    const long grown_mib = (after.ru_maxrss - before.ru_maxrss) / 1024;
    if (answer.empty() && grown_mib > 64) answer = "took " + std::to_string(grown_mib) + " MiB";
    if (answer.empty()) answer = "ok";
    [[maybe_unused]] auto n = ::write(fds[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  pollfd watch{fds[0], POLLIN, 0};
  bool hung = false;
  for (;;) {
    if (::poll(&watch, 1, 20000) <= 0) {
      hung = true;
      break;
    }
    char buffer[256];
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  if (hung) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (hung) return "no answer in 20 s (waits on it)";
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status)) + " (out of memory?)";
  return answer;
}

TEST(EveryFileRead, AnythingButASmallRegularFileReadsAsUnreadableAtOnce) {
  zz::test::isolated_home();
  for (const ReadFile& file : kReadFiles) {
    for (Damage damage : kDamages) {
      SCOPED_TRACE(std::string(file.name) + ", " + damage_name(damage));
      const fs::path folder = zz::test::fresh_folder("every-file-read");
      const fs::path path = file.place(folder);
      ASSERT_NO_FATAL_FAILURE(put_damage(file, path, damage));
      EXPECT_EQ(in_bounded_child([&] { return file.check(folder); }), "ok");
      if (!file.replaced) {
        EXPECT_TRUE(left_as_it_was(file, path, damage)) << "what was there changed";
      }
    }
  }
}

}  // namespace
