// Received files: the cached download, and what a click or the menu's save does with each
// kind of file, name clashes in the downloads folder included.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "api/temp_files.h"
#include "media/attachment_files.h"
#include "media/attachment_names.h"
#include "support/file_size_limit.h"
#include "support/unprivileged_user.h"

namespace zz::media {
namespace {

namespace fs = std::filesystem;

std::string read_attachment(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Bench {
  test::TempDir root;
  fs::path cache = root / "cache";
  fs::path downloads = root / "Duvuvura";
  std::string body = "file body";
  int downloads_made = 0;
  std::optional<api::ApiError> error;
  std::vector<std::string> opened, shown;
  platform::OpenResult open_result = platform::OpenResult::opened;

  Bench() {
    fs::create_directories(cache);
    fs::create_directories(downloads);
  }
  DownloadToFile download() {
    return [this](std::string_view, const fs::path& target, std::uint64_t) -> api::ApiResult<std::uint64_t> {
      ++downloads_made;
      if (error) return *error;
      fs::path part = target;
      part.replace_extension("part");
      std::ofstream(part, std::ios::binary) << body;
      fs::rename(part, target);
      return std::uint64_t(body.size());
    };
  }
  FileDesktop desktop() {
    return {[this](const fs::path& p) { opened.push_back(p.filename().string()); return open_result; },
            [this](const fs::path& p) { shown.push_back(p.filename().string()); }};
  }
  SaveOutcome click(const std::string& name, const std::string& ext, bool save) {
    return save_attachment_worker({"https://h/uploads/" + name, ext, name, save}, cache, downloads, download(), desktop());
  }
};

TEST(AttachmentFiles, OpenOrShowTable) {
  struct Case {
    const char* name;
    const char* ext;
    bool save;
    std::vector<std::string> opened, shown;
    std::optional<std::string> toast_prefix;  // "" = no toast
  };
  const Case cases[] = {
      {"clip.mp4", "mp4", false, {"3a.mp4"}, {}, std::nullopt},
      {"report.pdf", "pdf", true, {"report.pdf"}, {}, "Сохранено: "},
      {"x.sh", "sh", true, {}, {"x.sh"}, "Сохранено: "},
      {"notes.desktop", "deskt", true, {}, {"notes.desktop"}, "Сохранено: "},
      // A "video" message named to run: copied out of the cache and shown, never started.
      {"photo.jpg.exe", "exe", false, {}, {"photo.jpg.exe"}, "Сохранено: "},
  };
  for (const auto& c : cases) {
    Bench b;
    const auto out = b.click(c.name, c.ext, c.save);
    ASSERT_FALSE(out.error) << c.name;
    if (!c.opened.empty() && !c.save) {
      ASSERT_EQ(b.opened.size(), 1u) << c.name;
      EXPECT_EQ(fs::path(b.opened[0]).extension(), fs::path(c.name).extension()) << c.name;
    } else {
      EXPECT_EQ(b.opened, c.opened) << c.name;
    }
    EXPECT_EQ(b.shown, c.shown) << c.name;
    const auto toast = save_result_toast(out);
    if (!c.toast_prefix) {
      EXPECT_FALSE(toast) << c.name;
    } else {
      ASSERT_TRUE(toast) << c.name;
      EXPECT_EQ(*toast, *c.toast_prefix + out.path.string()) << c.name;
      EXPECT_EQ(out.path.parent_path(), b.downloads) << c.name;
      const auto perms = fs::status(out.path).permissions();
      EXPECT_EQ(perms & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec), fs::perms::none);
    }
  }
}

// What is handed to a program is judged by the name of the file handed over, whatever the
// message's name, kind or address says: a name and an extension that disagree, or a name that
// is only an extension, never start something that is not shown rather than run.
TEST(AttachmentFiles, NamesAndKindsThatDisagree) {
  struct Case {
    const char* what;
    const char* name;  // the safe name the click carries
    const char* ext;   // the extension read from the message's name or address
    bool save;
    std::vector<std::string> opened, shown;  // names in the downloads folder
  };
  const Case cases[] = {
      {"a video by name whose address says script: saved under its name and opened as a video", "clip.mp4", "sh",
       false, {"clip.mp4"}, {}},
      {"a script whose address says video: saved and shown", "run.sh", "mp4", false, {}, {"run.sh"}},
      {"a script labelled as text: saved and shown", "notes.txt.sh", "txt", true, {}, {"notes.txt.sh"}},
      {"a name that is only an extension: saved and shown", "pdf", "pdf", true, {}, {"pdf"}},
      {"the same, as a video", "mp4", "mp4", false, {}, {"mp4"}},
      {"a picture named to run", "photo.png.desktop", "png", true, {}, {"photo.png.desktop"}},
      {"plain text stays openable", "readme.txt", "sh", true, {"readme.txt"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    const auto out = b.click(c.name, c.ext, c.save);
    ASSERT_FALSE(out.error);
    EXPECT_EQ(b.opened, c.opened);
    EXPECT_EQ(b.shown, c.shown);
    EXPECT_EQ(out.path, b.downloads / c.name);
    const auto toast = save_result_toast(out);
    ASSERT_TRUE(toast);
    EXPECT_EQ(*toast, "Сохранено: " + out.path.string());
  }
}

TEST(AttachmentFiles, ClashesNoProgramAndFailures) {
  Bench b;
  std::ofstream(b.downloads / "report.pdf") << "someone else's report";
  auto first = b.click("report.pdf", "pdf", true);
  EXPECT_EQ(first.path, b.downloads / "report (1).pdf");
  EXPECT_EQ(read_attachment(b.downloads / "report.pdf"), "someone else's report");
  auto third = b.click("report.pdf", "pdf", true);
  EXPECT_EQ(third.path, b.downloads / "report (1).pdf");
  EXPECT_EQ(b.downloads_made, 1);

  b.open_result = platform::OpenResult::no_program;
  const auto none = b.click("clip.mp4", "mp4", false);
  EXPECT_EQ(save_result_toast(none), "Файл сохранён, но Windows не нашла программу: " + none.path.string());

  b.error = api::ApiError::transport("файл слишком большой");
  const auto failed = b.click("big.pdf", "pdf", true);
  EXPECT_EQ(save_result_toast(failed), "Не удалось скачать: Нет связи с сервером (файл слишком большой)");
  // The two report clicks and the video opened; the failed download opened nothing.
  EXPECT_EQ(b.opened.size(), 3u);
  // Nothing partial stays in the cache.
  for (const auto& e : fs::directory_iterator(b.cache)) EXPECT_NE(e.path().extension(), ".part") << e.path();
}

// The menu's save never writes over a file already in the folder: a taken name gets the next
// free one, the notice names the file actually written, and every earlier file keeps its bytes.
TEST(AttachmentFiles, MenuSaveNeverOverwritesAndShowsTheFolder) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> present;  // name, bytes
    const char* name;
    const char* written;
  };
  const Case cases[] = {
      {"a free name", {}, "song.mp3", "song.mp3"},
      {"another file of that name", {{"song.mp3", "old"}}, "song.mp3", "song (1).mp3"},
      {"the numbered names taken too", {{"song.mp3", "old"}, {"song (1).mp3", "older"}}, "song.mp3", "song (2).mp3"},
      {"the same bytes already there: still a copy of its own",
       {{"song.mp3", "file body"}},
       "song.mp3",
       "song (1).mp3"},
      {"no extension", {{"notes", "mine"}}, "notes", "notes (1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    for (const auto& [name, bytes] : c.present) std::ofstream(b.downloads / name) << bytes;
    const auto out = save_to_downloads_worker({"https://h/uploads/s.mp3", "mp3", c.name, true}, b.cache, b.downloads,
                                              b.download(), b.desktop());
    ASSERT_FALSE(out.error);
    EXPECT_EQ(out.path, b.downloads / c.written);
    EXPECT_EQ(read_attachment(out.path), "file body");
    for (const auto& [name, bytes] : c.present) EXPECT_EQ(read_attachment(b.downloads / name), bytes) << name;
    EXPECT_EQ(b.shown, std::vector<std::string>{c.written});
    EXPECT_TRUE(b.opened.empty());
    const auto perms = fs::status(out.path).permissions();
    EXPECT_EQ(perms & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec), fs::perms::none);
    EXPECT_NE(perms & fs::perms::others_read, fs::perms::none);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(b.downloads)) ++files;
    EXPECT_EQ(files, c.present.size() + 1) << "a temporary file stayed behind";
  }
}

// The downloads folder refusing the copy (a full disk, a size the disk cannot hold) is told as
// this computer's failure, and nothing short is left under the file's name or beside it.
TEST(AttachmentFiles, ACopyTheDiskRefusesIsToldAsLocalAndLeavesNothing) {
  struct Case {
    const char* what;
    bool menu;
    const char* name;
  };
  const Case cases[] = {
      {"a click on a file", false, "big.zip"},
      {"the menu's save", true, "big.zip"},
      {"a click on a file whose name is taken", false, "taken.zip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    b.body = test::noise(1 << 20);
    std::ofstream(b.downloads / "taken.zip") << "mine";
    ASSERT_TRUE(cached_file_download(b.cache, b.download(), "https://h/uploads/" + std::string(c.name), "zip",
                                     kAttachmentLimit));
    SaveOutcome out;
    {
      test::FileSizeLimit limit(64 * 1024);
      const AttachmentJob job{"https://h/uploads/" + std::string(c.name), "zip", c.name, true};
      out = c.menu ? save_to_downloads_worker(job, b.cache, b.downloads, b.download(), b.desktop())
                   : save_attachment_worker(job, b.cache, b.downloads, b.download(), b.desktop());
    }
    ASSERT_TRUE(out.error);
    EXPECT_EQ(save_result_toast(out), "Не удалось сохранить файл: файл слишком велик для этого диска");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(b.downloads)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"taken.zip"});
    EXPECT_EQ(read_attachment(b.downloads / "taken.zip"), "mine");
    EXPECT_TRUE(b.shown.empty());
    EXPECT_TRUE(b.opened.empty());
  }
}

