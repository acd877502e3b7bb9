/*
 * Checks which folders the platform layer picks for settings, local data, logs and downloads,
 * given a set of environment variables and, for downloads, a user-dirs.dirs file. Table cases set
 * variables, call the folder functions and compare paths, with the case's name printed on failure.
 * The tests change the environment of the whole process, so each case runs inside an EnvScope,
 * which starts it from a cleared set and undoes its changes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/folders.h"

namespace {

namespace fs = std::filesystem;
using zz::platform::downloads_dir;
using zz::platform::local_data_dir;
using zz::platform::log_dir;
using zz::platform::roaming_data_dir;

// Sets or clears the variables a case names, and restores the whole set afterwards.
class EnvScope {
 public:
  EnvScope() {
    for (const char* n : names) {
      const char* v = std::getenv(n);
      // Copied into a string before unsetenv, since the pointer from getenv need not survive a
      // change to the environment. nullopt keeps "was unset" apart from "was set to nothing".
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
      ::unsetenv(n);
    }
  }
  ~EnvScope() {
    for (std::size_t i = 0; i < std::size(names); ++i) {
      if (saved_[i]) {
        ::setenv(names[i], saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(names[i]);
      }
    }
  }
  // A case may set only variables listed here: one outside the list would stay set for the tests
  // that follow. saved_ holds the old values in this same order.
  static constexpr const char* names[] = {"HOME", "APPDATA", "LOCALAPPDATA", "XDG_CONFIG_HOME",
                                          "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_DOWNLOAD_DIR"};

 private:
  std::vector<std::optional<std::string>> saved_;
};

struct Var {
  const char* name;
  const char* value;
};

TEST(Folders, FollowTheEnvironmentInOrder) {
  struct Case {
    const char* what;
    std::vector<Var> vars;
    fs::path roaming, local, logs;
  };
  // With APPDATA=/a and XDG_CONFIG_HOME=/c the roaming folder is /a, while the logs still come
  // from HOME, because that case sets no XDG_STATE_HOME.
  const std::vector<Case> cases = {
      {"bare home", {{"HOME", "/h"}}, "/h/.config", "/h/.cache", "/h/.local/state/DuvuvuraZazi"},
      {"XDG folders",
       {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_CACHE_HOME", "/k"}, {"XDG_STATE_HOME", "/s"}},
       "/c", "/k", "/s/DuvuvuraZazi"},
      {"Windows names win over XDG",
       {{"HOME", "/h"}, {"APPDATA", "/a"}, {"LOCALAPPDATA", "/l"}, {"XDG_CONFIG_HOME", "/c"}},
       "/a", "/l", "/h/.local/state/DuvuvuraZazi"},
      {"empty values count as unset",
       {{"HOME", "/h"}, {"APPDATA", ""}, {"LOCALAPPDATA", ""}, {"XDG_STATE_HOME", ""}},
       "/h/.config", "/h/.cache", "/h/.local/state/DuvuvuraZazi"},
      {"relative XDG values are ignored",
       {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "rel"}, {"XDG_CACHE_HOME", "rel"}, {"XDG_STATE_HOME", "tmp"}},
       "/h/.config", "/h/.cache", "/h/.local/state/DuvuvuraZazi"},
  };
  for (const Case& c : cases) {
    // Made inside the loop, so one case's variables are gone before the next case sets its own.
    EnvScope env;
    for (const Var& v : c.vars) ::setenv(v.name, v.value, 1);
    EXPECT_EQ(roaming_data_dir(), c.roaming) << c.what;
    EXPECT_EQ(local_data_dir(), c.local) << c.what;
    EXPECT_EQ(log_dir(), c.logs) << c.what;
  }
}

TEST(Folders, LogsNeverGoToASharedFolderWithoutHome) {
  EnvScope env;
  // Without HOME the password database names the home; the result stays per-user.
  fs::path logs = log_dir();
  EXPECT_TRUE(logs.is_absolute());
  EXPECT_EQ(logs.filename(), "DuvuvuraZazi");
  // The system's temporary folder can follow TMPDIR, which EnvScope leaves alone, so the literal
  // /tmp is checked as well.
  EXPECT_NE(logs.parent_path(), fs::temp_directory_path());
  EXPECT_NE(logs.parent_path(), fs::path("/tmp"));
}

TEST(Folders, DownloadsFromUserDirsFile) {
  char pattern[] = "/tmp/zz-folders-XXXXXX";
  fs::path home = ::mkdtemp(pattern);
  struct Case {
    const char* what;
    const char* file_line;  // nullptr: no user-dirs.dirs
    fs::path expected;
  };
  // "$HOME/" must give the home without its trailing slash: as paths, "/x/" and "/x" compare
  // unequal.
  const Case cases[] = {
      {"no file", nullptr, home / "Downloads"},
      {"relative to home", "XDG_DOWNLOAD_DIR=\"$HOME/Загрузки\"", home / "Загрузки"},
      {"absolute", "XDG_DOWNLOAD_DIR=\"/data/dl\"", "/data/dl"},
      {"commented out", "# XDG_DOWNLOAD_DIR=\"/data/dl\"", home / "Downloads"},
      {"another variable only", "XDG_MUSIC_DIR=\"$HOME/Music\"", home / "Downloads"},
      {"home itself", "XDG_DOWNLOAD_DIR=\"$HOME/\"", home},
      {"$HOMEX is not home", "XDG_DOWNLOAD_DIR=\"$HOMEX/dl\"", home / "Downloads"},
  };
  for (const Case& c : cases) {
    EnvScope env;
    ::setenv("HOME", home.c_str(), 1);
    fs::create_directories(home / ".config");
    // Drops the previous case's file, or "no file" conditions would not hold; removing a file that
    // is absent is no error.
    fs::remove(home / ".config" / "user-dirs.dirs");
    if (c.file_line != nullptr) {
      std::ofstream out(home / ".config" / "user-dirs.dirs");
      out << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
          << c.file_line << "\n";
    }
    EXPECT_EQ(downloads_dir(), c.expected) << c.what;
  }
  {
    EnvScope env;
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DOWNLOAD_DIR", "/from/env", 1);
    // The file left by the last case names no usable folder, so this path can only come from the
    // variable.
    EXPECT_EQ(downloads_dir(), fs::path("/from/env"));
  }
  fs::remove_all(home);
}

}  // namespace
