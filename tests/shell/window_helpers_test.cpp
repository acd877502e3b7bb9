#include <gtest/gtest.h>

#include <filesystem>

#include "account/account_actions.h"
#include "shell/app_state.h"
#include "shell/session.h"
#include "shell/shell_fakes.h"
#include "shell/window_helpers.h"
#include "socket/command_channel.h"
#include "store/session.h"
#include "store/settings.h"
#include "support/file_size_limit.h"
#include "support/isolated_home.h"

namespace {

using namespace std::chrono_literals;
using zz::shell::AppState;

const std::filesystem::path kWindowHelpersHome = zz::test::isolated_home();

// A newer toast is never cut short by an older toast's timer; each toast stays 4 s after it
// was shown.
TEST(Toast, OlderTimerLeavesANewerToast) {
  zz::test::ShellFixture f;
  f.on_state([](AppState& s) { zz::shell::show_toast(s, "A"); });
  f.loop->advance(3s);
  f.on_state([](AppState& s) { zz::shell::show_toast(s, "B"); });
  EXPECT_EQ(f.window->toast_text(), "B");
  f.loop->advance(1s);  // A's timer at 4 s
  EXPECT_EQ(f.window->toast_text(), "B");
  f.loop->advance(2999ms);
  EXPECT_EQ(f.window->toast_text(), "B");
  f.loop->advance(1ms);  // B's timer at 7 s
  EXPECT_EQ(f.window->toast_text(), "");
}

// A toast says something short: a service's text of any length (a call error of 1 MB) is cut
// to its first lines and characters, so the window neither waits on its layout nor hides
// under it.
TEST(Toast, TextIsBounded) {
  const auto repeat = [](const std::string& piece, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += piece;
    return s;
  };
  struct Case {
    const char* what;
    std::string text, shown;
  };
  const Case cases[] = {
      {"short", "Сохранено: /tmp/a.pdf", "Сохранено: /tmp/a.pdf"},
      {"exactly the bound", repeat("Я", zz::shell::kToastCharacterLimit), repeat("Я", zz::shell::kToastCharacterLimit)},
      {"a megabyte of letters", repeat("Я", 1 << 19), repeat("Я", zz::shell::kToastCharacterLimit) + "…"},
      {"a megabyte of bytes", repeat("x", 1 << 20), repeat("x", zz::shell::kToastCharacterLimit) + "…"},
      {"many lines", "1\n2\n3\n4\n5\n6", "1\n2\n3\n4…"},
      {"four lines", "1\n2\n3\n4", "1\n2\n3\n4"},
  };
  for (const Case& c : cases) {
    zz::test::ShellFixture f;
    f.on_state([&](AppState& s) { zz::shell::show_toast(s, c.text); });
    EXPECT_EQ(f.window->toast_text(), c.shown) << c.what;
  }
}

// A settings change the disk refuses is told, stays in force for this run, and the file keeps
// the settings it had, with no temporary file left beside it.
TEST(SettingsWrite, ARefusedChangeIsToldAndKeepsThePreviousFile) {
  zz::test::ShellFixture f;
  f.on_state([](AppState& s) { s.account->on_font_size_changed(16); });
  ASSERT_EQ(zz::store::load_settings().font_size, 16u);
  EXPECT_EQ(f.window->toast_text(), "");
  {
    zz::test::FileSizeLimit full_disk(16);
    f.on_state([](AppState& s) { s.account->on_font_size_changed(20); });
  }
  EXPECT_EQ(f.window->toast_text(), "Настройки не сохранены: файл слишком велик для этого диска");
  EXPECT_EQ(zz::store::load_settings().font_size, 16u);
  EXPECT_FALSE(std::filesystem::exists(zz::store::settings_file_path().replace_extension("tmp")));
  f.on_state([](AppState& s) { EXPECT_EQ(s.settings.font_size, 20u); });
}

TEST(WindowHelpers, OwnUserIdAndActiveWindow) {
  zz::test::ShellFixture f;
  f.on_state([&](AppState& s) {
    EXPECT_EQ(zz::shell::own_user_id(s), "");
    s.session = zz::store::Session{"a", std::nullopt, "u1", "n"};
    EXPECT_EQ(zz::shell::own_user_id(s), "u1");

    struct Case {
      bool shown, active, expected;
    };
    // Closed to the tray counts as not active even when nothing else is in front.
    const Case cases[] = {{false, true, false}, {true, false, false}, {true, true, true}, {false, false, false}};
    for (const Case& c : cases) {
      s.window_shown = c.shown;
      f.window->active = c.active;
      EXPECT_EQ(zz::shell::main_window_is_active(s), c.expected) << c.shown << c.active;
    }
  });
}

TEST(WindowHelpers, QuitStopsTheSocketThreadRemovesTheIconAndEndsTheLoop) {
  for (bool with_socket : {true, false}) {
    zz::test::ShellFixture f;
    auto [sender, receiver] = zz::socket::make_socket_command_channel();
    f.on_state([&, sender = sender](AppState& s) {
      if (with_socket) s.socket_sender = sender;
      zz::shell::quit_app(s);
      EXPECT_FALSE(s.socket_sender.has_value());
      // The second round (start-up repeats it after the loop) changes nothing.
      zz::shell::quit_app(s);
    });
    EXPECT_EQ(f.desktop->tray_removals, 2);
    EXPECT_EQ(f.loop->stop_requests, 2);
    auto got = receiver.try_receive();
    if (with_socket) {
      ASSERT_EQ(got.kind, zz::socket::SocketCommandReceiver::Received::Kind::Command);
      EXPECT_TRUE(std::holds_alternative<zz::socket::SocketCommand::Shutdown>(got.command.value));
      EXPECT_NE(receiver.try_receive().kind, zz::socket::SocketCommandReceiver::Received::Kind::Command);
    } else {
      EXPECT_NE(got.kind, zz::socket::SocketCommandReceiver::Received::Kind::Command);
    }
  }
}

// Tokens refreshed on a worker reach the kept session and "session.bin" through the UI
// thread; without a kept session they are dropped.
TEST(WindowHelpers, RefreshedTokensReachTheSessionFile) {
  zz::test::ShellFixture f;
  zz::store::delete_session_file();
  f.on_state([](AppState& s) { s.session = zz::store::Session{"old-a", std::string("old-r"), "u1", "Ann"}; });
  std::thread([] { zz::shell::on_tokens_refreshed("new-a", std::nullopt); }).join();
  EXPECT_FALSE(zz::store::load_session().has_value()) << "nothing is written off the UI thread";
  f.loop->run_posted();
  const zz::store::Session expected{"new-a", std::nullopt, "u1", "Ann"};
  f.on_state([&](AppState& s) { EXPECT_EQ(s.session, expected); });
  EXPECT_EQ(zz::store::load_session(), expected);

  f.on_state([](AppState& s) { s.session.reset(); });
  zz::shell::on_tokens_refreshed("other-a", std::string("other-r"));
  f.loop->run_posted();
  f.on_state([](AppState& s) { EXPECT_FALSE(s.session.has_value()); });
  EXPECT_EQ(zz::store::load_session(), expected);
}

}  // namespace
