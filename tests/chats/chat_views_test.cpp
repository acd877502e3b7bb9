// Every view of a chat record follows it: the chat list, the open chat (header, list, pinned
// bar) and the profile panel, with the chats and messages features wired as start-up wires
// them, over scripted services, the recording window and a hand-driven loop.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "messages/messages_harness.h"
#include "model/format.h"
#include "shell/account_wiring.h"
#include "shell/app_state.h"
#include "shell/confirmation.h"
#include "shell/messages_wiring.h"
#include "shell/session.h"
#include "shell/shell_fakes.h"
#include "shell/socket_dispatch.h"
#include "shell/window_helpers.h"
#include "support/isolated_home.h"

namespace {

using zz::chats::Json;
using zz::shell::AppState;
using zz::socket::SocketMessage;

// Initialised with the other namespace-scope objects, so the call has been made by the time a test
// body builds its fixture.
const std::filesystem::path kViewsHome = zz::test::isolated_home();

// The avatar key is left out when there is no avatar, so such a person has no field at all instead
// of an empty string.
Json person(const std::string& id, const std::string& name, const std::string& avatar = "") {
  Json p{{"_id", id}, {"name", name}};
  if (!avatar.empty()) p["avatar"] = avatar;
  return p;
}

// The sender's id is used as the name too: a message from "u2" comes from a person named "u2", not
// "Вера". Expectations on a sender must go by the id.
Json last_message(const std::string& id, const std::string& sender, const std::string& text, const std::string& time) {
  return Json{{"_id", id}, {"sender", person(sender, sender)}, {"content", text}, {"createdAt", time}};
}

// A pinned group, a group of three with a pinned message, a private chat with Вера.
Json chat_list(std::size_t members_of_c1 = 3) {
  Json members = Json::array({person("me", "Я"), person("u2", "Вера", "/uploads/u2.png"), person("u3", "Олег")});
  // Any count above 3 adds the one extra member, so 4 gives four people; a smaller count still
  // gives the three.
  if (members_of_c1 > 3) members.push_back(person("u9", "Новый"));
  // The order matters to callers: tests patch this answer by index, where 1 is c1 and 2 is c2. The
  // pinned p1 has no last message, so its row starts with an empty preview, and c1's last message
  // is a day newer than c2's, which gives the starting order p1, c1, c2.
  return Json::array(
      {Json{{"_id", "p1"}, {"name", "Закреплённый"}, {"type", "group"}, {"isPinned", true},
            {"updatedAt", "2024-05-01T10:00:00Z"}},
       Json{{"_id", "c1"}, {"name", "Команда"}, {"type", "group"}, {"owner", "me"}, {"participants", members},
            {"pinnedMessages", Json::array({Json{{"_id", "m2"}, {"content", "важное"}}})},
            {"lastMessage", last_message("l1", "u2", "последнее", "2024-05-03T10:00:00Z")}},
       Json{{"_id", "c2"}, {"type", "private"}, {"participants", Json::array({person("me", "Я"), person("u2", "Вера")})},
            {"lastMessage", last_message("l2", "me", "моё", "2024-05-02T10:00:00Z")}}});
}

// The default time is later than both last messages in chat_list(), so a message sent without a
// time becomes the newest of its chat and lifts an unpinned chat above the other.
Json view_message(const std::string& id, const std::string& chat, const std::string& sender, const std::string& text,
             const std::string& time = "2024-05-04T10:00:00Z") {
  return Json{{"_id", id}, {"chatId", chat}, {"sender", person(sender, sender)}, {"content", text}, {"createdAt", time}};
}

// A signed-in account with the chat list loaded and no chat open. Chat requests are answered by
// the base fixture's api and message requests by messages_api, each from replies scripted
// beforehand. The helpers run the loop by hand after they act, so a test can check the window
// straight after a call. A reply a step needs must be scripted before the step, since the request
// is made and answered within it.
struct ViewsFixture : zz::test::ShellFixture {
  std::shared_ptr<zz::messages::test::FakeApi> messages_api = std::make_shared<zz::messages::test::FakeApi>();

