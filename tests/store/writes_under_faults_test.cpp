// The settings and session files when the disk refuses a write or a kill ends one midway:
// the previous file stays whole, and nothing empty or half-written is left under either name.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "store/file_io.h"
#include "store/session.h"
#include "store/settings.h"
#include "support/file_size_limit.h"
#include "support/isolated_home.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFaultsHome = zz::test::isolated_home();

zz::store::Settings settings_version(int n) {
  zz::store::Settings s;
  s.theme = n == 0 ? "light" : "dark";
  s.font_size = n == 0 ? 14 : 18;
  s.whats_new_notes = std::string(n == 0 ? 2000 : 3000, n == 0 ? 'a' : 'b');
  return s;
}

zz::store::Session session_version(int n) {
  return zz::store::Session{"access-" + std::to_string(n), std::string("refresh-") + std::to_string(n), "u1", "Анна"};
}

// One file's writer and reader over a folder: the reader names the version it finds, or
// nothing for a file missing or not whole.
struct Writer {
  const char* what;
  const char* file;
  const char* temporary;
  std::function<bool(const fs::path&, int)> save;
  std::function<std::optional<int>(const fs::path&)> version;
};

const Writer kWriters[] = {
    {"settings", "settings.json", "settings.tmp",
     [](const fs::path& folder, int n) {
       return zz::store::save_settings_to(folder / "settings.json", settings_version(n));
     },
     [](const fs::path& folder) -> std::optional<int> {
       const auto s = zz::store::load_settings_from(folder / "settings.json");
       for (int n : {0, 1})
         if (s == settings_version(n)) return n;
       return std::nullopt;
     }},
    {"session", "session.bin", "session.tmp",
     [](const fs::path& folder, int n) { return zz::store::save_session_in(folder, session_version(n)); },
     [](const fs::path& folder) -> std::optional<int> {
       const auto s = zz::store::load_session_from(folder);
       for (int n : {0, 1})
         if (s == session_version(n)) return n;
       return std::nullopt;
     }},
};

// A disk that refuses the write midway: the save says so (with errno), the previous file reads
// as before, and no temporary file is left beside it.
TEST(WritesUnderFaults, ARefusedWriteKeepsThePreviousFileAndLeavesNoTemporary) {
  for (const auto& w : kWriters) {
    SCOPED_TRACE(w.what);
    const fs::path folder = zz::test::fresh_folder(std::string("refused-") + w.what);
    ASSERT_TRUE(w.save(folder, 0));
    bool saved = true;
    int err = 0;
    {
      zz::test::FileSizeLimit limit(16);
      saved = w.save(folder, 1);
      err = errno;
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(err, EFBIG);
    EXPECT_EQ(w.version(folder), 0);
    EXPECT_FALSE(fs::exists(folder / w.temporary));
  }
}

// Writes killed at random moments: every kill leaves the file whole, as one version or the
// other, and the next save after a kill goes through.
TEST(WritesUnderFaults, KillsDuringWritesLeaveAWholeFile) {
  std::mt19937 random(8);  // NOLINT(cert-msc51-cpp): the same kill points in every run, on purpose
  int total_kills = 0;
  for (const auto& w : kWriters) {
    SCOPED_TRACE(w.what);
    const fs::path folder = zz::test::fresh_folder(std::string("killed-") + w.what);
    ASSERT_TRUE(w.save(folder, 0));
    int kills = 0, broken = 0;
    for (int round = 0; kills < 50 && round < 400; ++round) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        for (int n = 1;; n ^= 1) w.save(folder, n);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
      ::kill(pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
      if (WIFSIGNALED(status)) ++kills;
      if (!w.version(folder)) ++broken;
    }
    std::cout << w.what << ": kills " << kills << ", files not whole " << broken << "\n";
    total_kills += kills;
    EXPECT_EQ(kills, 50);
    EXPECT_EQ(broken, 0);
    ASSERT_TRUE(w.save(folder, 1));
    EXPECT_EQ(w.version(folder), 1);
    EXPECT_FALSE(fs::exists(folder / w.temporary));
  }
  EXPECT_EQ(total_kills, 100);
}

}  // namespace
