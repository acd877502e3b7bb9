// An update may restart the program unasked only when nothing the user started would be cut
// off: a file still uploading holds it until its answer has come.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "messages_harness.h"
#include "shell/features.h"
#include "shell/messages_wiring.h"
#include "shell/shell_fakes.h"
#include "shell/update_wiring.h"

namespace {

using zz::shell::AppState;

TEST(ShellUploads, RunningUploadsHoldAnUpdate) {
  zz::test::ShellFixture f;
  auto api = std::make_shared<zz::messages::test::FakeApi>();
  api->reply("POST /messages", zz::messages::Json::object());
  std::vector<std::function<void()>> held;  // the uploads' workers, run when the test says
  f.on_state([&](AppState& s) {
    zz::messages::MessagesThreads threads = zz::shell::messages_threads();
    threads.run_worker = [&held](std::function<void()> work) { held.push_back(std::move(work)); };
    zz::shell::install_messages(s, api, threads);
  });
  char dir_name[] = "/tmp/zz_shell_uploads_XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(dir_name);
  const std::string first = (dir / "a.txt").string();
  const std::string second = (dir / "b.txt").string();
  std::ofstream(first) << "data";
  std::ofstream(second) << "data";

  auto transfers = [&f] {
    bool running = false;
    f.on_state([&](AppState& s) { running = zz::shell::AppUpdateHost(s).transfers_in_progress(); });
    return running;
  };
  EXPECT_FALSE(transfers());
  f.on_state([&](AppState& s) {
    s.messages->send_file_to_chat(first, "c1");
    s.messages->send_file_to_chat(second, "c1");
  });
  ASSERT_EQ(held.size(), 2u);
  EXPECT_TRUE(transfers());
  // One upload answered: the other still holds the update.
  held[0]();
  f.loop->run_posted();
  EXPECT_TRUE(transfers());
  held[1]();
  f.loop->run_posted();
  EXPECT_FALSE(transfers());
  EXPECT_EQ(api->uploads().size(), 2u);
  std::filesystem::remove_all(dir);
}

}  // namespace