  ViewsFixture() {
    on_state([&](AppState& s) {
      zz::messages::MessagesThreads threads = zz::shell::messages_threads();
      // Work meant for a worker thread runs at once on the calling thread, so the order of
      // requests and results is the same on each run.
      threads.run_worker = [](std::function<void()> work) { work(); };
      zz::shell::install_messages(s, messages_api, threads);
    });
    api->reply("GET /chats", chat_list());
    // The folders fail to load throughout these tests, and the chat rows are expected all the
    // same.
    api->fail("GET /chat-folders", zz::api::ApiError::http(500, Json{{"error", "boom"}}));
    // c1 opens with three messages, m1 to m3, the last reading "текст 3"; that differs from the
    // "последнее" of its list row, so a test can tell which of the two a row's line came from. c2
    // opens empty.
    messages_api->reply("GET /chats/c1/messages", zz::messages::test::page_json("m", 1, 3, "c1"));
    messages_api->reply("GET /chats/c2/messages", Json::array());
    // Signing in comes after the messages feature is installed and the replies are scripted,
    // because it loads the chat list. The user id "me" is the one the sample chats use for own
    // messages and for the owner of c1.
    on_state([](AppState& s) { s.session_controller->sign_in(zz::store::Session{"tok", "r", "me", "Я"}); });
    loop->run_posted();
  }
  void event(const std::string& name, const Json& payload) {
    // The generation is read anew for each event, so the event carries the current one even after
    // a test has signed out and in again.
    std::uint64_t g = 0;
    on_state([&](AppState& s) { g = s.socket_generations.current; });
    zz::shell::post_socket_message(SocketMessage{g, SocketMessage::Event{name, payload}});
    loop->run_posted();
  }
  void chats(const std::function<void(zz::chats::ChatsFeature&)>& f) {
    // The action runs on the state, then the loop is advanced by no time, which lets it do what is
    // already due without moving its clock.
    on_state([&](AppState& s) { f(*s.chat_list); });
    loop->advance(std::chrono::milliseconds(0));
  }
  void open(const std::string& chat_id) {
    chats([&](auto& c) { c.on_open_chat(chat_id); });
  }
  void confirm() {
    // Answers yes to the question the step before has raised, so it must follow an action that
    // asks one.
    on_state([](AppState& s) { zz::shell::on_confirm_dialog_result(s, true); });
    loop->advance(std::chrono::milliseconds(0));
  }
  // "id:unread:preview" of every row, in order.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (const auto& r : window->chat_model()) out.push_back(r.id + ":" + std::to_string(r.unread) + ":" + r.preview);
    return out;
  }
  // Gives "unread:preview:time", or "none" when the list has no such chat. Callers drop the time
  // by cutting at the last colon: "0:последнее:" and a time becomes "0:последнее". This holds as
  // long as the time itself has no colon, as with the old dates used here.
  std::string row(const std::string& id) const {
    for (const auto& r : window->chat_model())
      if (r.id == id) return std::to_string(r.unread) + ":" + r.preview + ":" + r.time;
    return "none";
  }
  std::size_t sent(const std::string& method_and_path) const {
    // Adds up both scripted services, as a test need not know which of them a request went to.
    // Requests made by the constructor are counted too, so tests of a repeated request take the
    // count before the step and compare with that.
    std::size_t n = 0;
    for (const auto& r : api->sent()) n += r.method + " " + r.path == method_and_path;
    for (const auto& r : messages_api->sent()) n += r.method + " " + r.path == method_and_path;
    return n;
  }
};

