// Saves into the downloads folder killed at random moments, as a crash or a kill -9 would end
// them: no file under a real name is ever short or holds another file's bytes, no earlier file
// is overwritten, and the next start removes what the kills left behind.

#include <gtest/gtest.h>
#include <poll.h>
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
  // of its own each round), killed `kill_after` after the child says it starts the save, unless
  // it ended before. The clock starts at the child's word, not at the fork, because on a busy
  // machine the fork alone may take longer than a save. How the round ended, and how long the
  // save ran when it ended by itself.
  struct Round {
    int status = 0;  // the exit status, or minus the signal that ended the child
    std::chrono::microseconds ran{-1};
  };
  Round save_in_child(int round, std::chrono::microseconds kill_after) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipe_ends[0]);
      const FileDesktop desktop{[](const fs::path&) { return platform::OpenResult::opened; }, [](const fs::path&) {}};
      const bool menu = round % 2 == 0;
      const AttachmentJob job{url, "mp3", menu ? "song.mp3" : "clip" + std::to_string(round) + ".bin", true};
      const char go = 'g';
      if (::write(pipe_ends[1], &go, 1) != 1) ::_exit(2);
      // The save runs on a thread of its own, as the program's saves do: a forked child's main
      // thread would go on with the parent's generator of temporary names, so every child would
      // pick the names the killed ones left behind.
      SaveOutcome out;
      std::thread([&] {
        out = menu ? save_to_downloads_worker(job, cache, downloads, download(), desktop)
                   : save_attachment_worker(job, cache, downloads, download(), desktop);
      }).join();
      ::_exit(out.error ? 1 : 0);  // the pipe's other end closes with the process
    }
    ::close(pipe_ends[1]);
    char go = 0;
    Round r;
    if (::read(pipe_ends[0], &go, 1) == 1) {
      const auto started = std::chrono::steady_clock::now();
      // The pipe reads its end when the child is gone; until then, wait at most `kill_after`.
      pollfd gone{pipe_ends[0], POLLIN, 0};
      const timespec wait{time_t(kill_after.count() / 1000000), long(kill_after.count() % 1000000) * 1000};
      const bool ended = ::ppoll(&gone, 1, kill_after.count() < 0 ? nullptr : &wait, nullptr) == 1;
      if (ended)
        r.ran = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
      else
        ::kill(pid, SIGKILL);
    }
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
    return r;
  }
};

TEST(SavesUnderKill, NoTornOrOverwrittenFileAfterEachKill) {
  KillBench b;
  // How long a save runs is measured in this run and kept up to date: each save that ends before
  // its kill tells how long saves take now, so a machine that grows busier or quieter meanwhile
  // still has its saves killed at points spread over the whole save.
  std::chrono::microseconds one_save{0};
  for (int round = 0; round < 2; ++round) {
    const auto r = b.save_in_child(round, std::chrono::microseconds(-1));
    ASSERT_EQ(r.status, 0);
    one_save = std::max(one_save, r.ran);
  }

  std::mt19937 random(55);  // NOLINT(cert-msc51-cpp): the same kill points in every run, on purpose
  int kills = 0, failed = 0, torn = 0, overwritten = 0;
  for (int round = 2; kills < 60 && round < 600; ++round) {
    const auto after = std::chrono::microseconds(random() % std::max<std::int64_t>(1, one_save.count()));
    const auto r = b.save_in_child(round, after);
    if (r.status == -SIGKILL) ++kills;
    if (r.status > 0) ++failed;  // what the kills left must not stop a later save
    if (r.ran.count() >= 0) one_save = r.ran;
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
  std::cout << "kills " << kills << ", failed saves " << failed << ", torn files " << torn << ", overwritten files "
            << overwritten << "\n";
  EXPECT_GE(kills, 60);
  EXPECT_EQ(failed, 0);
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
