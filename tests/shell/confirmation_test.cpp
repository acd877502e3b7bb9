#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/shell/app_state.h"
#include "main/shell/confirmation.h"
#include "shell/shell_fakes.h"

namespace {

using namespace std::chrono_literals;
using zz::AppState;

// Every started action, as "what(args)".
struct Calls {
  std::vector<std::string> log;
  void hook_into(AppState& s) {
    s.hooks.unblock_user = [this](AppState&, const std::string& user) { log.push_back("unblock(" + user + ")"); };
    s.hooks.run_scheduled_action = [this](zz::ApiHandle, std::string id, bool now) {
      log.push_back("scheduled(" + id + (now ? ",now)" : ",delete)"));
    };
    s.hooks.remove_member_worker = [this](zz::ApiHandle, std::string chat, std::string user) {
      log.push_back("remove-member(" + chat + "," + user + ")");
    };
    s.hooks.run_chat_action = [this](AppState&, const std::string& action, const std::string& chat) {
      log.push_back("chat-action(" + action + "," + chat + ")");
    };
    s.hooks.delete_message_worker = [this](std::string id, zz::ApiHandle, bool all) {
      log.push_back("delete(" + id + (all ? ",everyone)" : ",me)"));
    };
    s.hooks.send_file_to_chat = [this](AppState&, const std::string& path, const std::string& chat) {
      log.push_back("send(" + path + "->" + chat + ")");
    };
  }
};

TEST(Confirmation, ConfirmedKeysStartTheirActions) {
  struct Case {
    std::string key, argument;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"unblock", "u7", {"unblock(u7)"}},
      {"scheduled", "s1", {"scheduled(s1,now)"}},
      {"remove-member", "c1:u7", {"remove-member(c1,u7)"}},
      {"remove-member", "c1:u7:x", {"remove-member(c1,u7:x)"}},
      {"remove-member", "c1", {}},
      {"chat-leave", "c1", {"chat-action(leave,c1)"}},
      {"chat-clear", "c2", {"chat-action(clear,c2)"}},
      {"chat-delete", "c3", {"chat-action(delete,c3)"}},
      {"delete-all", "m1", {"delete(m1,everyone)"}},
      {"delete-me", "m2", {"delete(m2,me)"}},
      // Keys the dialog does not know must never turn into deleting a message.
      {"delete", "m3", {}},
      {"Delete-all", "m4", {}},
      {"", "m5", {}},
  };
  for (const Case& c : cases) {
    zz::test::ShellFixture f;
    Calls calls;
    f.on_state([&](AppState& s) {
      calls.hook_into(s);
      zz::request_confirmation(s, c.key, c.argument, "Точно?", "Да");
      EXPECT_EQ(f.window->flag("confirm_dialog_open"), 1);
      zz::on_confirm_dialog_result(s, true);
      EXPECT_FALSE(s.pending_confirmation.has_value());
    });
    EXPECT_EQ(calls.log, c.expected) << c.key << " " << c.argument;
    EXPECT_EQ(f.window->flag("confirm_dialog_open"), 0);
  }
}

TEST(Confirmation, ChatMenuRequestAndTheDialogTexts) {
  zz::test::ShellFixture f;
  Calls calls;
  f.on_state([&](AppState& s) {
    calls.hook_into(s);
    zz::ask_confirmation(s, "c9", "leave", "Покинуть чат?", "Покинуть");
    ASSERT_TRUE(s.pending_confirmation.has_value());
    EXPECT_EQ(*s.pending_confirmation, (zz::PendingConfirmation{"chat-leave", "c9"}));
    EXPECT_EQ(f.window->text("confirm_text"), "Покинуть чат?");
    EXPECT_EQ(f.window->text("confirm_ok_text"), "Покинуть");
    zz::on_confirm_dialog_result(s, true);
  });
  EXPECT_EQ(calls.log, std::vector<std::string>{"chat-action(leave,c9)"});
}

