// Dropped and pasted files offered to the open chat through the confirmation dialog.

#include <gtest/gtest.h>

#include "media/file_offer.h"
#include "model/chat.h"
#include "shell/app_state.h"
#include "shell/media_wiring.h"
#include "shell/shell_fakes.h"

namespace {

using zz::shell::AppState;

TEST(MediaWiring, FilesAreOfferedToTheOpenChatOnly) {
  zz::test::ShellFixture f;
  f.on_state([&](AppState& s) {
    zz::shell::confirm_send_files(s, {"/home/u/a.pdf"}, zz::media::kByDrop);
    EXPECT_EQ(f.window->toast_text(), "Сначала откройте чат, куда отправить файлы");
    EXPECT_FALSE(s.pending_confirmation.has_value());

    zz::model::ChatEntry chat;
    chat.id = "c7";
    chat.title = "Команда";
    s.chats.push_back(chat);
    s.open_chat_id = "c7";
    zz::shell::confirm_send_files(s, {"/run/user/1/DuvuvuraZazi/duvuvura-clipboard-5.png"}, zz::media::kFromClipboard);
    EXPECT_EQ(f.window->confirm_text(), "Отправить изображение из буфера обмена в «Команда»?");
    EXPECT_EQ(f.window->confirm_ok_text(), "Отправить");
    EXPECT_TRUE(f.window->confirm_dialog_open());
    EXPECT_EQ(*s.pending_confirmation, (zz::shell::PendingConfirmation{"send-files", "c7"}));
    EXPECT_EQ(s.pending_files, std::vector<std::string>{"/run/user/1/DuvuvuraZazi/duvuvura-clipboard-5.png"});
  });
}


// Dropped files keep their order and are asked about as dropped, one or several.
TEST(MediaWiring, DroppedFilesAreAskedAboutAsDropped) {
  struct Case {
    std::vector<std::filesystem::path> dropped;
    std::string question;
  };
  const std::vector<Case> cases{
      {{"/home/u/отчёт.pdf"}, "Отправить «отчёт.pdf» перетаскиванием в «Команда»?"},
      {{"/home/u/b.png", "/home/u/a.txt", "/tmp/c"}, "Отправить 3 файл(ов) перетаскиванием в «Команда»?"},
  };
  for (const Case& c : cases) {
    zz::test::ShellFixture f;
    f.on_state([&](AppState& s) {
      zz::model::ChatEntry chat;
      chat.id = "c7";
      chat.title = "Команда";
      s.chats.push_back(chat);
      s.open_chat_id = "c7";
      zz::shell::files_dropped(s, c.dropped);
      EXPECT_EQ(f.window->confirm_text(), c.question);
      std::vector<std::string> expected;
      for (const auto& p : c.dropped) expected.push_back(p.string());
      EXPECT_EQ(s.pending_files, expected);
      EXPECT_EQ(*s.pending_confirmation, (zz::shell::PendingConfirmation{"send-files", "c7"}));
    });
  }
}

}  // namespace
