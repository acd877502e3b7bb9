// An update may restart the program unasked only when nothing the user started would be cut
// off: a file still uploading holds it until its answer has come; an asked update or closing
// the window without a tray asks first.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "messages_harness.h"
#include "shell/confirmation.h"
#include "shell/features.h"
#include "shell/messages_media.h"
#include "shell/messages_wiring.h"
#include "shell/session.h"
#include "shell/shell_fakes.h"
#include "shell/update_wiring.h"
#include "shell/window_helpers.h"
#include "store/unsent_uploads.h"

namespace {

using zz::shell::AppState;

// The messages feature over `api` in the fixture's state, with the media the program lends it;
// the uploads' workers wait in `held` until the test runs them.
void install_held_messages(zz::test::ShellFixture& f, const std::shared_ptr<zz::messages::test::FakeApi>& api,
                           std::vector<std::function<void()>>& held) {
  f.on_state([&](AppState& s) {
    zz::messages::MessagesThreads threads = zz::shell::messages_threads();
    threads.run_worker = [&held](std::function<void()> work) { held.push_back(std::move(work)); };
    zz::shell::install_messages(s, api, threads);
    s.messages->set_media(zz::shell::messages_media(s));
  });
}

TEST(ShellUploads, RunningUploadsHoldAnUpdate) {
  zz::test::ShellFixture f;
  auto api = std::make_shared<zz::messages::test::FakeApi>();
  api->reply("POST /messages", zz::messages::Json::object());
  std::vector<std::function<void()>> held;  // the uploads' workers, run when the test says
  install_held_messages(f, api, held);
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

// Closing the window without a tray, or the update button, while a file uploads: nothing
// quits or restarts before the user has answered a question naming the upload.
TEST(ShellUploads, QuittingOrUpdatingDuringAnUploadAsksFirst) {
  zz::test::ShellFixture f;
  auto api = std::make_shared<zz::messages::test::FakeApi>();
  std::vector<std::function<void()>> held;
  install_held_messages(f, api, held);
  char dir_name[] = "/tmp/zz_shell_uploads_XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(dir_name);
  const std::string file = (dir / "a.txt").string();
  std::ofstream(file) << "data";

  bool leaving = true;
  f.on_state([&](AppState& s) {
    s.messages->send_file_to_chat(file, "c1");
    leaving = zz::shell::quit_unless_uploading(s);
  });
  EXPECT_FALSE(leaving);
  EXPECT_EQ(f.loop->stop_requests, 0);
  EXPECT_TRUE(f.window->confirm_dialog_open());
  EXPECT_EQ(f.window->confirm_text(), "Файл ещё отправляется… Закрыть программу? Файл не будет отправлен.");
  f.on_state([](AppState& s) { zz::shell::on_confirm_dialog_result(s, false); });
  EXPECT_EQ(f.loop->stop_requests, 0);

  f.on_state([](AppState& s) { zz::shell::AppUpdateHost(s).ask_install_during_transfers(); });
  EXPECT_EQ(f.window->confirm_text(), "Файл ещё отправляется… Обновить сейчас? Отправка прервётся.");
  EXPECT_EQ(f.window->confirm_ok_text(), "Обновить");
  f.on_state([](AppState& s) { zz::shell::on_confirm_dialog_result(s, false); });

  // Asked again and confirmed: the program quits.
  f.on_state([&](AppState& s) { leaving = zz::shell::quit_unless_uploading(s); });
  EXPECT_FALSE(leaving);
  f.on_state([](AppState& s) { zz::shell::on_confirm_dialog_result(s, true); });
  EXPECT_EQ(f.loop->stop_requests, 1);

  // With the upload answered, closing quits at once.
  held[0]();
  f.loop->run_posted();
  f.on_state([&](AppState& s) { leaving = zz::shell::quit_unless_uploading(s); });
  EXPECT_TRUE(leaving);
  EXPECT_EQ(f.loop->stop_requests, 2);
  std::filesystem::remove_all(dir);
}

// A run that ends during an upload (killed: nothing of it runs on) leaves the file named in
// the data folder; the next session names it and sends it again on a yes, to its chat.
TEST(ShellUploads, AnUploadCutOffByTheEndOfTheRunIsOfferedAgain) {
  char dir_name[] = "/tmp/zz_shell_unsent_XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(dir_name);
  const char* before = std::getenv("APPDATA");
  const std::string old_appdata = before ? before : "";
  ::setenv("APPDATA", (dir / "roaming").c_str(), 1);
  const std::string file = (dir / "отчёт.pdf").string();
  std::ofstream(file) << "data";
  const std::filesystem::path list = dir / "roaming" / "DuvuvuraZazi" / "uploads.json";
  {
    // The first run: the upload starts and never answers.
    zz::test::ShellFixture f;
    std::vector<std::function<void()>> held;
    install_held_messages(f, std::make_shared<zz::messages::test::FakeApi>(), held);
    f.on_state([&](AppState& s) { s.messages->send_file_to_chat(file, "c1"); });
    ASSERT_EQ(held.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(list));
  }
  // The next run: asked once, as the session starts.
  zz::test::ShellFixture f;
  auto api = std::make_shared<zz::messages::test::FakeApi>();
  std::vector<std::function<void()>> held;
  install_held_messages(f, api, held);
  f.on_state([](AppState& s) { s.session_controller->sign_in(zz::store::Session{"t", std::nullopt, "u1", "Я"}); });
  EXPECT_TRUE(f.window->confirm_dialog_open());
  EXPECT_EQ(f.window->confirm_text(),
            "Файл «отчёт.pdf» не был отправлен: программа закрылась во время отправки. Отправить снова?");
  f.on_state([](AppState& s) { zz::shell::on_confirm_dialog_result(s, true); });
  f.loop->advance(std::chrono::milliseconds(100));
  ASSERT_EQ(held.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(list));  // running again, so remembered again
  held[0]();
  f.loop->run_posted();
  ASSERT_EQ(api->uploads().size(), 1u);
  ASSERT_EQ(held.size(), 2u);  // the file's message, which settles it
  held[1]();
  f.loop->run_posted();
  EXPECT_FALSE(std::filesystem::exists(list));
  if (before) ::setenv("APPDATA", old_appdata.c_str(), 1);
  std::filesystem::remove_all(dir);
}

// The file's bytes reached the service, but its message not yet: a run ending there would
// leave a file no one sees in the chat. It stays named in "uploads.json" until the message is
// stored, or until the send has failed with a word to the user.
TEST(ShellUploads, AnUploadedFileStaysRememberedUntilItsMessageIsStored) {
  char dir_name[] = "/tmp/zz_shell_unsent_XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(dir_name);
  const char* before = std::getenv("APPDATA");
  const std::string old_appdata = before ? before : "";
  ::setenv("APPDATA", (dir / "roaming").c_str(), 1);
  const std::filesystem::path list = dir / "roaming" / "DuvuvuraZazi" / "uploads.json";
  for (const bool stored : {true, false}) {
    const std::string file = (dir / (stored ? "stored.pdf" : "refused.pdf")).string();
    std::ofstream(file) << "data";
    zz::test::ShellFixture f;
    auto api = std::make_shared<zz::messages::test::FakeApi>();
    if (stored) {
      api->reply("POST /messages", zz::messages::Json{{"_id", "s1"}, {"chatId", "c1"}, {"content", ""}});
    } else {
      api->fail("POST /messages", zz::api::ApiError::http(403, zz::messages::Json{{"error", "нельзя"}}));
    }
    std::vector<std::function<void()>> held;
    install_held_messages(f, api, held);
    f.on_state([&](AppState& s) { s.messages->send_file_to_chat(file, "c1"); });
    ASSERT_EQ(held.size(), 1u);
    held[0]();  // the upload answers
    f.loop->run_posted();
    ASSERT_EQ(held.size(), 2u) << stored;  // the file's message is on its way
    ASSERT_EQ(zz::store::load_unsent_uploads(list.parent_path()).size(), 1u) << stored;
    EXPECT_EQ(zz::store::load_unsent_uploads(list.parent_path())[0].name, stored ? "stored.pdf" : "refused.pdf");
    held[1]();
    f.loop->run_posted();
    EXPECT_FALSE(std::filesystem::exists(list)) << stored;
  }
  if (before) ::setenv("APPDATA", old_appdata.c_str(), 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
