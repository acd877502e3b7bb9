// Saves into the downloads folder killed at random moments, as a crash or a kill -9 would end
// them: no file under a real name is ever short or holds another file's bytes, no earlier file
// is overwritten, and the next start removes what the kills left behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "api/temp_files.h"
#include "media/attachment_files.h"

namespace zz::media {
namespace {

namespace fs = std::filesystem;

std::string whole_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct KillBench {
  test::TempDir root;
  fs::path cache = root / "cache";
  fs::path downloads = root / "Duvuvura";
  std::string body = test::noise(4u << 20, 7);
  const std::string url = "https://h/uploads/song.mp3";

  KillBench() {
    fs::create_directories(cache);
    fs::create_directories(downloads);
    std::ofstream(downloads / "song.mp3") << "the user's own song";
    // The cache already holds the file: each save is the copy alone.
    EXPECT_TRUE(cached_file_download(cache, download(), url, "mp3", kAttachmentLimit));
  }
  DownloadToFile download() {
    return [this](std::string_view, const fs::path& target, std::uint64_t) -> api::ApiResult<std::uint64_t> {
      std::ofstream(target, std::ios::binary) << body;
      return std::uint64_t(body.size());
    };
  }
  // One save in a child process: the menu's (over the taken "song.mp3") or a click's (a name
  // of its own each round). The child's exit status, or the signal that ended it.
  int save_in_child(int round, std::chrono::microseconds kill_after) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const FileDesktop desktop{[](const fs::path&) { return platform::OpenResult::opened; }, [](const fs::path&) {}};
      const bool menu = round % 2 == 0;
      const AttachmentJob job{url, "mp3", menu ? "song.mp3" : "clip" + std::to_string(round) + ".bin", true};
      const SaveOutcome out = menu ? save_to_downloads_worker(job, cache, downloads, download(), desktop)
                                   : save_attachment_worker(job, cache, downloads, download(), desktop);
      ::_exit(out.error ? 1 : 0);
    }
    if (kill_after.count() >= 0) {
      std::this_thread::sleep_for(kill_after);
      ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
  }
};

TEST(SavesUnderKill, NoTornOrOverwrittenFileAfterEachKill) {
  KillBench b;
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(b.save_in_child(0, std::chrono::microseconds(-1)), 0);
  ASSERT_EQ(b.save_in_child(1, std::chrono::microseconds(-1)), 0);
  const auto one_save = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0) /
                        2;

  std::mt19937 random(55);  // NOLINT(cert-msc51-cpp): the same kill points in every run, on purpose
  int kills = 0, torn = 0, overwritten = 0;
  for (int round = 2; kills < 60 && round < 600; ++round) {
    const auto after = std::chrono::microseconds(random() % std::max<std::int64_t>(1, one_save.count()));
    if (b.save_in_child(round, after) == -SIGKILL) ++kills;
    for (const auto& e : fs::directory_iterator(b.downloads)) {
      const std::string name = e.path().filename().string();
      if (name.front() == '.') continue;  // a copy's hidden temporary file
      if (name == "song.mp3") {
        if (whole_file(e.path()) != "the user's own song") ++overwritten;
        continue;
      }
      if (whole_file(e.path()) != b.body) ++torn;
      fs::remove(e.path());  // checked: keeps the folder small for the next round
    }
  }
  std::cout << "kills " << kills << ", torn files " << torn << ", overwritten files " << overwritten << "\n";
  EXPECT_GE(kills, 60);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(overwritten, 0);

  // The next start: the kills' temporary files go, the user's file stays.
  remove_unfinished_copies(b.downloads, fs::file_time_type::clock::now());
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(b.downloads)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"song.mp3"});
}

}  // namespace
}  // namespace zz::media