TEST(ChatViews, ListLineFollowsEditAndDeleteOfTheLastMessage) {
  struct Case {
    const char* name;
    std::function<void(ViewsFixture&)> act;
    const char* chat;
    std::string line;  // "unread:preview"
  };
  const Case cases[] = {
      {"the partner's last message edited", [](ViewsFixture& f) {
         f.event("message_edited", view_message("l1", "c1", "u2", "исправлено"));
       }, "c1", "0:исправлено"},
      {"an own last message edited keeps its mark", [](ViewsFixture& f) {
         // The event has only the id and the new text, without chat or sender. The chat must be
         // found by the message it ends with, and "Вы: " must come from what the record already
         // knows.
         f.event("message_edited", Json{{"_id", "l2"}, {"content", "поправил"}});
       }, "c2", "0:Вы: поправил"},
      {"an older message edited leaves the line", [](ViewsFixture& f) {
         f.event("message_edited", view_message("old", "c1", "u2", "другое"));
       }, "c1", "0:последнее"},
      {"a new message deleted for everyone in a closed chat: the service's line and count", [](ViewsFixture& f) {
         // The count goes from 1 back to 0 and the line back to "последнее". c1 is closed here, so
         // the open chat's messages can't supply the earlier line; the scripted list still has it.
         f.event("message", view_message("n1", "c1", "u2", "новое"));
         ASSERT_EQ(f.row("c1").rfind("1:новое:", 0), 0u);
         f.event("message_deleted", Json{{"messageId", "n1"}});
       }, "c1", "0:последнее"},
      {"the open chat's last message deleted: the one before it", [](ViewsFixture& f) {
         // With c1 open the message before n1 is at hand, so the row must take m3's "текст 3" and
         // not the "последнее" of the service's list. The payload is the bare id; other cases send
         // an object with "messageId" or "_id", and the three forms must work alike.
         f.open("c1");
         f.event("message", view_message("n1", "c1", "u2", "новое"));
         f.event("message_deleted", Json("n1"));
       }, "c1", "0:текст 3"},
      {"an own message deleted for me from the menu", [](ViewsFixture& f) {
         f.open("c1");
         f.event("message", view_message("n2", "c1", "me", "своё"));
         // No event follows from the service, so the row has to change through the user's own
         // action. The reply is set before the confirmation, which is what sends the request.
         f.messages_api->reply("POST /messages/n2/delete-for-me", Json::object());
         f.on_state([](AppState& s) { s.messages->on_message_menu_action("n2", "delete-me"); });
         f.confirm();
       }, "c1", "0:текст 3"},
      {"an own edit from the composer", [](ViewsFixture& f) {
         f.open("c1");
         f.event("message", view_message("n3", "c1", "me", "опечатка"));
         f.messages_api->reply("PUT /messages/n3", Json::object());
         // The menu action puts the composer into editing n3, so the send that follows goes out as
         // a PUT of that message and not as a new one.
         f.on_state([](AppState& s) { s.messages->on_message_menu_action("n3", "edit"); });
         f.on_state([](AppState& s) { s.messages->on_send_text("без опечатки"); });
         f.loop->run_posted();
       }, "c1", "0:Вы: без опечатки"},
  };
  for (const Case& c : cases) {
    // A new fixture for each case, so neither the scripted replies nor the open chat of one case
    // reaches the next.
    ViewsFixture f;
    c.act(f);
    const std::string row = f.row(c.chat);
    EXPECT_EQ(row.substr(0, row.rfind(':')), c.line) << c.name;
  }
  // The time follows the message now last.
  ViewsFixture f;
  f.open("c1");
  const std::string before = f.row("c1");
  f.event("message", view_message("n1", "c1", "u2", "новое", "2024-05-09T10:00:00Z"));
  EXPECT_NE(f.row("c1"), before);
  f.event("message_deleted", Json("n1"));
  // With n1 gone the last message is m3, so the row must show the time of the third history
  // message and neither n1's nor the one the list came with.
  EXPECT_EQ(f.row("c1").substr(f.row("c1").rfind(':') + 1),
            zz::model::format_local_time(zz::messages::test::service_time(3), true));
}