// A downloads folder closed to the program: whether the program's own folder there is still to
// be made or is there already, opening a file that is copied there and the menu's save both
// tell that the folder may not be written, and nothing is opened or shown. Run as an ordinary
// user: root writes anywhere.
TEST(AttachmentFiles, AReadOnlyDownloadsFolderIsToldAsNoAccess) {
  struct Case {
    const char* what;
    bool folder_there;  // the program's folder, read-only as well
    bool menu;
    const char* name;
    bool save;
  };
  const Case cases[] = {
      {"a click on a file, its folder still to be made", false, false, "doc.pdf", true},
      {"a click on an archive, its folder still to be made", false, false, "a.zip", false},
      {"the menu's save, its folder still to be made", false, true, "doc.pdf", true},
      {"a click on a file, its folder there", true, false, "doc.pdf", true},
      {"the menu's save, its folder there", true, true, "doc.pdf", true},
  };
  const char* set_before = std::getenv("XDG_DOWNLOAD_DIR");
  const std::optional<std::string> before = set_before ? std::optional<std::string>(set_before) : std::nullopt;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    fs::permissions(b.root.path(), fs::perms(0755));
    const fs::path downloads = b.root / "Downloads";
    fs::create_directories(downloads);
    ::setenv("XDG_DOWNLOAD_DIR", downloads.c_str(), 1);
    const fs::path folder = media_downloads_path();
    ASSERT_EQ(folder.parent_path(), downloads);
    if (c.folder_there) {
      fs::create_directories(folder);
      fs::permissions(folder, fs::perms(0555));
    }
    fs::permissions(downloads, fs::perms(0555));
    const std::string url = "https://h/uploads/" + std::string(c.name);
    const std::string ext = fs::path(c.name).extension().string().substr(1);
    ASSERT_TRUE(cached_file_download(b.cache, b.download(), url, ext, kAttachmentLimit));
    const std::string told = test::as_unprivileged_user([&] {
      const AttachmentJob job{url, ext, c.name, c.save};
      const SaveOutcome out = c.menu ? save_to_downloads_worker(job, b.cache, folder, b.download(), b.desktop())
                                     : save_attachment_worker(job, b.cache, folder, b.download(), b.desktop());
      return save_result_toast(out).value_or("nothing told") + (b.opened.empty() && b.shown.empty() ? "" : ", shown");
    });
    fs::permissions(downloads, fs::perms(0755));
    if (c.folder_there) fs::permissions(folder, fs::perms(0755));
    EXPECT_EQ(told, "Не удалось сохранить файл: нет доступа к папке");
    EXPECT_EQ(fs::exists(folder), c.folder_there);
  }
  if (before)
    ::setenv("XDG_DOWNLOAD_DIR", before->c_str(), 1);
  else
    ::unsetenv("XDG_DOWNLOAD_DIR");
}