TEST(Confirmation, CancelAndEmptyAnswers) {
  zz::test::ShellFixture f;
  Calls calls;
  f.on_state([&](AppState& s) {
    calls.hook_into(s);
    // Confirm with nothing pending only hides the dialog and empties the middle label.
    set_text(*s.window, "confirm_extra_text", "Удалить");
    zz::on_confirm_dialog_result(s, true);
    EXPECT_EQ(f.window->text("confirm_extra_text"), "");

    // Cancel of a file sending drops its files; a later confirmation sends none.
    ASSERT_TRUE(zz::request_send_files_confirmation(s, "c1", {"/tmp/a", "/tmp/b"}, "Отправить?", "Отправить"));
    zz::on_confirm_dialog_result(s, false);
    EXPECT_TRUE(s.pending_files.empty());
    zz::request_confirmation(s, "unblock", "u1", "Разблокировать?", "Да");
    zz::on_confirm_dialog_result(s, true);

    // Two requests before an answer: only the second runs.
    zz::request_confirmation(s, "delete-me", "m1", "Удалить?", "Удалить");
    zz::request_confirmation(s, "delete-all", "m2", "Удалить у всех?", "Удалить");
    zz::on_confirm_dialog_result(s, true);
  });
  f.loop->advance(10s);
  EXPECT_EQ(calls.log, (std::vector<std::string>{"unblock(u1)", "delete(m2,everyone)"}));
}

// Confirmed files go one every 1.5 s, in list order, to the chat they were confirmed for,
// even when the user opens another chat while they are being sent.
TEST(Confirmation, ConfirmedFilesAreStaggeredToTheirChat) {
  zz::test::ShellFixture f;
  Calls calls;
  f.on_state([&](AppState& s) {
    calls.hook_into(s);
    s.open_chat_id = "c1";
    ASSERT_TRUE(zz::request_send_files_confirmation(s, "c1", {"/f/1", "/f/2", "/f/3"}, "Отправить 3 файла?", "Отправить"));
    zz::on_confirm_dialog_result(s, true);
    EXPECT_TRUE(s.pending_files.empty());
  });
  f.loop->advance(0ms);
  EXPECT_EQ(calls.log, std::vector<std::string>{"send(/f/1->c1)"});
  f.on_state([](AppState& s) { s.open_chat_id = "c2"; });
  f.loop->advance(1499ms);
  EXPECT_EQ(calls.log.size(), 1u);
  f.loop->advance(1ms);
  f.loop->advance(1500ms);
  EXPECT_EQ(calls.log, (std::vector<std::string>{"send(/f/1->c1)", "send(/f/2->c1)", "send(/f/3->c1)"}));
}

// Files dropped or pasted while another question is open do not replace that question: the
// pending action stays, the user is told, and the files wait for nothing.
TEST(Confirmation, FilesDoNotSwapAnOpenQuestion) {
  zz::test::ShellFixture f;
  Calls calls;
  f.on_state([&](AppState& s) {
    calls.hook_into(s);
    zz::request_confirmation(s, "chat-delete", "c1", "Удалить чат?", "Удалить");
    EXPECT_FALSE(zz::request_send_files_confirmation(s, "c1", {"/f/x"}, "Отправить?", "Отправить"));
    EXPECT_EQ(f.window->text("toast_text"), zz::kFilesWhileQuestionOpen);
    EXPECT_EQ(f.window->text("confirm_text"), "Удалить чат?");
    EXPECT_TRUE(s.pending_files.empty());

    // Files pending, then a menu request replaces them: the files go with the replaced action.
    zz::on_confirm_dialog_result(s, false);
    ASSERT_TRUE(zz::request_send_files_confirmation(s, "c1", {"/f/y"}, "Отправить?", "Отправить"));
    zz::request_confirmation(s, "delete-me", "m1", "Удалить?", "Удалить");
    EXPECT_TRUE(s.pending_files.empty());
    zz::on_confirm_dialog_result(s, true);
  });
  f.loop->advance(5s);
  EXPECT_EQ(calls.log, std::vector<std::string>{"delete(m1,me)"});
}

TEST(Confirmation, MiddleButtonDeletesAPendingScheduledMessage) {
  zz::test::ShellFixture f;
  Calls calls;
  f.on_state([&](AppState& s) {
    calls.hook_into(s);
    zz::request_confirmation(s, "scheduled", "s5", "Отправить сейчас?", "Отправить", "Удалить");
    EXPECT_EQ(f.window->text("confirm_extra_text"), "Удалить");
    zz::on_confirm_dialog_extra(s);
    EXPECT_FALSE(s.pending_confirmation.has_value());
    EXPECT_EQ(f.window->text("confirm_extra_text"), "");
    EXPECT_EQ(f.window->flag("confirm_dialog_open"), 0);
    // Another key taken by the middle button is discarded.
    zz::request_confirmation(s, "delete-all", "m1", "Удалить?", "Удалить");
    zz::on_confirm_dialog_extra(s);
    zz::on_confirm_dialog_result(s, true);
  });
  EXPECT_EQ(calls.log, std::vector<std::string>{"scheduled(s5,delete)"});
}

}  // namespace