// The open chat's only message deleted, by the user from the menu or by the service's event:
// what comes before it only the service knows, so the row takes the line of the list the
// service now answers, here a chat with no message, never the deleted text.
TEST(ChatViews, TheOpenChatsOnlyMessageDeletedTakesTheServicesLine) {
  struct Case {
    const char* name;
    std::function<void(ViewsFixture&)> remove;
  };
  const Case cases[] = {
      {"deleted for everyone from the menu",
       [](ViewsFixture& f) {
         f.messages_api->reply("DELETE /messages/n4", Json::object());
         f.on_state([](AppState& s) { s.messages->on_message_menu_action("n4", "delete-all"); });
         f.confirm();
       }},
      {"the service's delete event",
       [](ViewsFixture& f) {
         f.event("message_deleted", Json{{"_id", "n4"}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewsFixture f;
    f.open("c2");
    f.event("message", view_message("n4", "c2", "me", "Единственное"));
    ASSERT_EQ(f.row("c2").rfind("0:Вы: Единственное:", 0), 0u);
    Json listed = chat_list();
    // Index 2 is c2. The changed list is scripted only after n4 has arrived, so the first load had
    // a last message and just the load caused by the deletion has none.
    listed[2].erase("lastMessage");
    f.api->reply("GET /chats", listed);
    const std::size_t loads = f.sent("GET /chats");
    c.remove(f);
    f.loop->run_posted();
    // One more load than before the deletion: none would leave the deleted text in the row, and
    // two would mean the deletion was handled twice.
    EXPECT_EQ(f.sent("GET /chats"), loads + 1);
    const std::string row = f.row("c2");
    // An empty preview gives "0::" and then the time, if there is one; cut at the last colon it
    // leaves "0:", which is no unread messages and no text.
    EXPECT_EQ(row.substr(0, row.rfind(':')), "0:");
    EXPECT_TRUE(f.window->message_model().empty());
  }
}

// Counts what the chat records tell, per chat.
struct RecordChanges : zz::chats::ChatStoreObserver {
  // A replaced list is counted under "*" and a removal under the chat's id like a change, so a map
  // of exactly {c1: 1} rules out a reload and a notice for another chat as well as a second one
  // for c1.
  std::map<std::string, int> changed;
  void chats_replaced() override { changed["*"]++; }
  void chat_changed(const zz::chats::ChatChange& change) override { changed[change.chat.id]++; }
  void chat_removed(const std::string& chat_id) override { changed[chat_id]++; }
};

// An edit or delete of the open chat's last message enters the chat list, which changes the
// record, and reaches the open chat's list: each of the two changes once (nothing is handed
// back and forth, nothing is told twice).
TEST(ChatViews, EditOrDeleteOfTheOpenChatChangesRowAndRecordOnce) {
  struct Case {
    const char* name;
    const char* event;
    Json payload;
    const char* row_call;  // the one change of the message list
    std::string line;      // "unread:preview" of the chat's row after it (the window is not active)
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {"edited",
       "message_edited",
       view_message("n1", "c1", "u2", "исправлено"),
       "replace_message_model_row",
       "1:исправлено",
       {"m1", "m2", "m3", "n1"}},
      {"deleted",
       "message_deleted",
       Json{{"messageId", "n1"}},
       "remove_message_model_row",
       "0:текст 3",
       {"m1", "m2", "m3"}},
  };
  for (const Case& c : cases) {
    ViewsFixture f;
    f.open("c1");
    f.event("message", view_message("n1", "c1", "u2", "новое"));
    // The observer is added and the window's calls are cleared after n1 has arrived, so only the
    // edit or deletion is counted.
    RecordChanges records;
    f.on_state([&](AppState& s) { s.chats.add_observer(records); });
    f.window->clear_calls();
    f.event(c.event, c.payload);
    f.on_state([&](AppState& s) {
      // The records object lives for one round and is destroyed before the fixture, so it must be
      // taken off the store here or the store would keep a reference to a dead object.
      s.chats.remove_observer(records);
      std::vector<std::string> listed;
      for (const auto& m : s.messages->messages()) listed.push_back(m.id);
      EXPECT_EQ(listed, c.listed) << c.name;
    });
    EXPECT_EQ(records.changed, (std::map<std::string, int>{{"c1", 1}})) << c.name;
    EXPECT_EQ(f.window->times_set(c.row_call), 1u) << c.name;
    EXPECT_EQ(f.window->times_set("message_model"), 0u) << c.name;  // one row, not the list
    // The chat's row alone, in its place: a whole list write is compared row by row.
    EXPECT_EQ(f.window->times_set("chat_model"), 0u) << c.name;
    EXPECT_EQ(f.window->times_set("replace_chat_model_row"), 1u) << c.name;
    const std::string row = f.row("c1");
    EXPECT_EQ(row.substr(0, row.rfind(':')), c.line) << c.name;
  }
}

// The open chat's id is kept once: the window, the messages feature, the shell and the chat
// list (which opens a chat only when it is not the open one) see the same after each step.
TEST(ChatViews, OpenChatIdIsTheSameForEveryReader) {
  struct Step {
    const char* name;
    std::function<void(ViewsFixture&)> act;
    std::string open;    // the open chat after it, "" for none
    bool loads_history;  // the step asked for a chat's messages
  };
  // The steps share one fixture and run in order, each starting from the chat the one before left
  // open. Opening c1 twice loads its history once; after c2 is deleted, or after a new sign-in,
  // opening c1 must load it again, because closing the chat dropped its messages.
  const Step steps[] = {
      {"open c1", [](ViewsFixture& f) { f.open("c1"); }, "c1", true},
      {"open c1 again", [](ViewsFixture& f) { f.open("c1"); }, "c1", false},
      {"open c2", [](ViewsFixture& f) { f.open("c2"); }, "c2", true},
      {"c2 deleted",
       [](ViewsFixture& f) {
         f.api->reply("DELETE /chats/c2", Json::object());
         f.chats([](auto& chats) { chats.on_chat_menu_action("delete"); });
         f.confirm();
       },
       "", false},
      {"open c1 after the close", [](ViewsFixture& f) { f.open("c1"); }, "c1", true},
      {"signed out", [](ViewsFixture& f) { f.on_state([](AppState& s) { s.session_controller->sign_out(""); }); }, "",
       false},
      {"signed in, c1 opened",
       [](ViewsFixture& f) {
         f.on_state([](AppState& s) { s.session_controller->sign_in(zz::store::Session{"tok", "r", "me", "Я"}); });
         // The chat list of the new session has to arrive before c1 can be opened from it.
         f.loop->run_posted();
         f.open("c1");
       },
       "c1", true},
  };
  ViewsFixture f;
  for (const Step& step : steps) {
    // Both chats' histories are counted together, so a step that loaded the wrong chat's messages
    // as well would show as 2.
    const std::size_t before = f.sent("GET /chats/c1/messages") + f.sent("GET /chats/c2/messages");
    step.act(f);
    const std::size_t loads = f.sent("GET /chats/c1/messages") + f.sent("GET /chats/c2/messages") - before;
    EXPECT_EQ(loads, step.loads_history ? 1u : 0u) << step.name;
    EXPECT_EQ(f.window->open_chat_id(), step.open) << step.name;
    f.on_state([&](AppState& s) {
      EXPECT_EQ(s.messages->open_chat_id().value_or(""), step.open) << step.name;
      EXPECT_EQ(zz::shell::open_chat_id(s).value_or(""), step.open) << step.name;
    });
  }
}

TEST(ChatViews, NewMessagesKeepPinnedChatsFirst) {
  ViewsFixture f;
  ASSERT_EQ(f.rows(), (std::vector<std::string>{"p1:0:", "c1:0:последнее", "c2:0:Вы: моё"}));
  f.event("message", view_message("n1", "c2", "u2", "привет"));
  // c2 passes c1 with the newer message but stops below p1, although p1 has no message at all.
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"p1:0:", "c2:1:привет", "c1:0:последнее"}));
  f.event("message", view_message("n2", "p1", "u2", "в закреплённом"));
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"p1:1:в закреплённом", "c2:1:привет", "c1:0:последнее"}));
  // A chat pinned later joins the pinned ones (the newest first); a message to an unpinned
  // one stops below both.
  f.api->reply("POST /chats/c1/pin", Json::object());
  // The menu acts on the open chat, so c1 is opened first. Opening it doesn't alter its row: the
  // line stays "последнее" though the loaded history ends in "текст 3".
  f.open("c1");
  f.chats([](auto& c) { c.on_chat_menu_action("pin"); });
  f.event("message", view_message("n3", "c2", "u2", "ещё"));
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"p1:1:в закреплённом", "c1:0:последнее", "c2:2:ещё"}));
}

