// The program's own files when one is there but cannot be read: a folder in its place, a file
// closed to the user (mode 000), a read that fails with an I/O error. Reading gives what a
// missing file gives and never throws; the file is left as it was; a save over a folder fails
// and leaves the folder and what it holds alone.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/file_io.h"
#include "store/install_key.h"
#include "store/session.h"
#include "store/settings.h"
#include "store/unsent_uploads.h"
#include "support/file_modes_obeyed.h"
#include "support/isolated_home.h"

namespace {

namespace fs = std::filesystem;

const fs::path kUnreadableHome = zz::test::isolated_home();

enum class Kind { folder, closed, read_error, pipe };

const char* kind_name(Kind k) {
  switch (k) {
    case Kind::folder:
      return "a folder in its place";
    case Kind::closed:
      return "mode 000";
    case Kind::read_error:
      return "an I/O error on reading";
    case Kind::pipe:
      return "a named pipe in its place";
  }
  return "";
}

const Kind kKinds[] = {Kind::folder, Kind::closed, Kind::read_error, Kind::pipe};

const std::string kClosedBytes = "bytes the user may not read";

// Puts a file of `kind` at `path`; the read fails on it (checked here, with the file modes
// obeyed as the store's readers will find them).
void make_unreadable(const fs::path& path, Kind kind) {
  switch (kind) {
    case Kind::folder:
      // A folder the user keeps there, with a file of theirs in it.
      fs::create_directory(path);
      std::ofstream(path / "kept.txt") << "the user's own";
      break;
    case Kind::closed:
      std::ofstream(path, std::ios::binary) << kClosedBytes;
      ::chmod(path.c_str(), 0);
      break;
    case Kind::read_error:
      // The process's own memory at address 0 is never mapped: opening works, reading fails
      // with EIO, for root as for anyone.
      fs::create_symlink("/proc/self/mem", path);
      break;
    case Kind::pipe:
      // Opened as a file, it would hold the reader until a writer came: no writer ever does.
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      return;
  }
  zz::test::FileModesObeyed obeyed;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  char byte = 0;
  const bool readable = fd >= 0 && ::read(fd, &byte, 1) >= 0;
  if (fd >= 0) ::close(fd);
  ASSERT_FALSE(readable) << path << " (" << kind_name(kind) << ") can be read: the case shows nothing";
}

// The file is still what make_unreadable left.
bool left_as_it_was(const fs::path& path, Kind kind) {
  std::error_code ec;
  switch (kind) {
    case Kind::folder:
      return fs::is_directory(path, ec) && fs::exists(path / "kept.txt", ec);
    case Kind::closed:
      return !fs::is_symlink(path, ec) && zz::store::read_whole_file(path) == kClosedBytes;
    case Kind::read_error:
      return fs::is_symlink(path, ec) && fs::read_symlink(path, ec) == "/proc/self/mem";
    case Kind::pipe:
      return fs::is_fifo(path, ec);
  }
  return false;
}

const zz::store::Session kSession{"access-1", std::string("refresh-1"), "u1", "Анна"};
const std::vector<zz::store::UnsentUpload> kUploads{{"/home/a/report.pdf", "report.pdf", "c1"}};

zz::store::Settings changed_settings() {
  zz::store::Settings s;
  s.theme = "dark";
  s.font_size = 18;
  return s;
}

struct OwnFile {
  const char* name;
  // Reads the file from `folder` as start-up does; true when it gave what a missing file gives.
  std::function<bool(const fs::path&)> read_as_missing;
  // Saves a record over the file; nothing for a file saved only by its reader.
  std::function<bool(const fs::path&)> save;
  // The saved record reads back.
  std::function<bool(const fs::path&)> saved_reads_back;
};

const OwnFile kOwnFiles[] = {
    {"settings.json",
     [](const fs::path& folder) {
       return zz::store::load_settings_from(folder / "settings.json") == zz::store::Settings{};
     },
     [](const fs::path& folder) { return zz::store::save_settings_to(folder / "settings.json", changed_settings()); },
     [](const fs::path& folder) {
       return zz::store::load_settings_from(folder / "settings.json") == changed_settings();
     }},
    {"session.bin", [](const fs::path& folder) { return !zz::store::load_session_from(folder).has_value(); },
     [](const fs::path& folder) { return zz::store::save_session_in(folder, kSession); },
     [](const fs::path& folder) { return zz::store::load_session_from(folder) == kSession; }},
    {"install.bin",
     [](const fs::path& folder) {
       return zz::store::is_install_key_text(zz::store::load_or_create_install_key_in(folder));
     },
     nullptr, nullptr},
    {"uploads.json", [](const fs::path& folder) { return zz::store::load_unsent_uploads(folder).empty(); },
     [](const fs::path& folder) { return zz::store::save_unsent_uploads(folder, kUploads); },
     [](const fs::path& folder) { return zz::store::load_unsent_uploads(folder) == kUploads; }},
};

// Each file over each kind: its reader gives what a missing file gives, without throwing, and
// leaves the file as it was (an install key it cannot read is not replaced: this run gets a
// key of its own). A save then replaces a file it may replace and fails over a folder, which
// keeps what it holds, and beside a link's target where no file can be made, keeping the link.
TEST(UnreadableOwnFiles, ReadAsMissingLeftInPlaceAndNeverSavedIntoAFolder) {
  for (const OwnFile& file : kOwnFiles) {
    for (Kind kind : kKinds) {
      SCOPED_TRACE(std::string(file.name) + ", " + kind_name(kind));
      const fs::path folder = zz::test::fresh_folder(std::string("unreadable-") + file.name);
      const fs::path path = folder / file.name;
      ASSERT_NO_FATAL_FAILURE(make_unreadable(path, kind));
      bool as_missing = false;
      {
        zz::test::FileModesObeyed obeyed;
        EXPECT_NO_THROW(as_missing = file.read_as_missing(folder));
      }
      EXPECT_TRUE(as_missing);
      EXPECT_TRUE(left_as_it_was(path, kind)) << "reading changed the file";
      if (!file.save) continue;
      bool saved = false;
      {
        zz::test::FileModesObeyed obeyed;
        EXPECT_NO_THROW(saved = file.save(folder));
      }
      if (kind == Kind::folder) {
        EXPECT_FALSE(saved) << "a save into a folder reported success";
        EXPECT_TRUE(left_as_it_was(path, kind)) << "the save destroyed the folder";
      } else if (kind == Kind::read_error) {
        // A link to a regular file is saved where it leads, and no file can be made there
        // (/proc/self): the save fails, and the link is not traded for a file of its own.
        EXPECT_FALSE(saved) << "a save beside /proc/self/mem reported success";
        EXPECT_TRUE(left_as_it_was(path, kind)) << "the save replaced the link";
      } else {
        EXPECT_TRUE(saved);
        EXPECT_TRUE(file.saved_reads_back(folder));
      }
      std::error_code ec;
      EXPECT_FALSE(fs::exists(zz::store::temp_path_for(path), ec)) << "a temporary file stayed behind";
    }
  }
}

// The reader under them all tells a file that is missing from one that is there but cannot be
// read, with the reason, and never waits on a pipe.
TEST(UnreadableOwnFiles, AReadTellsMissingFromUnreadable) {
  using Outcome = zz::store::FileRead::Outcome;
  const fs::path folder = zz::test::fresh_folder("read-outcomes");
  std::ofstream(folder / "plain") << "bytes";
  { std::ofstream empty(folder / "empty"); }
  std::ofstream(folder / "a-file") << "not a folder";
  const struct {
    const char* what;
    const char* name;
    std::optional<Kind> kind;  // made unreadable so; nothing: as it is
    Outcome outcome;
    int error;
    std::string bytes;
  } cases[] = {
      {"a file", "plain", std::nullopt, Outcome::read, 0, "bytes"},
      {"an empty file", "empty", std::nullopt, Outcome::read, 0, ""},
      {"no file", "none", std::nullopt, Outcome::missing, 0, ""},
      {"a path through a file", "a-file/settings.json", std::nullopt, Outcome::unreadable, ENOTDIR, ""},
      {"a folder", "f", Kind::folder, Outcome::unreadable, EISDIR, ""},
      {"mode 000", "c", Kind::closed, Outcome::unreadable, EACCES, ""},
      {"an I/O error", "e", Kind::read_error, Outcome::unreadable, EIO, ""},
      {"a named pipe", "p", Kind::pipe, Outcome::unreadable, ENODEV, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = folder / c.name;
    if (c.kind) {
      ASSERT_NO_FATAL_FAILURE(make_unreadable(path, *c.kind));
    }
    zz::test::FileModesObeyed obeyed;
    const zz::store::FileRead read = zz::store::read_file(path);
    EXPECT_EQ(read.outcome, c.outcome);
    EXPECT_EQ(read.error, c.error);
    EXPECT_EQ(read.bytes, c.bytes);
    EXPECT_EQ(zz::store::read_whole_file(path).has_value(), c.outcome == Outcome::read);
  }
}

// What start-up is told of "session.bin" and "uploads.json": a file there but unreadable is
// said so (the user is to be told); a missing or damaged one, or a good one, is not.
TEST(UnreadableOwnFiles, SessionAndUploadsSayWhenTheirFileIsThereButUnreadable) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> make;  // of the file's path; nullptr: no file
    bool unreadable;
  } cases[] = {
      {"no file", nullptr, false},
      {"damaged bytes", [](const fs::path& p) { std::ofstream(p, std::ios::binary) << "\x01garbage"; }, false},
      {"a folder", [](const fs::path& p) { make_unreadable(p, Kind::folder); }, true},
      {"mode 000", [](const fs::path& p) { make_unreadable(p, Kind::closed); }, true},
      {"an I/O error", [](const fs::path& p) { make_unreadable(p, Kind::read_error); }, true},
      {"a named pipe", [](const fs::path& p) { make_unreadable(p, Kind::pipe); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = zz::test::fresh_folder("told-unreadable");
    if (c.make) {
      c.make(folder / "session.bin");
      c.make(folder / "uploads.json");
    }
    zz::test::FileModesObeyed obeyed;
    const zz::store::StoredSession stored = zz::store::read_stored_session_from(folder);
    EXPECT_FALSE(stored.session.has_value());
    EXPECT_EQ(stored.unreadable, c.unreadable) << "session.bin";
    const zz::store::UnsentUploadsRead uploads = zz::store::read_unsent_uploads(folder);
    EXPECT_TRUE(uploads.uploads.empty());
    EXPECT_EQ(uploads.unreadable, c.unreadable) << "uploads.json";
  }
  // A good file is read and not said unreadable.
  const fs::path folder = zz::test::fresh_folder("told-readable");
  ASSERT_TRUE(zz::store::save_session_in(folder, kSession));
  ASSERT_TRUE(zz::store::save_unsent_uploads(folder, kUploads));
  const zz::store::StoredSession stored = zz::store::read_stored_session_from(folder);
  EXPECT_EQ(stored.session, kSession);
  EXPECT_FALSE(stored.unreadable);
  const zz::store::UnsentUploadsRead uploads = zz::store::read_unsent_uploads(folder);
  EXPECT_EQ(uploads.uploads, kUploads);
  EXPECT_FALSE(uploads.unreadable);
}

// Removing the session file (sign-out) or the list of unsent uploads (nothing left to send)
// takes a file, never a folder of that name, even an empty one.
TEST(UnreadableOwnFiles, RemovingAFileLeavesAFolderOfItsName) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> remove;
  } removals[] = {
      {"session.bin", [](const fs::path& folder) { zz::store::delete_session_file_in(folder); }},
      {"session.bin",
       [](const fs::path& folder) {
         zz::store::SessionFile file([folder]() -> std::optional<fs::path> { return folder; });
         file.remove();
       }},
      {"uploads.json", [](const fs::path& folder) { zz::store::save_unsent_uploads(folder, {}); }},
  };
  for (const auto& r : removals) {
    SCOPED_TRACE(r.name);
    const fs::path folder = zz::test::fresh_folder("removal");
    fs::create_directory(folder / r.name);
    r.remove(folder);
    EXPECT_TRUE(fs::is_directory(folder / r.name)) << "the folder was removed";
  }
}

// Finding the settings file's place narrows a file that others may read to its owner; a folder
// of the user's under that name keeps its mode (0600 would shut even its owner out of it).
TEST(UnreadableOwnFiles, TheSettingsPlaceLeavesAFolderOfItsNameOpen) {
  const fs::path folder = zz::store::settings_file_path();
  fs::remove_all(folder);
  fs::create_directory(folder);
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(zz::store::settings_file_path(), folder);
  EXPECT_EQ(zz::store::load_settings(), zz::store::Settings{});
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  fs::remove_all(folder);
}

}  // namespace
