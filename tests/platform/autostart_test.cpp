/*
 * Switches autostart on and off against a throwaway config folder and checks the desktop entry
 * that results. A test builds a TempConfig first, because the entry path must be asked for while
 * XDG_CONFIG_HOME points into that folder. set_autostart then writes or removes the entry, and
 * autostart_enabled and autostart_entry_command judge what is on disk. The variable belongs to the
 * whole process, so these tests must not run side by side in threads of one process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/autostart.h"

namespace {

namespace fs = std::filesystem;
using namespace zz::platform;

struct TempConfig {
  fs::path root;
  std::string saved;
  // Tells a variable that was unset from one that was set but empty; saved alone is empty in both
  // cases.
  bool had = false;
  TempConfig() {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zz-autostart-XXXXXX";
    root = ::mkdtemp(pattern);
    if (const char* v = std::getenv("XDG_CONFIG_HOME")) {
      had = true;
      // Copied before the setenv below, which may invalidate the pointer that getenv returned.
      saved = v;
    }
    ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  }
  ~TempConfig() {
    if (had) {
      ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    // The error_code overloads keep the destructor from throwing, also when the autostart folder
    // was never made.
    std::error_code ec;
    fs::permissions(root / "autostart", fs::perms::owner_all, ec);
    fs::remove_all(root, ec);
  }
};

std::string read(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Autostart, EntryRoundTripsProgramPaths) {
  TempConfig cfg;
  const fs::path entry = autostart_entry_path();
  EXPECT_EQ(entry, cfg.root / "autostart" / "DuvuvuraZazi.desktop");
  // Paths with the characters that desktop-entry quoting must escape.
  const char* programs[] = {
      "/usr/bin/duvuvura-zazi",
      "/home/ира/Мои программы/duvuvura-zazi",
      "/opt/a \"quoted\" dir/zz",
      "/opt/$HOME`cmd`/zz",
      "/opt/back\\slash/zz",
      "/opt/100%/zz",
  };
  for (const char* program : programs) {
    ASSERT_TRUE(set_autostart(true, entry, fs::path(program))) << program;
    EXPECT_TRUE(autostart_enabled(entry)) << program;
    // Escaping exists in the file alone: what is parsed back out of the entry must equal the plain
    // command line, so /opt/100%/zz returns with its single percent sign.
    EXPECT_EQ(autostart_entry_command(read(entry)), autostart_command_line(program)) << program;
    EXPECT_EQ(autostart_command_line(program), "\"" + std::string(program) + "\" --background");
  }
  EXPECT_FALSE(fs::exists(entry.parent_path() / "DuvuvuraZazi.tmp")) << "temporary file left";
  ASSERT_TRUE(set_autostart(false, entry));
  EXPECT_FALSE(autostart_enabled(entry));
  EXPECT_FALSE(fs::exists(entry));
  // Switching off twice, and with no autostart folder at all, still succeeds.
  EXPECT_TRUE(set_autostart(false, entry));
  fs::remove_all(entry.parent_path());
  EXPECT_TRUE(set_autostart(false, entry));
}

TEST(Autostart, DefaultsToTheRunningProgram) {
  TempConfig cfg;
  ASSERT_TRUE(set_autostart(true));
  auto program = program_file_path();
  ASSERT_TRUE(program.has_value());
  // Compares the identity of the files, not their spelling, since /proc/self/exe is a link to the
  // running program.
  EXPECT_TRUE(fs::equivalent(*program, "/proc/self/exe"));
  EXPECT_EQ(autostart_entry_command(read(autostart_entry_path())), autostart_command_line(*program));
  EXPECT_TRUE(autostart_enabled());
}

TEST(Autostart, EntryStateReadBack) {
  struct Case {
    const char* what;
    const char* text;  // nullptr: no file
    bool enabled;
  };
  // Being on takes a command inside the [Desktop Entry] group and no key that switches the entry
  // off. Exec under [Other] therefore counts as no command.
  const Case cases[] = {
      {"no file", nullptr, false},
      {"empty file", "", false},
      {"ours", "[Desktop Entry]\nType=Application\nExec=\"/x/zz\" --background\n", true},
      {"hidden by the user", "[Desktop Entry]\nExec=\"/x/zz\" --background\nHidden=true\n", false},
      {"disabled in GNOME", "[Desktop Entry]\nExec=/x/zz\nX-GNOME-Autostart-enabled=false\n", false},
      {"no command", "[Desktop Entry]\nType=Application\n", false},
      {"command only in another group", "[Other]\nExec=/x/zz\n[Desktop Entry]\nType=Application\n",
       false},
      {"CRLF lines", "[Desktop Entry]\r\nExec=/x/zz\r\n", true},
  };
  for (const Case& c : cases) {
    TempConfig cfg;
    fs::path entry = autostart_entry_path();
    if (c.text != nullptr) {
      fs::create_directories(entry.parent_path());
      // The unnamed stream closes at the end of this statement, so the text is on disk before the
      // entry is read.
      std::ofstream(entry) << c.text;
    }
    EXPECT_EQ(autostart_enabled(entry), c.enabled) << c.what;
  }
}

TEST(Autostart, WriteFailuresAnswerFalseAndKeepTheOldEntry) {
  // Folder permissions do not stop root, so the failures come from files and folders
  // standing where the entry's folder or its temporary file should be.
  TempConfig cfg;
  fs::path entry = autostart_entry_path();
  // The autostart folder's place is taken by a file: nothing can be written.
  std::ofstream(cfg.root / "autostart") << "not a folder";
  EXPECT_FALSE(set_autostart(true, entry, fs::path("/x/zz")));
  EXPECT_FALSE(autostart_enabled(entry));
  fs::remove(cfg.root / "autostart");

  ASSERT_TRUE(set_autostart(true, entry, fs::path("/old/zz")));
  // A folder in place of the temporary file makes the write fail; the old entry stays.
  fs::create_directories(entry.parent_path() / "DuvuvuraZazi.tmp" / "x");
  // The inner folder x keeps DuvuvuraZazi.tmp from being cleared by a plain remove, so the name
  // stays blocked.
  EXPECT_FALSE(set_autostart(true, entry, fs::path("/new/zz")));
  EXPECT_EQ(autostart_entry_command(read(entry)), autostart_command_line("/old/zz"));
}

}  // namespace