TEST(ChatViews, ClearingDeletingOrLeavingTheOpenChat) {
  struct Case {
    const char* key;
    const char* chat;
    const char* method_and_path;
  };
  const Case cases[] = {
      {"clear", "c1", "POST /chats/c1/clear"},
      {"delete", "c2", "DELETE /chats/c2"},
      {"leave", "c1", "POST /chats/c1/leave"},
  };
  for (const Case& c : cases) {
    ViewsFixture f;
    f.api->reply(c.method_and_path, Json::object());
    f.open(c.chat);
    // c2's history is scripted empty, so it is given a message; otherwise the check below that the
    // list was emptied would prove nothing.
    if (std::string(c.chat) == "c2") f.event("message", view_message("n1", "c2", "u2", "привет"));
    ASSERT_FALSE(f.window->message_model().empty()) << c.key;
    f.chats([&](auto& chats) { chats.on_chat_menu_action(c.key); });
    f.confirm();
    ASSERT_EQ(f.sent(c.method_and_path), 1u) << c.key;
    EXPECT_TRUE(f.window->message_model().empty()) << c.key;
    EXPECT_EQ(f.window->pinned_count(), 0) << c.key;
    EXPECT_EQ(f.window->pinned_message_id(), "") << c.key;
    f.on_state([&](AppState& s) { EXPECT_TRUE(s.messages->messages().empty()) << c.key; });
    // Clearing keeps the chat open and its row listed with a count of 0. Deleting and leaving go
    // on to the checks that the chat is closed and its row gone.
    if (std::string(c.key) == "clear") {
      EXPECT_EQ(f.window->open_chat_id(), c.chat);
      EXPECT_EQ(f.row(c.chat).substr(0, 2), "0:");
      continue;
    }
    EXPECT_EQ(f.window->open_chat_id(), "") << c.key;
    EXPECT_EQ(f.row(c.chat), "none") << c.key;
    f.on_state([&](AppState& s) {
      EXPECT_FALSE(s.messages->open_chat_id()) << c.key;
      EXPECT_FALSE(zz::shell::open_chat_id(s)) << c.key;
    });
    // Opened again: a new private chat with the same user, or its row after a reload.
    const std::string history = std::string("GET /chats/") + c.chat + "/messages";
    // Counted after the chat was closed, so the one extra load further down belongs to the
    // reopening. Without it the chat would have been taken for one that is still open.
    const std::size_t loads = f.sent(history);
    if (std::string(c.chat) == "c2") {
      f.api->reply("POST /chats", Json{{"chat", chat_list()[2]}});
      f.chats([](auto& chats) { chats.open_private_chat_with("u2", "Вера"); });
    } else {
      f.chats([](auto& chats) { chats.on_reload_side_list(); });
      f.open(c.chat);
    }
    EXPECT_EQ(f.window->open_chat_id(), c.chat) << c.key;
    EXPECT_EQ(f.sent(history), loads + 1) << c.key;
    f.on_state([&](AppState& s) { EXPECT_EQ(zz::shell::open_chat_id(s).value_or(""), c.chat) << c.key; });
  }
}