// A downloads folder, or the program's folder in it, that is a file, and a name as long as a
// file name may be that is taken (the next free one, "name (1).pdf", is longer than the disk
// takes): the reason is told in the user's words, the file in the way stays, nothing is opened
// or shown.
TEST(AttachmentFiles, AFolderThatIsAFileOrANameTooLongIsToldInRussian) {
  struct Case {
    const char* what;
    std::string file_in_the_way;  // under the bench's root
    bool menu;
    std::string name;
    const char* reason;
  };
  const std::string longest = std::string(251, 'a') + ".pdf";
  const Case cases[] = {
      {"a click on an archive, the downloads folder a file", "Downloads", false, "a.zip",
       "на месте папки — файл с тем же именем"},
      {"the menu's save, the program's folder a file", "Downloads/Duvuvura", true, "doc.pdf",
       "на месте папки — файл с тем же именем"},
      {"the menu's save, the longest name taken", "Downloads/Duvuvura/" + longest, true, longest,
       "слишком длинное имя файла"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    const fs::path in_the_way = b.root / c.file_in_the_way;
    fs::create_directories(in_the_way.parent_path());
    std::ofstream(in_the_way) << "mine";
    const fs::path folder = b.root / "Downloads" / "Duvuvura";
    const std::string ext = fs::path(c.name).extension().string().substr(1);
    const AttachmentJob job{"https://h/uploads/doc." + ext, ext, c.name, false};
    const SaveOutcome out = c.menu ? save_to_downloads_worker(job, b.cache, folder, b.download(), b.desktop())
                                   : save_attachment_worker(job, b.cache, folder, b.download(), b.desktop());
    EXPECT_EQ(save_result_toast(out), "Не удалось сохранить файл: " + std::string(c.reason));
    EXPECT_EQ(read_attachment(in_the_way), "mine");
    EXPECT_TRUE(b.opened.empty());
    EXPECT_TRUE(b.shown.empty());
  }
}

// A copy a kill cut short leaves only its hidden temporary file; the next start removes those
// written before it and leaves the user's files and a copy of this run alone.
TEST(AttachmentFiles, TheNextStartRemovesCopiesAKillCutShort) {
  Bench b;
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const std::vector<std::string> stale = {".duvuvura-save.0123456789ab.part"};
  const std::vector<std::string> kept = {"report.pdf", "x.0123456789ab.part", ".duvuvura-save"};
  for (const auto& n : stale) std::ofstream(b.downloads / n) << "half";
  for (const auto& n : kept) std::ofstream(b.downloads / n) << "mine";
  for (const auto& n : stale) fs::last_write_time(b.downloads / n, old_time);
  for (const auto& n : kept) fs::last_write_time(b.downloads / n, old_time);
  const auto started = fs::file_time_type::clock::now() - std::chrono::minutes(1);
  std::ofstream(b.downloads / ".duvuvura-save.ba9876543210.part") << "this run";

  remove_unfinished_copies(b.downloads, started);
  for (const auto& n : stale) EXPECT_FALSE(fs::exists(b.downloads / n)) << n;
  for (const auto& n : kept) EXPECT_TRUE(fs::exists(b.downloads / n)) << n;
  EXPECT_TRUE(fs::exists(b.downloads / ".duvuvura-save.ba9876543210.part"));
}

}  // namespace
}  // namespace zz::media
