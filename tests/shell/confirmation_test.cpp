#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/app_state.h"
#include "shell/confirmation.h"
#include "shell/shell_fakes.h"

namespace {

using namespace std::chrono_literals;
using zz::shell::AppState;

// The requests the account sent to the service, as "METHOD path".
std::vector<std::string> requests(const zz::test::ShellFixture& f) {
  std::vector<std::string> out;
  for (const auto& r : f.api->sent()) out.push_back(r.method + " " + r.path + " " + r.body.dump());
  return out;
}

// The confirmed "unblock" reaches the account and "remove-member" the chats ("chat-…" for a
// chat not in the list sends nothing); the other keys belong to features that are not part of
// the program yet and run nothing; keys the dialog does not know run nothing either (they must
// never turn into deleting a message).
TEST(Confirmation, ConfirmedKeysStartTheirActions) {
  struct Case {
    std::string key, argument;
    std::vector<std::string> expected;
  };
  const std::string unblock_u7 = R"(POST /users/block {"blocked":false,"userId":"u7"})";
  const Case cases[] = {
      {"unblock", "u7", {unblock_u7}},
      {"unblock", "", {}},
      {"scheduled", "s1", {}},
      {"remove-member", "c1:u7", {R"(POST /chats/c1/participants {"action":"remove","userId":"u7"})"}},
      {"remove-member", "c1", {}},
      {"chat-leave", "c1", {}},
      {"delete-all", "m1", {}},
      {"delete-me", "m2", {}},
      {"send-files", "c1", {}},
      {"delete", "m3", {}},
      {"Delete-all", "m4", {}},
      {"", "m5", {}},
  };
  for (const Case& c : cases) {
    zz::test::ShellFixture f;
    f.on_state([&](AppState& s) {
      zz::shell::request_confirmation(s, c.key, c.argument, "Точно?", "Да");
      EXPECT_TRUE(f.window->confirm_dialog_open());
      zz::shell::on_confirm_dialog_result(s, true);
      EXPECT_FALSE(s.pending_confirmation.has_value());
      EXPECT_TRUE(s.pending_files.empty());
    });
    EXPECT_EQ(requests(f), c.expected) << c.key << " " << c.argument;
    EXPECT_FALSE(f.window->confirm_dialog_open());
  }
}

// A list dialog a question was asked from (the blocked people, the scheduled messages) stays
// open under it and goes with the answer, whichever it is; the question leaves a list opened
// for something else alone, and another question leaves the list alone.
TEST(Confirmation, TheAnswerClosesTheListItWasAskedFrom) {
  using zz::model::PickerMode;
  enum class Answer { yes, no, extra };
  const struct {
    const char* what;
    PickerMode picker;
    const char* key;
    Answer answer;
    bool open_after;
  } cases[] = {
      {"unblock confirmed", PickerMode::blocked, "unblock", Answer::yes, false},
      {"unblock cancelled", PickerMode::blocked, "unblock", Answer::no, false},
      {"scheduled sent now", PickerMode::scheduled, "scheduled", Answer::yes, false},
      {"scheduled deleted", PickerMode::scheduled, "scheduled", Answer::extra, false},
      {"scheduled cancelled", PickerMode::scheduled, "scheduled", Answer::no, false},
      {"unblock over another list", PickerMode::forward, "unblock", Answer::no, true},
      {"scheduled over the blocked list", PickerMode::blocked, "scheduled", Answer::extra, true},
      {"another question over the list", PickerMode::blocked, "chat-leave", Answer::yes, true},
  };
  for (const auto& c : cases) {
    zz::test::ShellFixture f;
    f.on_state([&](AppState& s) {
      ASSERT_NE(s.chat_list, nullptr);
      s.chat_list->open_picker(c.picker, "Список", {});
      zz::shell::request_confirmation(s, c.key, "u7", "Точно?", "Да", c.answer == Answer::extra ? "Удалить" : "");
      ASSERT_NE(s.chat_list->picker(), nullptr) << c.what;
      if (c.answer == Answer::extra) {
        zz::shell::on_confirm_dialog_extra(s);
      } else {
        zz::shell::on_confirm_dialog_result(s, c.answer == Answer::yes);
      }
      EXPECT_EQ(s.chat_list->picker() != nullptr, c.open_after) << c.what;
    });
  }
}

TEST(Confirmation, ChatMenuRequestAndTheDialogTexts) {
  zz::test::ShellFixture f;
  f.on_state([&](AppState& s) {
    zz::shell::ask_confirmation(s, "c9", "leave", "Покинуть чат?", "Покинуть");
    ASSERT_TRUE(s.pending_confirmation.has_value());
    EXPECT_EQ(*s.pending_confirmation, (zz::shell::PendingConfirmation{"chat-leave", "c9"}));
    EXPECT_EQ(f.window->confirm_text(), "Покинуть чат?");
    EXPECT_EQ(f.window->confirm_ok_text(), "Покинуть");
    EXPECT_TRUE(f.window->confirm_dialog_open());
  });
}

TEST(Confirmation, CancelAndEmptyAnswers) {
  zz::test::ShellFixture f;
  f.on_state([&](AppState& s) {
    // Confirm with nothing pending only hides the dialog and empties the middle label.
    s.window->set_confirm_extra_text("Удалить");
    zz::shell::on_confirm_dialog_result(s, true);
    EXPECT_EQ(f.window->confirm_extra_text(), "");

    // Cancel of a file sending drops its files; a later confirmation sends none.
    ASSERT_TRUE(zz::shell::request_send_files_confirmation(s, "c1", {"/tmp/a", "/tmp/b"}, "Отправить?", "Отправить"));
    zz::shell::on_confirm_dialog_result(s, false);
    EXPECT_TRUE(s.pending_files.empty());
    zz::shell::request_confirmation(s, "unblock", "u1", "Разблокировать?", "Да");
    zz::shell::on_confirm_dialog_result(s, true);

    // Two requests before an answer: only the second runs.
    zz::shell::request_confirmation(s, "unblock", "u2", "Разблокировать?", "Да");
    zz::shell::request_confirmation(s, "unblock", "u3", "Разблокировать?", "Да");
    zz::shell::on_confirm_dialog_result(s, true);
    // Cancel runs nothing.
    zz::shell::request_confirmation(s, "unblock", "u4", "Разблокировать?", "Да");
    zz::shell::on_confirm_dialog_result(s, false);
  });
  f.loop->advance(10s);
  EXPECT_EQ(requests(f), (std::vector<std::string>{R"(POST /users/block {"blocked":false,"userId":"u1"})",
                                                   R"(POST /users/block {"blocked":false,"userId":"u3"})"}));
}

// Files dropped or pasted while another question is open do not replace that question: the
// pending action stays, the user is told, and the files wait for nothing.
TEST(Confirmation, FilesDoNotSwapAnOpenQuestion) {
  zz::test::ShellFixture f;
  f.on_state([&](AppState& s) {
    zz::shell::request_confirmation(s, "chat-delete", "c1", "Удалить чат?", "Удалить");
    EXPECT_FALSE(zz::shell::request_send_files_confirmation(s, "c1", {"/f/x"}, "Отправить?", "Отправить"));
    EXPECT_EQ(f.window->toast_text(), zz::shell::kFilesWhileQuestionOpen);
    EXPECT_EQ(f.window->confirm_text(), "Удалить чат?");
    EXPECT_EQ(*s.pending_confirmation, (zz::shell::PendingConfirmation{"chat-delete", "c1"}));
    EXPECT_TRUE(s.pending_files.empty());

    // Files pending, then another request replaces them: the files go with the replaced action.
    zz::shell::on_confirm_dialog_result(s, false);
    ASSERT_TRUE(zz::shell::request_send_files_confirmation(s, "c1", {"/f/y"}, "Отправить?", "Отправить"));
    EXPECT_EQ(s.pending_files, std::vector<std::string>{"/f/y"});
    zz::shell::request_confirmation(s, "unblock", "u1", "Разблокировать?", "Да");
    EXPECT_TRUE(s.pending_files.empty());
    zz::shell::on_confirm_dialog_result(s, true);
  });
  f.loop->advance(5s);
  EXPECT_EQ(requests(f), std::vector<std::string>{R"(POST /users/block {"blocked":false,"userId":"u1"})"});
}

// The middle button takes the pending action without running it.
TEST(Confirmation, MiddleButtonTakesThePendingAction) {
  zz::test::ShellFixture f;
  f.on_state([&](AppState& s) {
    zz::shell::request_confirmation(s, "scheduled", "s5", "Отправить сейчас?", "Отправить", "Удалить");
    EXPECT_EQ(f.window->confirm_extra_text(), "Удалить");
    zz::shell::on_confirm_dialog_extra(s);
    EXPECT_FALSE(s.pending_confirmation.has_value());
    EXPECT_EQ(f.window->confirm_extra_text(), "");
    EXPECT_FALSE(f.window->confirm_dialog_open());
    // Another key taken by the middle button is discarded, and a later confirm runs nothing.
    zz::shell::request_confirmation(s, "unblock", "u1", "Разблокировать?", "Да");
    zz::shell::on_confirm_dialog_extra(s);
    zz::shell::on_confirm_dialog_result(s, true);
    // Files taken by the middle button are dropped.
    ASSERT_TRUE(zz::shell::request_send_files_confirmation(s, "c1", {"/f/y"}, "Отправить?", "Отправить"));
    zz::shell::on_confirm_dialog_extra(s);
    EXPECT_TRUE(s.pending_files.empty());
  });
  EXPECT_TRUE(requests(f).empty());
}

// A question without a middle button never shows one left over from an earlier question,
// also when that one was closed without an answer (signing out closes every overlay).
TEST(Confirmation, EveryQuestionWritesItsMiddleButton) {
  zz::test::ShellFixture f;
  f.on_state([&](AppState& s) {
    zz::shell::request_confirmation(s, "scheduled", "s5", "Отправить сейчас?", "Отправить", "Удалить");
    s.window->set_confirm_dialog_open(false);
    zz::shell::request_confirmation(s, "unblock", "u1", "Разблокировать?", "Да");
    EXPECT_EQ(f.window->confirm_extra_text(), "");
    zz::shell::request_confirmation(s, "scheduled", "s6", "Отправить сейчас?", "Отправить", "Удалить");
    EXPECT_EQ(f.window->confirm_extra_text(), "Удалить");
  });
}

}  // namespace