TEST(ChatViews, ProfileFromARowShowsTheAvatarItHas) {
  struct Case {
    const char* name;
    std::function<void(ViewsFixture&)> act;
    const char* user;
    const char* avatar;
  };
  const Case cases[] = {
      {"contact", [](ViewsFixture& f) {
         f.api->reply("GET /contacts", Json::array({Json{{"_id", "u5"}, {"name", "Пётр"}, {"avatar", "/uploads/u5.png"}}}));
         f.chats([](auto& c) { c.on_side_tab_selected(1); });
         f.chats([](auto& c) { c.on_contact_clicked("u5"); });
       }, "u5", "/uploads/u5.png"},
      {"call log row", [](ViewsFixture& f) {
         f.api->reply("GET /calls/history", Json::array({Json{{"_id", "k1"}, {"partner", person("u7", "Ира", "/uploads/u7.png")}}}));
         f.chats([](auto& c) { c.on_side_tab_selected(2); });
         f.chats([](auto& c) { c.on_call_log_clicked("k1"); });
       }, "u7", "/uploads/u7.png"},
      {"member row", [](ViewsFixture& f) {
         f.open("c1");
         f.chats([](auto& c) { c.on_open_chat_info(); });
         f.chats([](auto& c) { c.on_open_members(); });
         f.chats([](auto& c) { c.picker_item_activated("u2"); });
       }, "u2", "/uploads/u2.png"},
  };
  for (const Case& c : cases) {
    ViewsFixture f;
    // The picture is in the cache; "/users/profile" fails.
    f.on_state([](AppState& s) {
      // Set before the case acts. The key holds the address it was asked for, so the image shown
      // tells which avatar was looked up: the contact's must be "key:/uploads/u5.png". An empty
      // address finds no picture.
      s.chat_list->set_avatar_lookup([](const std::string& url) -> std::optional<std::string> {
        if (url.empty()) return std::nullopt;
        return "key:" + url;
      });
    });
    c.act(f);
    f.on_state([&](AppState& s) { EXPECT_EQ(s.account->state().viewed_profile_id, c.user) << c.name; });
    EXPECT_TRUE(f.window->profile_panel_open()) << c.name;
    EXPECT_EQ(f.window->profile_avatar_image(), std::string("key:") + c.avatar) << c.name;
    EXPECT_TRUE(f.window->profile_avatar_shown()) << c.name;
  }
}

