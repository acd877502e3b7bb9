#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QString>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/child_process.h"
#include "platform/single_instance_qt.h"

namespace {

namespace fs = std::filesystem;
using zz::test::ChildProcess;

struct InstanceDir {
  fs::path path;
  InstanceDir() {
    char pattern[] = "/tmp/zz-single-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~InstanceDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string folder() const { return (path / "DuvuvuraZazi").string(); }
  // Where the guard goes when folder() cannot be used (the user's cache folder in the program).
  std::string fallback() const { return (path / "cache" / "DuvuvuraZazi").string(); }
};

// The probe at `folder`, with the fallback beside it, so that no test reaches the user's own.
std::vector<std::string> probe(const std::string& folder, std::vector<std::string> extra = {}) {
  const fs::path beside = fs::path(folder).parent_path() / "cache" / "DuvuvuraZazi";
  std::vector<std::string> argv = {ZZ_SINGLE_INSTANCE_PROBE, folder, "--fallback=" + beside.string()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return argv;
}

// An update's start waits (every one of its tries) while an instance runs at `dir`, and not at
// all once it is gone.
void expect_an_update_waits_for_a_running_instance(const InstanceDir& dir) {
  ChildProcess running(probe(dir.folder(), {"--modes-obeyed"}));
  ASSERT_EQ(running.read_line(), "first listening=1");
  const QString folder = QString::fromStdString(dir.folder());
  const QString fallback = QString::fromStdString(dir.fallback());
  EXPECT_EQ(zz::platform::wait_for_previous_instance(folder, fallback, 3, std::chrono::milliseconds(10)), 3);
  running.kill(SIGKILL);
  running.wait_exit();
  EXPECT_EQ(zz::platform::wait_for_previous_instance(folder, fallback, 3, std::chrono::milliseconds(10)), 0);
}

TEST(SingleInstance, SecondStartHandsOverAndTheFirstShowsItsWindow) {
  InstanceDir dir;
  ChildProcess first(probe(dir.folder(), {"--restores=2"}));
  ASSERT_EQ(first.read_line(), "first listening=1");
  for (int i = 0; i < 2; ++i) {
    ChildProcess second(probe(dir.folder()));
    EXPECT_EQ(second.read_line(), "handed-over");
    EXPECT_EQ(second.wait_exit(), 0);
    EXPECT_EQ(first.read_line(), "restored visible=1");
  }
  EXPECT_EQ(first.wait_exit(), 0);
  // Only the owner may enter the folder that holds the lock and the socket.
  struct stat st {};
  ASSERT_EQ(::stat(dir.folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(SingleInstance, CrashedInstanceDoesNotBlockTheNextStart) {
  InstanceDir dir;
  {
    ChildProcess crashed(probe(dir.folder()));
    ASSERT_EQ(crashed.read_line(), "first listening=1");
    crashed.kill(SIGKILL);  // leaves its socket file behind
  }
  ASSERT_TRUE(fs::exists(fs::path(dir.folder()) / "DuvuvuraZazi.SingleInstance"));
  ChildProcess next(probe(dir.folder()));
  EXPECT_EQ(next.read_line(), "first listening=1");
  ChildProcess later(probe(dir.folder()));
  EXPECT_EQ(later.read_line(), "handed-over");
  EXPECT_EQ(later.wait_exit(), 0);
  EXPECT_EQ(next.read_line(), "restored visible=1");
}

TEST(SingleInstance, UpdatedStartWaitsForThePreviousInstance) {
  InstanceDir dir;
  const QString folder = QString::fromStdString(dir.folder());
  const QString fallback = QString::fromStdString(dir.fallback());
  // No folder yet, then a running instance (all tries used), then after it ended.
  EXPECT_EQ(zz::platform::wait_for_previous_instance(folder, fallback, 5, std::chrono::milliseconds(20)), 0)
      << "no previous instance ever";
  {
    ChildProcess previous(probe(dir.folder()));
    ASSERT_EQ(previous.read_line(), "first listening=1");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(zz::platform::wait_for_previous_instance(folder, fallback, 5, std::chrono::milliseconds(20)), 5)
        << "hanging previous instance";
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));

    // The updated instance started while the old one runs: it waits all tries, then hands over.
    ChildProcess updated(probe(dir.folder(), {"--updated"}));
    EXPECT_EQ(updated.read_line(), "waited 20");
    EXPECT_EQ(updated.read_line(), "handed-over");
    EXPECT_EQ(updated.wait_exit(), 0);
    EXPECT_EQ(previous.read_line(), "restored visible=1");
    EXPECT_EQ(previous.wait_exit(), 0);
  }
  EXPECT_EQ(zz::platform::wait_for_previous_instance(folder, fallback, 5, std::chrono::milliseconds(20)), 0)
      << "previous instance gone";
  ChildProcess updated(probe(dir.folder(), {"--updated"}));
  EXPECT_EQ(updated.read_line(), "waited 0");
  EXPECT_EQ(updated.read_line(), "first listening=1");
}

TEST(SingleInstance, FolderThatIsNotPrivateIsNotTrusted) {
  InstanceDir dir;
  const QString fallback = QString::fromStdString(dir.fallback());
  // A folder open to others is closed up before use.
  fs::create_directories(dir.folder());
  ::chmod(dir.folder().c_str(), 0777);
  {
    zz::platform::SingleInstance guard(QString::fromStdString(dir.folder()), fallback);
    EXPECT_EQ(guard.claim(), zz::platform::SingleInstance::Role::first);
    struct stat st {};
    ::stat(dir.folder().c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(fs::exists(dir.fallback()));
  }
  // A link in place of the folder (someone else's folder, perhaps) is not used at all: the
  // guard goes to the fallback folder; with a link in its place too, start-up goes on as the
  // first instance without a guard.
  fs::path elsewhere = dir.path / "elsewhere";
  fs::create_directories(elsewhere);
  fs::path link = dir.path / "linked";
  fs::create_directory_symlink(elsewhere, link);
  {
    zz::platform::SingleInstance guard(QString::fromStdString(link.string()), fallback);
    EXPECT_EQ(guard.claim(), zz::platform::SingleInstance::Role::first);
    EXPECT_TRUE(guard.listening());
    EXPECT_EQ(guard.server_name().toStdString(), dir.fallback() + "/DuvuvuraZazi.SingleInstance");
  }
  zz::platform::SingleInstance guard(QString::fromStdString(link.string()), QString::fromStdString(link.string()));
  EXPECT_EQ(guard.claim(), zz::platform::SingleInstance::Role::first);
  EXPECT_FALSE(guard.listening());
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// Whatever stands in the folder's place (a file of the user's, a folder shut even to its
// owner), a second start still hands over to the first: the folder shut is opened to its
// owner again, and in place of a file (left as it is) the guard goes to the fallback folder,
// where a start after the file is gone still finds the first.
TEST(SingleInstance, ADamagedFolderStillKeepsOneInstance) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& folder)> damage;
    bool taken_away;  // the file in the folder's place goes while the first runs
  };
  const auto file_in_place = [](const fs::path& folder) { std::ofstream(folder.string()) << "mine"; };
  const Case cases[] = {
      {"a file in its place", file_in_place, false},
      {"a file in its place, gone while the first runs", file_in_place, true},
      {"mode 000",
       [](const fs::path& folder) {
         fs::create_directories(folder);
         ::chmod(folder.c_str(), 0);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstanceDir dir;
    c.damage(dir.folder());
    ChildProcess first(probe(dir.folder(), {"--modes-obeyed"}));
    ASSERT_EQ(first.read_line(), "first listening=1");
    if (c.taken_away) fs::remove(dir.folder());
    ChildProcess second(probe(dir.folder(), {"--modes-obeyed"}));
    EXPECT_EQ(second.read_line(), "handed-over");
    EXPECT_EQ(second.wait_exit(), 0);
    EXPECT_EQ(first.read_line(), "restored visible=1");
    EXPECT_EQ(first.wait_exit(), 0);
    struct stat st {};
    ASSERT_EQ(::lstat(dir.folder().c_str(), &st), 0);
    if (S_ISREG(st.st_mode)) {
      std::ifstream kept(dir.folder());
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine");
    } else {
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // An update's start waits for the first too.
    expect_an_update_waits_for_a_running_instance(dir);
  }
}

// Whatever stands in the lock's place (a folder, a file nobody may open, a pipe, a link), a
// second start still hands over to the first, and the first still starts: neither two
// instances side by side nor none at all.
TEST(SingleInstance, ADamagedLockStillKeepsOneInstance) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& lock)> damage;
  };
  const Case cases[] = {
      {"a folder", [](const fs::path& lock) { fs::create_directories(lock / "inside"); }},
      {"mode 000",
       [](const fs::path& lock) {
         { std::ofstream(lock.string()) << ""; }
         ::chmod(lock.c_str(), 0);
       }},
      {"a pipe", [](const fs::path& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [](const fs::path& lock) { fs::create_symlink("/dev/zero", lock); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstanceDir dir;
    fs::create_directories(dir.folder());
    ::chmod(dir.folder().c_str(), 0700);
    c.damage(fs::path(dir.folder()) / "DuvuvuraZazi.SingleInstance.lock");
    ChildProcess first(probe(dir.folder(), {"--modes-obeyed"}));
    ASSERT_EQ(first.read_line(), "first listening=1");
    ChildProcess second(probe(dir.folder(), {"--modes-obeyed"}));
    EXPECT_EQ(second.read_line(), "handed-over");
    EXPECT_EQ(second.wait_exit(), 0);
    EXPECT_EQ(first.read_line(), "restored visible=1");
    EXPECT_EQ(first.wait_exit(), 0);
    // An update's start waits for the first too, and does not hang on what it finds there.
    expect_an_update_waits_for_a_running_instance(dir);
  }
}

TEST(SingleInstance, SwitchesMatchWholeArguments) {
  const char* argv[] = {"/usr/bin/zz", "--background", "--updatedx", "--UPDATED", "x--updated"};
  EXPECT_TRUE(zz::platform::has_switch(5, argv, "--background"));
  EXPECT_FALSE(zz::platform::has_switch(5, argv, "--updated"));
  EXPECT_FALSE(zz::platform::has_switch(1, argv, "--background"));
}

}  // namespace
