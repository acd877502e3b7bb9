// Opening a chat, real-time events of the open chat's messages, typing lines and read marks
// on the hand-driven loop and clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "chats/chat_list.h"
#include "messages_harness.h"

namespace zz::messages::test {
namespace {

using namespace std::chrono_literals;

model::MessageEntry incoming(const std::string& id, const std::string& chat = "c1", const std::string& sender = "anna") {
  return *model::read_message_entry(message_json(id, chat, sender, "текст " + id));
}

// Opens c1 with m1..m3, laid out 1000 px high in a 500 px view and scrolled to `offset`
// (the end is at -500).
void open_laid_out(MessagesFixture& f, double offset) {
  f.open_with("c1", page_json("m", 1, 3));
  f.loop.advance(100ms);
  f.view.set_layout_message_list_visible_height(500);
  f.view.set_layout_message_list_content_height(1000);
  f.view.set_layout_message_list_offset(offset);
}

TEST(OpenChat, HeaderAndSubtitles) {
  struct Case {
    model::ChatEntry chat;
    const char* subtitle;
    const char* letter;
    bool can_call;  // the call buttons: a private chat with a known partner only
  };
  model::ChatEntry group = chat_entry("g", "группа друзей", "group");
  group.participants_count = 5;
  std::vector<Case> cases = {
      {group, "группа · участников: 5", "Г", false},
      {chat_entry("p", "Анна", "private", "anna"), "личный чат", "А", true},
      {chat_entry("s", "Избранное", "private"), "", "И", false},
      {chat_entry("b", "Бот", "bot", "bot1"), "бот", "Б", false},
      {chat_entry("k", "Новости", "channel"), "канал", "Н", false},
  };
  for (const Case& c : cases) {
    MessagesFixture f;
    model::ChatEntry unread = c.chat;
    unread.unread_count = 4;
    f.host.set_chats({unread});
    f.feature->open_chat(c.chat.id);
    EXPECT_EQ(f.view.open_chat_id(), c.chat.id);
    EXPECT_EQ(f.view.chat_title(), c.chat.title);
    EXPECT_EQ(f.view.chat_subtitle(), c.subtitle) << c.chat.id;
    EXPECT_EQ(f.view.chat_avatar_letter(), c.letter);
    EXPECT_EQ(f.view.can_call(), c.can_call) << c.chat.id;
    EXPECT_EQ(f.host.chat_list[0].unread_count, 0);
    EXPECT_EQ(f.host.chat_list_refreshes, 1);
  }
  MessagesFixture unknown;
  unknown.feature->open_chat("zzz");
  EXPECT_EQ(unknown.view.chat_title(), "");
  EXPECT_EQ(unknown.view.chat_subtitle(), "");
  EXPECT_EQ(unknown.view.chat_avatar_letter(), "•");
  EXPECT_FALSE(unknown.view.can_call());
  // Opening a group after a private chat takes the buttons away again.
  MessagesFixture both;
  both.host.set_chats({chat_entry("p", "Анна", "private", "anna"), group});
  both.feature->open_chat("p");
  both.feature->open_chat("g");
  EXPECT_FALSE(both.view.can_call());
}

TEST(OpenChat, DraftsAndTypingStopForTheChatLeft) {
  MessagesFixture f;
  f.open_with("c1", Json::array({message_json("own", "c1", "me", "моё")}));
  f.type("черновик A");
  f.host.emitted.clear();
  f.api->reply("GET /chats/c2/messages", Json::array());
  f.feature->open_chat("c2");
  ASSERT_FALSE(f.host.emitted.empty());
  EXPECT_EQ(f.host.emitted[0].name, "typing_stop");
  EXPECT_EQ(f.host.emitted[0].payload, (Json{{"chatId", "c1"}}));
  EXPECT_EQ(f.feature->drafts().at("c1"), "черновик A");
  EXPECT_EQ(f.view.composer_text(), "");

  f.type("   ");  // blank: removes c2's draft rather than storing it
  f.feature->open_chat("c1");
  EXPECT_EQ(f.view.composer_text(), "черновик A");
  EXPECT_EQ(f.feature->drafts().count("c2"), 0u);

  // Reopening the open chat does nothing: no draft saved, no reload.
  f.api->clear();
  f.type("другое");
  f.feature->open_chat("c1");
  EXPECT_TRUE(f.api->sent().empty());
  EXPECT_EQ(f.feature->drafts().at("c1"), "черновик A");

  // While editing, the composer holds the edited text, not a draft.
  f.loop.run_posted();
  f.feature->on_message_menu_action("own", "edit");
  f.feature->open_chat("c2");
  EXPECT_EQ(f.feature->drafts().at("c1"), "черновик A");
  EXPECT_FALSE(f.feature->edited_message_id());
}

// Step 5 of a new message: where it goes in the open chat and whether it counts as read.
TEST(Arrival, PlacementAndReadNow) {
  struct Case {
    const char* name;
    std::string sender;
    std::string chat;
    bool active;
    bool repeat;
    bool detached;
    bool read_now;
    std::size_t listed;       // messages listed afterwards (3 before)
    const char* mark;         // "sent", "pending" or ""
    std::uint32_t unseen;
  } cases[] = {
      {"incoming, window active", "anna", "c1", true, false, false, true, 4, "sent", 0},
      {"incoming, window hidden", "anna", "c1", false, false, false, false, 4, "pending", 0},
      {"own from another device", "me", "c1", true, false, false, true, 4, "", 0},
      {"own, window hidden", "me", "c1", false, false, false, false, 4, "", 0},
      {"repeat delivery", "anna", "c1", true, true, false, true, 3, "", 0},
      {"other chat", "anna", "c2", true, false, false, false, 3, "", 0},
      {"detached: counted", "anna", "c1", true, false, true, true, 40, "", 1},
      {"detached, hidden", "anna", "c1", false, false, true, false, 40, "", 1},
  };
  for (const Case& c : cases) {
    MessagesFixture f;
    f.open_with("c1", page_json("m", 1, 3));
    if (c.detached) {
      f.api->reply("GET /chats/c1/messages?around=m1", page_json("m", 1, 40));
      f.feature->on_jump_to_message("m1");
      f.loop.advance(100ms);
    }
    f.host.emitted.clear();
    f.host.active = c.active;
    const bool read_now = f.feature->message_arrived(incoming(c.repeat ? "m2" : "new", c.chat, c.sender));
    EXPECT_EQ(read_now, c.read_now) << c.name;
    EXPECT_EQ(f.feature->messages().size(), c.listed) << c.name;
    EXPECT_EQ(f.row_ids(), f.listed_ids()) << c.name;
    const std::string mark = c.mark;
    EXPECT_EQ(f.host.emitted_names() == std::vector<std::string>{"mark_read"}, mark == "sent") << c.name;
    EXPECT_EQ(f.feature->pending_mark_read().has_value(), mark == "pending") << c.name;
    EXPECT_EQ(f.feature->unseen_while_detached(), c.unseen) << c.name;
    EXPECT_EQ(f.view.new_message_count(), static_cast<int>(c.unseen)) << c.name;
  }
}

TEST(Arrival, NewRowInsertedWithoutRebuild) {
  MessagesFixture f;
  f.open_with("c1", page_json("m", 1, 3));
  f.view.clear_calls();
  f.feature->message_arrived(incoming("new"));
  EXPECT_EQ(f.view.times_set("insert_message_model_row"), 1u);
  EXPECT_EQ(f.view.last_value("insert_message_model_row"), "3");
  EXPECT_FALSE(f.view.was_set("message_model"));
}

// A new message follows the end only when the list was within 80 px of it (or it is own).
TEST(Arrival, FollowsTheEndOnlyNearIt) {
  struct Case {
    double offset;
    const char* sender;
    bool scrolls;
  } cases[] = {{-500, "anna", true}, {-420, "anna", true}, {-419, "anna", false}, {0, "anna", false}, {0, "me", true}};
  for (const Case& c : cases) {
    MessagesFixture f;
    open_laid_out(f, c.offset);
    f.view.clear_calls();
    f.feature->message_arrived(incoming("new", "c1", c.sender));
    f.loop.advance(30ms);
    EXPECT_EQ(f.view.was_set("scroll_message_list_to_end"), c.scrolls) << c.offset << c.sender;
  }
}

// After a connection drop the open chat takes in, from its newest page, what came while it
// was down: each message once and in order, read marks as for live arrivals, the reader's
// place kept; a gap larger than the page takes the page before it too, a list after a jump
// stays.
TEST(CatchUp, TakesInWhatCameWhileTheConnectionWasDown) {
  struct Case {
    const char* name;
    Json page;                                 // the newest page after the reconnect
    std::function<void(MessagesFixture&)> before;  // what happened before the catch-up
    std::vector<std::string> listed;
    std::vector<std::string> marks;            // lastMessageId of each mark_read sent
    bool scrolls;
  };
  const Case cases[] = {
      {"two came, reader at the end", page_json("m", 1, 5), {}, {"m1", "m2", "m3", "m4", "m5"}, {"m4", "m5"}, true},
      {"reader scrolled up",
       page_json("m", 1, 5),
       [](MessagesFixture& f) { f.view.set_layout_message_list_offset(0); },
       {"m1", "m2", "m3", "m4", "m5"},
       {"m4", "m5"},
       false},
      {"one came by the socket already",
       page_json("m", 1, 5),
       [](MessagesFixture& f) {
         f.feature->message_arrived(*model::read_message_entry(message_json("m4", "c1", "anna", "текст 4", 4)));
       },
       {"m1", "m2", "m3", "m4", "m5"},
       {"m5"},
       true},
      {"window inactive: the mark waits",
       page_json("m", 1, 5),
       [](MessagesFixture& f) { f.host.active = false; },
       {"m1", "m2", "m3", "m4", "m5"},
       {},
       true},
      {"nothing came", page_json("m", 1, 3), {}, {"m1", "m2", "m3"}, {}, false},
      {"more than a page came: the page before it too",
       page_json("m", 6, 10),
       [](MessagesFixture& f) { f.api->reply("GET /chats/c1/messages?before=m6", page_json("m", 1, 5)); },
       {"m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9", "m10"},
       {"m4", "m5", "m6", "m7", "m8", "m9", "m10"},
       true},
      {"after a jump the list stays",
       page_json("m", 1, 5),
       [](MessagesFixture& f) {
         f.api->reply("GET /chats/c1/messages?around=m1", page_json("m", 1, 40));
         f.feature->on_jump_to_message("m1");
         f.loop.advance(100ms);
         f.api->reply("GET /chats/c1/messages", page_json("m", 1, 5));
       },
       {},
       {},
       false},
  };
  for (const Case& c : cases) {
    MessagesFixture f;
    open_laid_out(f, -500);  // at the end
    if (c.before) c.before(f);
    const std::vector<std::string> listed_before = f.listed_ids();
    f.api->reply("GET /chats/c1/messages", c.page);
    f.host.emitted.clear();
    f.view.clear_calls();
    f.feature->catch_up();
    f.loop.advance(100ms);
    EXPECT_EQ(f.listed_ids(), c.listed.empty() ? listed_before : c.listed) << c.name;
    EXPECT_EQ(f.row_ids(), f.listed_ids()) << c.name;
    std::vector<std::string> marks;
    for (const Emitted& e : f.host.emitted)
      if (e.name == "mark_read") marks.push_back(e.payload.value("lastMessageId", ""));
    EXPECT_EQ(marks, c.marks) << c.name;
    EXPECT_EQ(f.view.was_set("scroll_message_list_to_end"), c.scrolls) << c.name;
  }
}

// Live messages come over the new connection while the catch-up's page is on its way, before
// its request or after it, older or newer than the page's newest. The list ends with every
// message once and in order; read marks never go back; where the page cannot be joined to what
// was listed before the drop (its oldest message is not listed), the pages before it are asked.
TEST(CatchUp, EveryMessageOnceAndInOrderWhenLiveOnesCameBeforeThePage) {
  using Step = std::function<void(MessagesFixture&)>;
  // Messages "m<i>" as the socket brings them, sent at second i as in the pages.
  auto live = [](std::vector<int> numbers) {
    return [numbers](MessagesFixture& f) {
      for (int i : numbers) {
        const std::string id = "m" + std::to_string(i);
        f.feature->message_arrived(
            *model::read_message_entry(message_json(id, "c1", "anna", "текст " + std::to_string(i), i)));
      }
    };
  };
  // Messages "m<from>".."m<to>", sent at second i each.
  auto page = [](int from, int to) { return [=](MessagesFixture&) { return page_json("m", from, to); }; };
  // The page before "m<before>": "m<from>".."m<to>".
  auto older = [](int before, int from, int to) {
    return [=](MessagesFixture& f) {
      f.api->reply("GET /chats/c1/messages?before=m" + std::to_string(before), page_json("m", from, to));
    };
  };
  struct Case {
    const char* name;
    Step before_request;  // over the new connection, before the catch-up asks
    Step before_answer;   // after it asked
    std::function<Json(MessagesFixture&)> page;
    std::vector<std::string> listed;
  };
  const std::vector<std::string> m1_8 = {"m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8"};
  const Case cases[] = {
      {"live ones before the request", live({6, 7}), {}, page(1, 8), m1_8},
      {"a live one before the answer", {}, live({7}), page(1, 8), m1_8},
      {"live ones on both sides", live({5}), live({6}), page(1, 8), m1_8},
      {"live ones newer than the page",
       live({5}),
       live({9, 10}),
       page(1, 8),
       {"m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9", "m10"}},
      {"the page's newest came live", {}, live({8}), page(1, 8), m1_8},
      {"a page that names a message twice",
       {},
       live({6}),
       [](MessagesFixture&) {
         Json p = page_json("m", 1, 6);
         p.insert(p.begin() + 4, p[3]);
         return p;
       },
       {"m1", "m2", "m3", "m4", "m5", "m6"}},
      // The page starts after a gap it cannot show: m4 and m5 came while the connection was down
      // and are older than the page, which the page before it holds.
      {"a hole before the page: the page before it",
       older(6, 1, 5),
       live({9, 10}),
       page(6, 10),
       {"m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9", "m10"}},
      {"more than a page, none of it live: the pages before it",
       [&](MessagesFixture& f) {
         older(10, 5, 9)(f);
         older(5, 1, 4)(f);
       },
       {},
       page(10, 14),
       {"m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9", "m10", "m11", "m12", "m13", "m14"}},
      {"an own message's echo settled where its message stands",
       [](MessagesFixture& f) {
         f.feature->on_send_text("моё");
         f.feature->message_arrived(*model::read_message_entry(message_json("m6", "c1", "anna", "текст 6", 6)));
       },
       {},
       [](MessagesFixture& f) {
         std::string echo_id;
         for (const model::MessageEntry& e : f.feature->messages())
           if (is_local_id(e.id)) echo_id = e.local_echo_id;
         Json own = message_json("own", "c1", "me", "моё", 5);
         own["clientMessageId"] = echo_id;
         Json p = page_json("m", 1, 4);
         p.push_back(own);
         p.push_back(message_json("m6", "c1", "anna", "текст 6", 6));
         return p;
       },
       {"m1", "m2", "m3", "m4", "own", "m6"}},
  };
  for (const Case& c : cases) {
    MessagesFixture f;
    open_laid_out(f, -500);  // m1..m3, the reader at the end
    f.host.emitted.clear();
    f.loop.hold_workers = true;  // the catch-up's page (and a send) wait until run
    f.feature->connection_lost();
    if (c.before_request) c.before_request(f);
    f.feature->catch_up();
    if (c.before_answer) c.before_answer(f);
    f.api->reply("GET /chats/c1/messages", c.page(f));
    f.loop.run_workers();
    f.loop.run_one();  // the catch-up's answer (a send's, when there is one, stays behind it)
    f.loop.hold_workers = false;
    f.loop.run_workers();
    f.loop.run_posted();  // a reload's page, a send's answer
    EXPECT_EQ(f.listed_ids(), c.listed) << c.name;
    EXPECT_EQ(f.row_ids(), f.listed_ids()) << c.name;
    // Each mark names a message after the one marked before it.
    std::vector<std::string> marks;
    for (const Emitted& e : f.host.emitted)
      if (e.name == "mark_read") marks.push_back(e.payload.value("lastMessageId", ""));
    const std::vector<std::string> ids = f.listed_ids();
    std::ptrdiff_t last = -1;
    for (const std::string& mark : marks) {
      const std::ptrdiff_t at = std::find(ids.begin(), ids.end(), mark) - ids.begin();
      EXPECT_GT(at, last) << c.name << ": mark of " << mark << " went back";
      last = at;
    }
  }
}

// The history of c1 as the service keeps it: m1..m<count>, message i sent at second i, pages
// of five (the newest, or those before a message). The history requests are numbered as they
// come, from 0; `spoiled` names what the n-th one answers instead of its page.
enum class Answer { page, fails, unreadable, stale };

struct ServiceHistory {
  int count;
  int listed_at_cut;  // a stale page is the newest one as it was then
  std::map<int, Answer> spoiled;
  int requests = 0;