TEST(ChatViews, EveryViewOfAGroupFollowsRenameAndNewMember) {
  ViewsFixture f;
  f.open("c1");
  f.chats([](auto& c) { c.on_open_chat_info(); });
  ASSERT_EQ(f.window->chat_subtitle(), "группа · участников: 3");
  ASSERT_EQ(f.window->profile_status(), "группа · участников: 3");

  // The answer is an empty object, so the new name in the header, the panel and the row has to
  // come from the form.
  f.api->reply("PUT /chats/c1", Json::object());
  f.chats([](auto& c) { c.on_edit_group_info(); });
  f.window->set_edit_form_name("Дизайн");
  f.chats([](auto& c) { c.start_group_info_save(); });
  EXPECT_EQ(f.window->chat_title(), "Дизайн");
  EXPECT_EQ(f.window->chat_avatar_letter(), "Д");
  EXPECT_EQ(f.window->profile_letter(), "Д");
  bool listed = false;
  for (const auto& r : f.window->chat_model()) listed = listed || (r.id == "c1" && r.title == "Дизайн" && r.letter == "Д");
  EXPECT_TRUE(listed);

  f.api->reply("GET /contacts", Json::array({Json{{"_id", "u9"}, {"name", "Новый"}}}));
  f.api->reply("POST /chats/c1/participants", Json::object());
  f.chats([](auto& c) { c.on_open_add_members(); });
  f.chats([](auto& c) { c.picker_item_activated("u9"); });
  // Switched before the submit, so a list loaded because of it already has u9 in c1. This list
  // carries the old name "Команда" again, so from here on only the member counts are checked.
  f.api->reply("GET /chats", chat_list(4));
  f.chats([](auto& c) { c.on_create_chat_submit(); });
  EXPECT_EQ(f.sent("POST /chats/c1/participants"), 1u);
  EXPECT_EQ(f.window->chat_subtitle(), "группа · участников: 4");
  EXPECT_EQ(f.window->profile_status(), "группа · участников: 4");
  f.chats([](auto& c) { c.on_open_members(); });
  EXPECT_EQ(f.window->picker_title(), "Участники · 4");
}

}  // namespace

