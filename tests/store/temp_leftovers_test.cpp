// What runs killed while they saved the program's own files left in its folder: removed at
// start, and nothing else (a user's file, a folder or a link of such a name, the temporary file
// of a process still running).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "store/file_io.h"
#include "support/isolated_home.h"

namespace {
namespace leftovers {

namespace fs = std::filesystem;

const fs::path kLeftoversHome = zz::test::isolated_home();

// The id of a process that has ended (and been reaped): no process has it for now.
pid_t gone_process() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

TEST(TempLeftovers, OnlyTheProgramsOwnTemporaryFilesOfRunsNoLongerThereGo) {
  const fs::path folder = zz::test::fresh_folder("leftovers");
  const std::string gone = std::to_string(gone_process());
  const std::string alive = std::to_string(::getpid());
  enum class Made { file, folder, link };
  const struct {
    std::string name;
    Made made;
    bool named_leftover;    // removed by the start's look at the names it writes
    bool process_leftover;  // removed by the look through the folder for ended processes
  } cases[] = {
      {"settings.tmp", Made::file, true, false},
      {"session.tmp", Made::file, true, false},
      {"install.tmp", Made::file, true, false},
      {"uploads.tmp", Made::file, true, false},
      {"protection.key.tmp" + gone, Made::file, false, true},
      {"session.bin.tmp" + gone, Made::file, false, true},
      // Another run of the program making its key right now (this process stands for it).
      {"protection.key.tmp" + alive, Made::file, false, false},
      // The user's.
      {"notes.tmp", Made::file, false, false},
      {"protection.key.tmp", Made::file, false, false},
      {"protection.key.tmp12ab", Made::file, false, false},
      {"protection.key.tmp0" + gone, Made::file, false, false},
      {"protection.key.old.tmp" + gone, Made::file, false, false},
      {"settings.json", Made::file, false, false},
      {"session.bin", Made::file, false, false},
      {"protection.key", Made::file, false, false},
      {"session.tmp.d", Made::folder, false, false},
      {"protection.key.tmp" + gone + "x", Made::file, false, false},
  };
  const struct {
    std::string name;
    Made made;
  } not_files[] = {{"install.tmp", Made::folder},
                   {"uploads.tmp", Made::link},
                   {"protection.key.tmp" + gone, Made::folder}};

  for (int step = 0; step < 2; ++step) {
    SCOPED_TRACE(step == 0 ? "the names written" : "the ended processes'");
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const auto& c : cases) {
      if (c.made == Made::folder)
        fs::create_directory(folder / c.name);
      else
        std::ofstream(folder / c.name) << "bytes of " << c.name;
    }
    if (step == 0)
      zz::store::remove_leftover_temp_files(folder, zz::store::kOwnFiles);
    else
      zz::store::remove_temp_files_of_gone_processes(folder, zz::store::kOwnFiles);
    for (const auto& c : cases) {
      const bool removed = step == 0 ? c.named_leftover : c.process_leftover;
      EXPECT_EQ(fs::exists(fs::symlink_status(folder / c.name)), !removed) << c.name;
    }
  }
  // A folder or a link under a leftover's name is not a file the program wrote.
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path elsewhere = zz::test::fresh_folder("leftovers-elsewhere") / "kept";
  std::ofstream(elsewhere) << "the user's";
  for (const auto& n : not_files) {
    if (n.made == Made::folder)
      fs::create_directory(folder / n.name);
    else
      fs::create_symlink(elsewhere, folder / n.name);
  }
  zz::store::remove_leftover_temp_files(folder, zz::store::kOwnFiles);
  zz::store::remove_temp_files_of_gone_processes(folder, zz::store::kOwnFiles);
  for (const auto& n : not_files) EXPECT_TRUE(fs::exists(fs::symlink_status(folder / n.name))) << n.name;
  EXPECT_TRUE(fs::exists(elsewhere));
}

}  // namespace leftovers
}  // namespace