  static Json newest(int to) { return page_json("m", std::max(1, to - 4), to); }
  api::ApiResult<Json> answer(Json page) {
    const auto it = spoiled.find(requests++);
    switch (it == spoiled.end() ? Answer::page : it->second) {
      case Answer::fails:
        return api::ApiError::http(500, Json{{"error", "Внутренняя ошибка"}});
      case Answer::unreadable:
        return Json{{"messages", "x"}};
      case Answer::stale:
        return newest(listed_at_cut);
      case Answer::page:
        break;
    }
    return page;
  }
  void serve(FakeApi& api) {
    api.on("GET /chats/c1/messages", [this](const SentRequest&) { return answer(newest(count)); });
    for (int i = 1; i <= count; ++i)
      api.on("GET /chats/c1/messages?before=m" + std::to_string(i),
             [this, i](const SentRequest&) { return answer(newest(i - 1)); });
  }
};

model::MessageEntry live_message(int i) {
  return *model::read_message_entry(
      message_json("m" + std::to_string(i), "c1", "anna", "текст " + std::to_string(i), i));
}

// Pages back to the chat's start: m1..m`count`, each once and in order, listed as shown, and
// the chat's badge cleared.
void expect_every_message_once_paging_back(MessagesFixture& f, int count) {
  for (int page = 0; page < 20 && f.view.has_older_messages(); ++page) {
    f.feature->on_load_older_messages();
    f.loop.run_posted();
  }
  std::vector<std::string> every;
  for (int i = 1; i <= count; ++i) every.push_back("m" + std::to_string(i));
  EXPECT_EQ(f.listed_ids(), every);
  EXPECT_EQ(f.row_ids(), f.listed_ids());
  EXPECT_EQ(f.host.chat_list[0].unread_count, 0);
}

// m1..m3 are listed when the connection is cut; `hole` messages come while it is down, `live`
// ones over the new connection before the catch-up's answer, and the chat list reloaded after
// the reconnect counts the hole as unread. Whatever the answers, the chat ends with every
// message once and in order, the older ones reachable page by page, and the badge cleared; a
// failed answer is told, keeps what was shown and its older pages, and is asked again.
TEST(CatchUp, EveryMessageOnceInOrderWhateverTheAnswers) {
  struct Case {
    const char* name;
    int hole;
    int live;
    std::map<int, Answer> spoiled;
    const char* told;  // the status line's text after the first failure ("": none)
  };
  const Case cases[] = {
      {"the page joins", 2, 2, {}, ""},
      {"a page of live ones only: the pages before it", 6, 6, {}, ""},
      {"a stale page: asked again", 2, 2, {{0, Answer::stale}}, ""},
      {"the page fails: asked again", 2, 2, {{0, Answer::fails}}, "Внутренняя ошибка"},
      {"the page cannot be read: asked again", 2, 2, {{0, Answer::unreadable}}, "Неверный ответ сервера"},
      {"a page before it fails: asked again", 6, 6, {{1, Answer::fails}}, "Внутренняя ошибка"},
      // The newest page and four before it do not reach m3: the chat is loaded anew.
      {"more than the pages hold, and the reload fails", 30, 2, {{5, Answer::fails}}, "Внутренняя ошибка"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessagesFixture f;
    open_laid_out(f, -500);  // m1..m3, the reader at the end
    ServiceHistory service{3 + c.hole + c.live, 3, c.spoiled};
    service.serve(*f.api);
    f.feature->connection_lost();
    for (int i = 4 + c.hole; i <= service.count; ++i) f.feature->message_arrived(live_message(i));
    f.host.edit_chat(0, [&](model::ChatEntry& chat) { chat.unread_count = c.hole; });
    const std::vector<std::string> shown = f.listed_ids();
    f.feature->catch_up();
    f.loop.run_posted();  // the answers, up to the first failure
    if (*c.told) {
      EXPECT_EQ(f.host.request_errors, std::vector<std::string>{c.told});
      const std::vector<std::string> listed = f.listed_ids();
      for (const std::string& id : shown)
        EXPECT_TRUE(std::find(listed.begin(), listed.end(), id) != listed.end()) << id << " is shown no more";
      EXPECT_EQ(f.row_ids(), f.listed_ids());
      EXPECT_TRUE(f.view.has_older_messages());
    }
    f.loop.advance(60s);  // the back-off
    expect_every_message_once_paging_back(f, service.count);
    EXPECT_EQ(f.host.request_errors.size(), *c.told ? 1u : 0u);
  }
}

// The chat list answered after the reconnect names the chat's newest message (and counts the
// hole as unread). A newest page that does not reach it was taken before the cut, whether
// anything came live yet or not: it is asked again. A list that answers only after a page was
// taken in still has what it names caught up; a named message deleted since is not waited for.
// A list that fails after the reconnect names nothing: the catch-up is not done on a page it
// cannot judge, and asks the list again after 0.5 s, then 1 s, … until it answers.
TEST(CatchUp, ReachesTheNewestMessageTheChatListNamesBeforeItIsDone) {
  enum class List { before_the_page, after_the_page, fails };
  struct Case {
    const char* name;
    int hole;        // m4.. came while the connection was down
    int live_after;  // then live ones, after the first answer
    std::map<int, Answer> spoiled;
    List list;
    bool named_deleted;  // the list's newest message is deleted before the first answer
    int list_fails = 0;  // List::fails: the list's answers that fail, the first at the reconnect
  };
  const Case cases[] = {
      {"nothing came live: the stale page is asked again", 2, 0, {{0, Answer::stale}}, List::before_the_page, false},
      {"live ones start after the stale page", 2, 3, {{0, Answer::stale}}, List::before_the_page, false},
      {"more than a page came, nothing live", 9, 0, {{0, Answer::stale}}, List::before_the_page, false},
      {"two stale pages", 2, 0, {{0, Answer::stale}, {1, Answer::stale}}, List::before_the_page, false},
      {"the list answers after the page was taken in", 2, 0, {{0, Answer::stale}}, List::after_the_page, false},
      {"the named message is deleted: the page is taken", 1, 0, {}, List::before_the_page, true},
      {"the list fails once, nothing live", 2, 0, {{0, Answer::stale}}, List::fails, false, 1},
      {"the list fails twice, more than a page came", 9, 0, {{0, Answer::stale}}, List::fails, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessagesFixture f;
    open_laid_out(f, -500);  // m1..m3, the reader at the end
    const int named = 3 + c.hole;
    ServiceHistory service{named + c.live_after, 3, c.spoiled};
    if (c.named_deleted) service.count = named - 1;  // the service no longer has it
    service.serve(*f.api);
    f.feature->connection_lost();
    f.host.edit_chat(0, [&](model::ChatEntry& chat) {
      chat.last_message_id = "m" + std::to_string(named);
      chat.time_source = live_message(named).created_at;
      chat.unread_count = c.named_deleted ? 0 : c.hole;  // a deleted message counts no more
    });
    if (c.list == List::before_the_page) f.feature->chat_list_answered();
    if (c.named_deleted) f.feature->message_deleted("m" + std::to_string(named));
    // The list asked again answers as the chat list does: a failure hands on the catch-up
    // alone, an answer the records first.
    f.host.chat_list_asked = [&] {
      if (f.host.chat_list_asks >= c.list_fails) f.feature->chat_list_answered();
      f.feature->catch_up();
    };
    f.feature->catch_up();
    f.loop.run_posted();  // the first answer
    if (c.list == List::fails) {
      EXPECT_TRUE(f.feature->catching_up());
      f.loop.advance(499ms);
      EXPECT_EQ(f.host.chat_list_asks, 0);
      f.loop.advance(1ms);
      EXPECT_EQ(f.host.chat_list_asks, 1);
      if (c.list_fails > 1) {
        f.loop.advance(999ms);
        EXPECT_EQ(f.host.chat_list_asks, 1);
        f.loop.advance(1ms);
        EXPECT_EQ(f.host.chat_list_asks, 2);
      }
    }
    for (int i = named + 1; i <= service.count; ++i) f.feature->message_arrived(live_message(i));
    if (c.list == List::after_the_page) f.feature->chat_list_answered();
    f.loop.advance(60s);  // the back-off
    expect_every_message_once_paging_back(f, service.count);
    EXPECT_FALSE(f.feature->catching_up());
    EXPECT_EQ(f.host.chat_list_asks, c.list_fails);
  }
}

// After a jump the reader goes back to the newest messages (m36..m40 before the jump), and the
// connection is cut while that page is on its way; m41..m43 come while it is down, and the chat
// list reloaded after the reconnect names m43 and counts them unread. Wherever the page lands
// and whenever it was taken, the chat ends at its newest messages with every one once and in
// order, the badge cleared; while they are not shown the badge counts them. A page that fails
// leaves the list after the jump and no catch-up waiting; the button loads the newest again.
TEST(CatchUp, ACutWhileTheNewestPageIsOnItsWayAfterAJumpKeepsItsCatchUp) {
  enum class Lands { after_the_reconnect, while_down };
  struct Case {
    const char* name;
    bool taken_before_the_messages;  // the page ends at m40, else at m43
    Lands lands;
    bool fails;
    int unread_when_in;  // the badge once the page landed, before anything else
  };
  const Case cases[] = {
      {"taken before the cut, in after the reconnect", true, Lands::after_the_reconnect, false, 3},
      {"taken before the cut, in while the connection is down", true, Lands::while_down, false, 0},
      {"taken after the messages came, in after the reconnect", false, Lands::after_the_reconnect, false, 0},
      {"it fails after the reconnect", true, Lands::after_the_reconnect, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessagesFixture f;
    f.open_with("c1", page_json("m", 36, 40));
    f.api->reply("GET /chats/c1/messages?around=m1", page_json("m", 1, 30));
    f.feature->on_jump_to_message("m1");
    f.loop.advance(100ms);
    ASSERT_TRUE(f.feature->detached());
    ServiceHistory service{43, 40, {}};
    f.loop.hold_workers = true;
    f.feature->on_jump_to_latest();
    f.feature->connection_lost();
    // The page's answer as the service gave it; the service holds m41..m43 from then on.
    if (c.fails)
      f.api->fail("GET /chats/c1/messages", api::ApiError::http(500, Json::object()));
    else if (c.taken_before_the_messages)
      f.api->reply("GET /chats/c1/messages", page_json("m", 36, 40));
    else
      service.serve(*f.api);
    f.loop.run_workers();
    f.loop.hold_workers = false;
    service.serve(*f.api);
    if (c.lands == Lands::while_down) f.loop.run_posted();
    f.host.edit_chat(0, [&](model::ChatEntry& chat) {
      chat.last_message_id = "m43";
      chat.time_source = live_message(43).created_at;
      chat.unread_count = 3;
    });
    f.feature->chat_list_answered();
    f.feature->catch_up();
    if (c.lands == Lands::after_the_reconnect) {
      ASSERT_TRUE(f.loop.run_one());  // the page, before anything it asks
      EXPECT_EQ(f.host.chat_list[0].unread_count, c.unread_when_in);
      EXPECT_EQ(f.feature->detached(), c.fails);
    }
    f.loop.advance(60s);  // the back-off
    if (c.fails) {
      EXPECT_EQ(f.host.request_errors, std::vector<std::string>{"Ошибка сервера (500)"});
      EXPECT_FALSE(f.feature->catching_up());
      f.feature->on_jump_to_latest();
      f.loop.advance(60s);
    }
    EXPECT_FALSE(f.feature->detached());
    EXPECT_FALSE(f.feature->catching_up());
    expect_every_message_once_paging_back(f, service.count);
  }
}

// A failed catch-up is asked again after 0.5 s, then 1 s, …, and no more once the connection is
// cut again, another chat is opened or the session ends.
TEST(CatchUp, AskedAgainWithABackOffUntilACutAnotherChatOrTheSessionsEnd) {
  const std::vector<std::pair<const char*, std::function<void(MessagesFixture&)>>> stops = {
      {"the connection is cut", [](MessagesFixture& f) { f.feature->connection_lost(); }},
      {"another chat", [](MessagesFixture& f) { f.open_with("c2", Json::array()); }},
      {"the session ends", [](MessagesFixture& f) { f.feature->session_ended(); }},
  };
  for (const auto& [name, stop] : stops) {
    SCOPED_TRACE(name);
    MessagesFixture f;
    open_laid_out(f, -500);
    f.feature->connection_lost();
    f.api->fail("GET /chats/c1/messages", api::ApiError::http(503, Json::object()));
    f.api->clear();
    auto asked = [&] {
      const std::vector<std::string> paths = f.api->paths();
      return std::count(paths.begin(), paths.end(), "GET /chats/c1/messages");
    };
    f.feature->catch_up();
    f.loop.run_posted();
    EXPECT_EQ(asked(), 1);
    f.loop.advance(499ms);
    EXPECT_EQ(asked(), 1);
    f.loop.advance(1ms);
    EXPECT_EQ(asked(), 2);
    f.loop.advance(999ms);
    EXPECT_EQ(asked(), 2);
    f.loop.advance(1ms);
    EXPECT_EQ(asked(), 3);
    EXPECT_EQ(f.listed_ids(), (std::vector<std::string>{"m1", "m2", "m3"}));
    stop(f);
    f.loop.advance(120s);
    EXPECT_EQ(asked(), 3);
  }
}

// Opening a chat whose page is slow while a new message comes: the mark of the new message is
// sent, and the page's older newest message sends none after it.
TEST(ReadMarks, NeverGoBack) {
  MessagesFixture f;
  f.loop.hold_workers = true;
  f.feature->open_chat("c1");
  f.feature->message_arrived(*model::read_message_entry(message_json("m9", "c1", "anna", "новое", 9)));
  f.api->reply("GET /chats/c1/messages", page_json("m", 1, 5));
  f.loop.run_workers();
  f.loop.run_posted();
  EXPECT_EQ(f.listed_ids(), (std::vector<std::string>{"m1", "m2", "m3", "m4", "m5", "m9"}));
  std::vector<std::string> marks;
  for (const Emitted& e : f.host.emitted)
    if (e.name == "mark_read") marks.push_back(e.payload.value("lastMessageId", ""));
  EXPECT_EQ(marks, std::vector<std::string>{"m9"});
  // A newer one is marked again; the same one is not.
  f.feature->message_arrived(*model::read_message_entry(message_json("m10", "c1", "anna", "ещё", 10)));
  f.feature->message_arrived(*model::read_message_entry(message_json("m10", "c1", "anna", "ещё", 10)));
  marks.clear();
  for (const Emitted& e : f.host.emitted)
    if (e.name == "mark_read") marks.push_back(e.payload.value("lastMessageId", ""));
  EXPECT_EQ(marks, (std::vector<std::string>{"m9", "m10"}));
}

TEST(Events, EditDeleteReactionsPollReadReceipts) {
  MessagesFixture f;
  Json own = message_json("own", "c1", "me", "моё", 10);
  Json own2 = message_json("own2", "c1", "me", "ещё", 11);
  Json poll = message_json("poll", "c1", "anna", "", 12);
  poll["type"] = "poll";
  poll["poll"] = Json{{"question", "?"}, {"options", Json::array({Json{{"text", "a"}}})}};
  f.open_with("c1", Json::array({message_json("a", "c1", "anna", "x", 1), own, own2, poll}));
  f.view.clear_calls();

  f.feature->message_edited(
      *model::read_message_entry(Json{{"_id", "a"}, {"content", "исправлено"}, {"chatId", "c1"}}));
  EXPECT_EQ(f.feature->messages()[0].text, "исправлено");
  EXPECT_TRUE(f.view.message_model()[0].edited);
  EXPECT_EQ(f.view.message_model()[0].sender_name, "Анна");  // other fields stay

  // Deletes name the message three ways.
  for (const Json& payload : {Json{{"messageId", "a"}}, Json{{"_id", "own2"}}, Json("poll")})
    f.feature->message_deleted(chats::deleted_message_id(payload));
  EXPECT_EQ(f.listed_ids(), std::vector<std::string>{"own"});
  EXPECT_EQ(f.row_ids(), std::vector<std::string>{"own"});
  f.feature->message_deleted("gone");
  EXPECT_EQ(f.feature->messages().size(), 1u);

  Json r = Json::array({Json{{"emoji", "🔥"}, {"users", {"anna"}}}});
  f.feature->reactions_changed(Json{{"_id", "own"}, {"reactions", r}});
  EXPECT_EQ(f.view.message_model()[0].reactions.size(), 1u);
  f.feature->reactions_changed(Json{{"messageId", "own"}, {"_id", "other"}, {"reactions", Json::array()}});
  EXPECT_TRUE(f.view.message_model()[0].reactions.empty());

  // Read receipts: from someone else in the open chat only.
  f.feature->messages_read(Json{{"chatId", "c1"}, {"userId", "me"}});
  EXPECT_FALSE(f.view.message_model()[0].read);
  f.feature->messages_read(Json{{"chatId", "c2"}, {"userId", "anna"}});
  EXPECT_FALSE(f.view.message_model()[0].read);
  f.feature->messages_read(Json{{"chatId", "c1"}, {"userId", "anna"}});
  EXPECT_TRUE(f.view.message_model()[0].read);
  EXPECT_EQ(f.view.times_set("message_model"), 0u);  // single rows only
}

TEST(Events, PollUpdateReplacesThePoll) {
  MessagesFixture f;
  Json poll = message_json("poll", "c1", "anna", "", 12);
  poll["type"] = "poll";
  poll["poll"] = Json{{"question", "?"}, {"options", Json::array({Json{{"text", "a"}}, Json{{"text", "b"}}})}};
  f.open_with("c1", Json::array({poll}));
  f.feature->poll_changed(Json{{"messageId", "poll"},
                               {"poll", Json{{"question", "?"}, {"closed", true},
                                             {"options", Json::array({Json{{"text", "a"}, {"votes", {"me", "anna"}}},
                                                                      Json{{"text", "b"}}})}}}});
  const window::MessageRow row = f.view.message_model()[0];
  EXPECT_TRUE(row.poll_closed);
  EXPECT_EQ(row.poll_options[0].votes, 2);
  EXPECT_TRUE(row.poll_options[0].chosen);
  f.feature->poll_changed(Json{{"messageId", "poll"}});  // no poll: nothing
  EXPECT_TRUE(f.view.message_model()[0].poll_closed);
}

TEST(Typing, OwnTypingAboutEveryThreeSeconds) {
  MessagesFixture f;
  f.open_with("c1", Json::array());
  f.host.emitted.clear();
  // A key every 250 ms for 10 s.
  for (int i = 0; i < 40; ++i) {
    f.feature->on_composer_edited(std::string(static_cast<std::size_t>(i + 1), 'a'));
    f.loop.advance(250ms);
  }
  const auto names = f.host.emitted_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "typing_start"), 4);
  EXPECT_EQ(f.host.emitted[0].payload, (Json{{"chatId", "c1"}, {"action", "typing"}}));
  f.feature->on_composer_edited("");
  f.feature->on_composer_edited("  ");
  const auto after = f.host.emitted_names();
  EXPECT_EQ(std::count(after.begin(), after.end(), "typing_stop"), 1);
}

TEST(Typing, OthersTypingLineAndItsEnd) {
  struct Case {
    const char* chat;
    Json payload;
    std::string line;
  };
  std::vector<Case> cases = {
      {"c2", Json{{"chatId", "c2"}, {"userId", "anna"}, {"username", "Анна"}}, "печатает…"},
      {"c1", Json{{"chatId", "c1"}, {"userId", "anna"}, {"username", "Анна"}}, "Анна печатает…"},
      {"c1", Json{{"chatId", "c1"}, {"userId", "anna"}}, "печатает…"},
      {"c1", Json{{"chatId", "c1"}, {"userId", "anna"}, {"username", "Анна"}, {"type", "recording_voice"}},
       "Анна записывает голосовое…"},
      {"c1", Json{{"chatId", "c1"}, {"userId", "anna"}, {"type", "uploading_document_now"}}, "отправляет файл…"},
      {"c1", Json{{"chatId", "c1"}, {"userId", "anna"}, {"type", "dancing"}}, "печатает…"},
      {"c1", Json{{"chatId", "c1"}, {"userId", "anna"}, {"active", "yes"}}, "печатает…"},
      {"c1", Json{{"chatId", "c1"}, {"userId", "anna"}, {"active", 0}}, "печатает…"},
      // A name cannot turn the program's words around, draw boxes or push the line away.
      {"c1", Json{{"chatId", "c1"}, {"userId", "anna"}, {"username", "\u202Eanna"}}, "anna печатает…"},
      {"c1", Json{{"chatId", "c1"}, {"userId", "anna"}, {"username", "שרה"}}, "\u2068שרה\u2069 печатает…"},
      {"c1", Json{{"chatId", "c1"}, {"userId", "anna"}, {"username", "An\u0007na"}}, "Anna печатает…"},
      {"c1", Json{{"chatId", "c1"}, {"userId", "anna"}, {"username", std::string(100000, 'w')}},
       std::string(63, 'w') + "\u2026 печатает…"},
  };
  for (const Case& c : cases) {
    MessagesFixture f;
    f.open_with(c.chat, Json::array());
    const std::string subtitle = f.view.chat_subtitle();
    EXPECT_FALSE(f.feature->typing_and_read_tick_wanted()) << "nothing to take down yet";
    f.feature->typing_activity(c.payload);
    EXPECT_EQ(f.view.chat_subtitle(), c.line) << c.payload.dump();
    EXPECT_TRUE(f.view.chat_typing());
    EXPECT_TRUE(f.feature->typing_and_read_tick_wanted()) << "the line needs the tick to go";
    // The line goes back to the subtitle between 6.0 and 6.8 s after the event.
    for (int tick = 0; tick < 7; ++tick) {
      f.loop.advance(800ms);
      f.feature->typing_and_read_tick();
    }
    EXPECT_EQ(f.view.chat_subtitle(), c.line) << "still shown at 5.6 s";
    f.loop.advance(800ms);
    f.feature->typing_and_read_tick();
    EXPECT_EQ(f.view.chat_subtitle(), subtitle) << "gone at 6.4 s";
    EXPECT_FALSE(f.view.chat_typing());
    EXPECT_FALSE(f.feature->typing_and_read_tick_wanted()) << "the tick stops with the line";
  }
}

TEST(Typing, StopsAndOwnEvents) {
  MessagesFixture f;
  f.open_with("c1", Json::array());
  const std::string subtitle = f.view.chat_subtitle();
  f.feature->typing_activity(Json{{"chatId", "c1"}, {"userId", "me"}});  // own device
  EXPECT_EQ(f.view.chat_subtitle(), subtitle);
  f.feature->typing_activity(Json{{"chatId", "c1"}, {"userId", "anna"}});
  f.feature->typing_activity(Json{{"chatId", "c1"}, {"userId", "anna"}, {"active", false}});
  EXPECT_EQ(f.view.chat_subtitle(), subtitle);
  f.feature->typing_activity(Json{{"chatId", "c1"}, {"userId", "anna"}});
  f.feature->typing_stopped(Json{{"chatId", "c1"}});
  EXPECT_EQ(f.view.chat_subtitle(), subtitle);
  EXPECT_FALSE(f.view.chat_typing());
  EXPECT_FALSE(f.feature->typing_and_read_tick_wanted());
}

TEST(ReadMarks, PendingMarkWaitsForTheWindow) {
  MessagesFixture f;
  f.open_with("c1", page_json("m", 1, 2));
  f.host.active = false;
  f.host.edit_chat(0, [](model::ChatEntry& c) { c.unread_count = 3; });
  f.feature->message_arrived(incoming("n1"));
  f.feature->message_arrived(incoming("n2"));  // replaces the earlier mark
  f.host.emitted.clear();
  f.feature->typing_and_read_tick();
  EXPECT_TRUE(f.host.emitted.empty());
  // An inactive window's mark waits for the activation, not for a tick.
  EXPECT_FALSE(f.feature->typing_and_read_tick_wanted());
  f.host.active = true;
  EXPECT_TRUE(f.feature->typing_and_read_tick_wanted());
  f.feature->typing_and_read_tick();
  ASSERT_EQ(f.host.emitted.size(), 1u);
  EXPECT_FALSE(f.feature->typing_and_read_tick_wanted());
  EXPECT_EQ(f.host.emitted[0].payload, (Json{{"chatId", "c1"}, {"lastMessageId", "n2"}}));
  EXPECT_EQ(f.host.chat_list[0].unread_count, 0);
  f.feature->typing_and_read_tick();
  EXPECT_EQ(f.host.emitted.size(), 1u);

  // Another chat opened before activation: the mark is dropped.
  f.host.active = false;
  f.feature->message_arrived(incoming("n3"));
  f.api->reply("GET /chats/c2/messages", Json::array());
  f.feature->open_chat("c2");
  f.host.emitted.clear();
  f.host.active = true;
  f.feature->flush_pending_mark_read();
  EXPECT_TRUE(f.host.emitted.empty());
  EXPECT_FALSE(f.feature->pending_mark_read());
}

TEST(Composer, TonightOfferByLocalTime) {
  struct Case {
    int hour, minute;
    bool offered;
  } cases[] = {{18, 59, true}, {19, 29, true}, {19, 30, false}, {23, 0, false}, {0, 0, true}};
  for (const Case& c : cases) {
    MessagesFixture f;
    f.loop.hour_minute = {c.hour, c.minute};
    f.feature->on_composer_edited("x");  // with or without an open chat
    EXPECT_EQ(f.view.tonight_offered(), c.offered) << c.hour << ":" << c.minute;
  }
}

TEST(Session, EndForgetsEverything) {
  MessagesFixture f;
  f.open_with("c1", page_json("m", 1, 3));
  f.type("черновик");
  f.api->reply("GET /chats/c2/messages", Json::array());
  f.feature->open_chat("c2");
  f.api->reply("POST /messages", Json::object());
  f.feature->on_send_sticker("/s.webp");
  f.host.view_gen++;
  f.feature->session_ended();
  f.loop.run_posted();
  EXPECT_TRUE(f.feature->messages().empty());
  EXPECT_TRUE(f.view.message_model().empty());
  EXPECT_TRUE(f.feature->drafts().empty());
  EXPECT_FALSE(f.feature->open_chat_id());
}

}  // namespace
}  // namespace zz::messages::test