namespace {

// The unread total the status line and the tray tell follows every change of a count: new
// messages counted or read at once, a chat read, cleared, deleted, a count the service sent
// below zero, a list loaded again. After each step it is the records' own sum.
TEST(ChatViews, TheUnreadTotalFollowsEveryCount) {
  struct Step {
    const char* name;
    std::function<void(ViewsFixture&)> act;
  };
  // Index 2 is c2 and index 1 is c1. The count below zero stands next to a positive one, so a
  // total that let -4 eat into c1's 7 on one side only would differ from the other.
  Json negative = chat_list();
  negative[2]["unreadCount"] = -4;
  negative[1]["unreadCount"] = 7;
  const Step steps[] = {
      {"a message counted", [](ViewsFixture& f) { f.event("message", view_message("n1", "c2", "u2", "раз")); }},
      {"another, in a pinned chat", [](ViewsFixture& f) { f.event("message", view_message("n2", "p1", "u2", "два")); }},
      {"the same message again", [](ViewsFixture& f) { f.event("message", view_message("n2", "p1", "u2", "два")); }},
      {"a chat read", [](ViewsFixture& f) { f.open("c2"); }},
      {"a message to the open chat",
       [](ViewsFixture& f) { f.event("message", view_message("n3", "c2", "u2", "три")); }},
      {"counted elsewhere", [](ViewsFixture& f) { f.event("message", view_message("n4", "c1", "u3", "четыре")); }},
      {"the list loaded again, a count below zero",
       [negative](ViewsFixture& f) {
         f.api->reply("GET /chats", negative);
         f.chats([](auto& c) { c.on_reload_side_list(); });
       }},
      {"a message to the chat of the count below zero",
       [](ViewsFixture& f) { f.event("message", view_message("n5", "c2", "u2", "пять")); }},
      {"a chat removed", [](ViewsFixture& f) { f.on_state([](AppState& s) { s.chats.remove("c1"); }); }},
  };
  ViewsFixture f;
  f.on_state([](AppState& s) { s.socket_connected = true; });
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act(f);
    std::uint32_t told = 0, counted = 0;
    f.on_state([&](AppState& s) {
      // The first is the total the store tells, the second is added up from the records at that
      // moment. They are compared with each other, not with fixed numbers, so a step can be added
      // without working out its total.
      told = s.chats.unread_total();
      counted = zz::model::unread_total(s.chats.all());
    });
    EXPECT_EQ(told, counted);
    ASSERT_FALSE(f.desktop->tooltips.empty());
    // Only the latest tooltip counts, however many a step set; the check above keeps back() from
    // being called on an empty list.
    EXPECT_EQ(f.desktop->tooltips.back(), counted == 0 ? "Zazadero Zazi — новых сообщений нет"
                                                       : "Zazadero Zazi — непрочитано: " + std::to_string(counted));
  }
}

}  // namespace
