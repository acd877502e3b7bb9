// History and paging of the open chat: the first page, older pages, jumps to a message, and
// answers that arrive after the user moved on.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "messages_harness.h"
#include "platform/trace.h"

namespace zz::messages::test {
namespace {

using namespace std::chrono_literals;

TEST(History, FirstPageFillsListRowsAndReadMark) {
  MessagesFixture f;
  f.open_with("c1", page_json("m", 1, 3));
  EXPECT_EQ(f.listed_ids(), (std::vector<std::string>{"m1", "m2", "m3"}));
  EXPECT_EQ(f.row_ids(), f.listed_ids());
  EXPECT_TRUE(f.view.has_older_messages());
  ASSERT_EQ(f.host.emitted.size(), 1u);
  EXPECT_EQ(f.host.emitted[0].name, "mark_read");
  EXPECT_EQ(f.host.emitted[0].payload, (Json{{"chatId", "c1"}, {"lastMessageId", "m3"}}));
  f.loop.advance(30ms);
  EXPECT_TRUE(f.view.was_set("scroll_message_list_to_end"));
}

// The trace log tells how long a chat's first page and a send took, in these words.
TEST(History, TraceLinesOfAPageAndASend) {
  std::vector<std::string> lines;
  platform::set_trace_sink([&lines](const std::string& line) { lines.push_back(line); });
  MessagesFixture f;
  f.open_with("c1", page_json("m", 1, 3));
  f.open_with("c2", Json{{"messages", Json::array()}});
  f.api->reply("POST /messages", Json::object());
  f.feature->on_send_text("привет");
  f.loop.run_posted();
  f.api->fail("POST /messages", api::ApiError::transport("timeout"));
  f.feature->on_send_text("ещё");
  f.loop.run_posted();
  platform::set_trace_sink({});
  const std::vector<std::regex> expected = {std::regex("history: 3 msgs in [0-9]+ ms"),
                                            std::regex("history: 0 msgs in [0-9]+ ms"),
                                            std::regex("send: [0-9]+ ms"), std::regex("send: [0-9]+ ms")};
  ASSERT_EQ(lines.size(), expected.size()) << ::testing::PrintToString(lines);
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(std::regex_match(lines[i], expected[i])) << lines[i];
}

TEST(History, EmptyFirstPage) {
  MessagesFixture f;
  f.open_with("c1", Json{{"messages", Json::array()}});
  EXPECT_TRUE(f.feature->messages().empty());
  EXPECT_FALSE(f.view.has_older_messages());
  EXPECT_TRUE(f.host.emitted.empty());  // no read mark without messages
}

TEST(History, FirstPageFailureGoesToTheCommonErrorStep) {
  MessagesFixture f;
  f.api->fail("GET /chats/c1/messages", api::ApiError::session_expired());
  f.feature->open_chat("c1");
  f.loop.run_posted();
  EXPECT_EQ(f.host.request_errors, (std::vector<std::string>{"Сеанс истёк, войдите снова"}));
}

// What was listed while the first page loaded stays after it: the page does not wipe an
// echo or a message that came over the socket in the meantime.
TEST(History, FirstPageKeepsWhatArrivedWhileLoading) {
  struct Case {
    const char* name;
    bool socket_in_page;
    bool echo_in_page;  // the page holds the echo's message (by its client id)
    std::vector<std::string> expected;
  } cases[] = {
      {"neither in page", false, false, {"m1", "m2", "echo", "n1"}},
      {"socket message in page", true, false, {"m1", "m2", "n1", "echo"}},
      {"echo settled by page", false, true, {"m1", "m2", "s1", "n1"}},
      {"both in page", true, true, {"m1", "m2", "n1", "s1"}},
  };
  for (const Case& c : cases) {
    MessagesFixture f;
    f.loop.hold_workers = true;
    f.api->reply("POST /messages", Json::object());  // unreadable: the echo stays pending
    f.feature->open_chat("c1");
    f.feature->on_send_sticker("/stickers/cats/1.webp");
    const std::string echo_id = f.feature->messages().back().id;
    const std::string hex = f.feature->messages().back().local_echo_id;
    model::MessageEntry n1;
    n1.id = "n1";
    n1.chat_id = "c1";
    n1.sender_id = "anna";
    f.feature->message_arrived(n1);
    Json page = page_json("m", 1, 2);
    if (c.socket_in_page) page.push_back(message_json("n1", "c1", "anna", "x", 10));
    if (c.echo_in_page) {
      Json s = message_json("s1", "c1", "me", "", 20);
      s["clientMessageId"] = hex;
      page.push_back(s);
    }
    f.api->reply("GET /chats/c1/messages", page);
    f.loop.run_workers();
    f.loop.run_posted();
    std::vector<std::string> expected;
    for (const std::string& id : c.expected) expected.push_back(id == "echo" ? echo_id : id);
    EXPECT_EQ(f.listed_ids(), expected) << c.name;
    EXPECT_EQ(f.row_ids(), expected) << c.name;
    for (const window::MessageRow& row : f.view.message_model()) EXPECT_EQ(row.sending, is_local_id(row.id)) << c.name;
  }
}

TEST(History, OlderPagesPrependAndEndPaging) {
  MessagesFixture f;
  f.open_with("c1", page_json("m", 31, 60));
  f.view.first_visible_row = 2;  // m33 is the first row on screen, 17 px above the view's top
  f.view.row_top = -17;
  f.api->reply("GET /chats/c1/messages?before=m31", page_json("m", 1, 30));
  f.feature->on_load_older_messages();
  EXPECT_TRUE(f.view.loading_older());
  f.feature->on_load_older_messages();  // one request at a time
  EXPECT_EQ(f.api->sent().size(), 2u);
  f.loop.run_posted();
  EXPECT_FALSE(f.view.loading_older());
  EXPECT_EQ(f.feature->messages().size(), 60u);
  EXPECT_EQ(f.listed_ids().front(), "m1");
  EXPECT_TRUE(f.view.has_older_messages());
  // The rows on screen stay in place: m33, now 30 rows further down, goes back to where it was.
  EXPECT_EQ(f.view.last_value("position_message_list_at"), "32 -17");
  EXPECT_EQ(f.listed_ids()[32], "m33");

  // A page of messages already listed adds nothing, ends paging and does not scroll.
  f.api->reply("GET /chats/c1/messages?before=m1", page_json("m", 1, 5));
  f.view.clear_calls();
  f.feature->on_load_older_messages();
  f.loop.advance(100ms);
  EXPECT_EQ(f.feature->messages().size(), 60u);
  EXPECT_FALSE(f.view.has_older_messages());
  EXPECT_FALSE(f.view.was_set("position_message_list_at"));
  EXPECT_FALSE(f.view.was_set("message_model"));
}

// Formats counted by the picture source: in the group c1 each row of another's message asks
// for its sender's avatar once when it is formatted.
struct CountedFormats {
  int asks = 0;
  explicit CountedFormats(MessagesFixture& f) {
    MessagesMedia media;
    media.picture = [this](const std::string&, PictureUse) {
      ++asks;
      return std::string();
    };
    f.feature->set_media(media);
  }
};

// Pages back to "m1", `size` messages a page, from a list opened at its newest page.
void open_for_paging(MessagesFixture& f, int pages, int size) {
  f.open_with("c1", page_json("m", pages * size + 1, (pages + 1) * size));
  for (int from = 1; from <= pages * size; from += size)
    f.api->reply("GET /chats/c1/messages?before=m" + std::to_string(from + size),
                 page_json("m", from, from + size - 1));
}

// A page of history costs what is in it, however long the list has grown: its messages are
// formatted and go into the window's rows as one insertion; the rows listed already are
// neither formatted nor written again.
TEST(History, AnOlderPageFormatsAndInsertsOnlyItsOwnRows) {
  constexpr int kPage = 30, kPages = 8;
  MessagesFixture f;
  CountedFormats formats(f);
  open_for_paging(f, kPages, kPage);
  for (int page = 1; page <= kPages; ++page) {
    const std::string depth = std::to_string(page * kPage) + " listed";
    formats.asks = 0;
    f.view.clear_calls();
    f.feature->on_load_older_messages();
    f.loop.run_posted();
    EXPECT_EQ(formats.asks, kPage) << depth;
    EXPECT_EQ(f.view.times_set("insert_message_model_rows"), 1u) << depth;
    EXPECT_EQ(f.view.last_value("insert_message_model_rows"), "0 30") << depth;
    EXPECT_FALSE(f.view.was_set("message_model")) << depth;
    EXPECT_FALSE(f.view.was_set("insert_message_model_row")) << depth;
    EXPECT_FALSE(f.view.was_set("replace_message_model_row")) << depth;
    EXPECT_EQ(f.row_ids(), f.listed_ids()) << depth;
    EXPECT_EQ(f.listed_ids().front(), "m" + std::to_string((kPages - page) * kPage + 1)) << depth;
  }
  EXPECT_EQ(f.feature->messages().size(), static_cast<std::size_t>((kPages + 1) * kPage));
}

// A change of one message formats its row alone, wherever it lies in a paged list; the index
// of ids follows the pages put first and the messages taken out (each side of the middle).
TEST(History, AChangedMessageIsFormattedAloneAndFoundAfterPagesAndDeletes) {
  MessagesFixture f;
  CountedFormats formats(f);
  open_for_paging(f, 3, 20);
  for (int i = 0; i < 3; ++i) {
    f.feature->on_load_older_messages();
    f.loop.run_posted();
  }
  ASSERT_EQ(f.feature->messages().size(), 80u);
  // Out go one near the start, one near the end and the first and last.
  for (const char* id : {"m5", "m70", "m1", "m80"}) f.feature->message_deleted(id);
  ASSERT_EQ(f.feature->messages().size(), 76u);
  ASSERT_EQ(f.row_ids(), f.listed_ids());
  for (const std::string id : {"m2", "m4", "m6", "m40", "m69", "m71", "m79"}) {
    formats.asks = 0;
    f.view.clear_calls();
    f.feature->message_edited(
        *model::read_message_entry(Json{{"_id", id}, {"content", "исправлено " + id}, {"chatId", "c1"}}));
    EXPECT_EQ(formats.asks, 1) << id;
    EXPECT_EQ(f.view.times_set("replace_message_model_row"), 1u) << id;
    EXPECT_FALSE(f.view.was_set("message_model")) << id;
    const std::vector<std::string> listed = f.listed_ids();
    const auto at = static_cast<std::size_t>(std::find(listed.begin(), listed.end(), id) - listed.begin());
    ASSERT_LT(at, listed.size()) << id;
    EXPECT_EQ(f.view.last_value("replace_message_model_row"), std::to_string(at)) << id;
    EXPECT_EQ(f.view.message_model()[at].text, "исправлено " + id) << id;
  }
}

// A 200 whose body is no list of messages (not JSON, an object, a list holding more than
// message records) is told as an unreadable answer, and what is listed stays: no empty chat
// after a catch-up, no bubbles made of the junk.
TEST(History, WrongShapedPagesAreToldAndKeepWhatIsListed) {
  const std::vector<std::pair<const char*, Json>> bodies = {
      {"null (a body that was not JSON)", Json(nullptr)},
      {"a text", Json("•")},
      {"messages that are not a list", Json{{"messages", Json::object()}}},
      {"a list of numbers", Json::array({7, 8})},
      {"texts and lists", Json::array({"•", Json::array({message_json("m9", "c1", "anna", "девять", 9)})})},
      {"messages holding lists", Json{{"messages", Json::array({Json::array({"m9"})})}}},
      {"records with nothing a bubble shows", Json::parse(R"([1,"x",null,true,{"_id":5},{"_id":"zz","type":7}])")},
  };
  for (const auto& [what, body] : bodies) {
    SCOPED_TRACE(what);
    {  // the first page: no rows of junk
      MessagesFixture f;
      f.open_with("c1", body);
      EXPECT_TRUE(f.row_ids().empty());
      EXPECT_EQ(f.host.request_errors, (std::vector<std::string>{"Неверный ответ сервера"}));
      EXPECT_TRUE(f.host.emitted.empty());  // no read mark
    }
    MessagesFixture f;
    f.open_with("c1", page_json("m", 1, 3));
    const std::vector<std::string> shown = {"m1", "m2", "m3"};
    f.api->reply("GET /chats/c1/messages?before=m1", body);
    f.feature->on_load_older_messages();
    f.loop.run_posted();
    EXPECT_EQ(f.row_ids(), shown) << "older page";
    EXPECT_TRUE(f.view.has_older_messages()) << "older page";
    f.api->reply("GET /chats/c1/messages", body);
    f.feature->catch_up();
    f.loop.run_posted();
    EXPECT_EQ(f.row_ids(), shown) << "catch-up";
    EXPECT_EQ(f.host.request_errors, (std::vector<std::string>{"Неверный ответ сервера", "Неверный ответ сервера"}));
  }
}

TEST(History, OlderPageFailureKeepsTheLoader) {
  MessagesFixture f;
  f.open_with("c1", page_json("m", 1, 3));
  f.api->fail("GET /chats/c1/messages?before=m1", api::ApiError::transport("timeout"));
  f.feature->on_load_older_messages();
  f.loop.run_posted();
  EXPECT_TRUE(f.view.has_older_messages());
  EXPECT_FALSE(f.view.loading_older());
  EXPECT_EQ(f.host.request_errors.size(), 1u);
}

TEST(History, OnlyEchoesListedSendsNoOlderRequest) {
  MessagesFixture f;
  f.open_with("c1", page_json("m", 1, 1));
  f.api->reply("DELETE /messages/m1", Json::object());
  f.feature->confirmed("delete-all", "m1");
  f.loop.run_posted();
  f.api->reply("POST /messages", Json::object());
  f.feature->on_send_text("привет");
  ASSERT_EQ(f.feature->messages().size(), 1u);
  f.api->clear();
  f.feature->on_load_older_messages();
  EXPECT_TRUE(f.api->sent().empty());
  EXPECT_FALSE(f.view.loading_older());
}

TEST(History, Jumps) {
  struct Case {
    const char* name;
    int older, newer;  // messages before and after the target in the answer
    bool detached;
  } cases[] = {
      {"24 newer: not detached", 25, 24, false},
      {"25 newer: detached", 3, 25, true},
      {"target oldest", 0, 30, true},
  };
  for (const Case& c : cases) {
    MessagesFixture f;
    f.open_with("c1", page_json("m", 100, 129));
    Json answer = page_json("o", 1, c.older, "c1", 0);
    answer.push_back(message_json("t", "c1", "anna", "цель", 500));
    for (auto& m : page_json("n", 1, c.newer, "c1", 1000)) answer.push_back(m);
    f.api->reply("GET /chats/c1/messages?around=t", answer);
    f.feature->on_jump_to_message("t");
    f.loop.run_posted();
    EXPECT_EQ(f.feature->detached(), c.detached) << c.name;
    EXPECT_EQ(f.view.has_new_below(), c.detached) << c.name;
    EXPECT_EQ(f.listed_ids().front(), "t") << c.name;
    EXPECT_TRUE(f.view.message_model().front().highlighted) << c.name;
    EXPECT_TRUE(f.view.has_older_messages());
    EXPECT_EQ(f.view.last_value("position_message_list_at"), "0 0") << c.name;  // the target on top
    f.view.first_visible_row = 0;
    f.view.row_top = 0;
    f.view.clear_calls();
    f.loop.advance(40ms);
    EXPECT_EQ(f.feature->messages().size(), static_cast<std::size_t>(c.older + 1 + c.newer)) << c.name;
    EXPECT_EQ(f.listed_ids()[static_cast<std::size_t>(c.older)], "t") << c.name;
    // The older part goes above the target, which stays on top.
    EXPECT_EQ(f.view.last_value("position_message_list_at"), c.older ? std::to_string(c.older) + " 0" : "") << c.name;
    f.loop.advance(4s);
    EXPECT_FALSE(f.view.message_model()[static_cast<std::size_t>(c.older)].highlighted) << c.name;
  }
}

TEST(History, JumpFailures) {
  MessagesFixture f;
  f.open_with("c1", page_json("m", 1, 3));
  f.api->reply("GET /chats/c1/messages?around=gone", page_json("m", 1, 3));
  f.feature->on_jump_to_message("gone");
  f.loop.run_posted();
  EXPECT_EQ(f.host.toasts.back(), "Сообщение не найдено — возможно, его удалили");
  EXPECT_EQ(f.listed_ids(), (std::vector<std::string>{"m1", "m2", "m3"}));

  f.api->fail("GET /chats/c1/messages?around=x", api::ApiError::http(500, Json()));
  f.feature->on_jump_to_message("x");
  f.loop.run_posted();
  EXPECT_EQ(f.host.toasts.back(), "Не удалось открыть сообщение: Ошибка сервера (500)");

  f.api->clear();
  f.feature->on_jump_to_message("");
  f.feature->on_jump_to_message("local:abc");
  EXPECT_TRUE(f.api->sent().empty());
}

TEST(History, SecondJumpWithinFourSecondsKeepsItsHighlight) {
  MessagesFixture f;
  f.open_with("c1", page_json("m", 1, 40));
  f.api->reply("GET /chats/c1/messages?around=m5", page_json("m", 1, 40));
  f.api->reply("GET /chats/c1/messages?around=m6", page_json("m", 1, 40));
  f.feature->on_jump_to_message("m5");
  f.loop.advance(2s);
  f.feature->on_jump_to_message("m6");
  f.loop.advance(2500ms);  // the first jump's timer has run
  auto highlighted = [&] {
    std::vector<std::string> ids;
    for (const auto& r : f.view.message_model())
      if (r.highlighted) ids.push_back(r.id);
    return ids;
  };
  EXPECT_EQ(highlighted(), (std::vector<std::string>{"m6"}));
  f.loop.advance(2s);
  EXPECT_TRUE(highlighted().empty());
}

// Two requests for the list on their way, the first answering last: a page of the list a jump
// replaced, or an earlier jump, never goes into the list the last jump shows (an older page
// of the old list would stand above the jump's messages, out of order).
TEST(History, AnAnswerAskedBeforeTheLastJumpIsDropped) {
  auto ids = [](int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back("m" + std::to_string(i));
    return out;
  };
  using Ask = std::function<void(MessagesFixture&)>;
  const Ask older = [](MessagesFixture& f) { f.feature->on_load_older_messages(); };
  const Ask jump_early = [](MessagesFixture& f) { f.feature->on_jump_to_message("m5"); };
  const Ask jump_late = [](MessagesFixture& f) { f.feature->on_jump_to_message("m40"); };
  struct Case {
    const char* name;
    Ask first;
    Ask second;
    bool first_lands_last;
    std::vector<std::string> listed;
    std::string highlighted;
  };
  const Case cases[] = {
      {"an older page, then a jump that lands first", older, jump_early, true, ids(1, 12), "m5"},
      {"two jumps, the first lands last", jump_early, jump_late, true, ids(35, 45), "m40"},
      {"two jumps in order", jump_early, jump_late, false, ids(35, 45), "m40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessagesFixture f;
    f.open_with("c1", page_json("m", 31, 60));
    f.api->reply("GET /chats/c1/messages?before=m31", page_json("m", 21, 30));
    f.api->reply("GET /chats/c1/messages?around=m5", page_json("m", 1, 12));
    f.api->reply("GET /chats/c1/messages?around=m40", page_json("m", 35, 45));
    f.loop.hold_workers = c.first_lands_last;
    c.first(f);
    f.loop.hold_workers = false;
    f.loop.run_posted();
    c.second(f);
    f.loop.run_posted();
    f.loop.run_workers();
    f.loop.advance(100ms);  // the jump's older part, put in after it
    EXPECT_EQ(f.listed_ids(), c.listed);
    std::vector<std::string> highlighted;
    for (const auto& r : f.view.message_model())
      if (r.highlighted) highlighted.push_back(r.id);
    EXPECT_EQ(highlighted, std::vector<std::string>{c.highlighted});
  }
}

// Answers of an earlier opening are dropped: after a switch, and after sign-out.
TEST(History, StaleAnswersAreDropped) {
  enum class Move { SwitchChat, SignOut };
  for (Move move : {Move::SwitchChat, Move::SignOut}) {
    for (const char* request : {"first", "older", "jump"}) {
      MessagesFixture f;
      f.open_with("c1", page_json("m", 11, 20));
      f.api->reply("GET /chats/c1/messages", page_json("x", 1, 30));
      f.api->reply("GET /chats/c1/messages?before=m11", page_json("m", 1, 10));
      f.api->reply("GET /chats/c1/messages?around=m15", page_json("m", 1, 20));
      const std::string what = request;
      if (what == "first") {
        f.feature->reopen_open_chat();
      } else if (what == "older") {
        f.feature->on_load_older_messages();
      } else {
        f.feature->on_jump_to_message("m15");
      }
      f.api->reply("GET /chats/c2/messages", page_json("p", 1, 2, "c2"));
      if (move == Move::SwitchChat) {
        f.feature->open_chat("c2");
      } else {
        f.host.view_gen++;
        f.feature->session_ended();
      }
      f.loop.advance(5s);
      for (const std::string& id : f.listed_ids()) {
        EXPECT_NE(id[0], 'x') << request;
        EXPECT_NE(id[0], 'm') << request;
      }
      EXPECT_FALSE(f.feature->detached()) << request;
    }
  }
}

// The older part of a jump arrives 40 ms later: a chat opened meanwhile does not get it.
TEST(History, PrependAfterJumpStaysWithItsChat) {
  MessagesFixture f;
  f.open_with("c1", page_json("m", 30, 40));
  f.api->reply("GET /chats/c1/messages?around=m20", page_json("m", 1, 30));
  f.feature->on_jump_to_message("m20");
  f.loop.run_posted();
  f.api->reply("GET /chats/c2/messages", Json::array());
  f.feature->open_chat("c2");
  f.loop.advance(100ms);
  EXPECT_TRUE(f.feature->messages().empty());
}

TEST(History, JumpToLatestReloadsOnlyWhenDetached) {
  MessagesFixture f;
  f.open_with("c1", page_json("m", 1, 5));
  f.api->clear();
  f.feature->on_jump_to_latest();
  EXPECT_TRUE(f.api->sent().empty());
  EXPECT_TRUE(f.view.was_set("scroll_message_list_to_end"));

  f.api->reply("GET /chats/c1/messages?around=m1", page_json("m", 1, 30));
  f.feature->on_jump_to_message("m1");
  f.loop.run_posted();
  ASSERT_TRUE(f.feature->detached());
  f.api->clear();
  f.api->reply("GET /chats/c1/messages", page_json("m", 1, 5));
  f.feature->on_jump_to_latest();
  EXPECT_EQ(f.api->paths(), (std::vector<std::string>{"GET /chats/c1/messages"}));
  f.loop.run_posted();
  EXPECT_FALSE(f.feature->detached());
}

// «К последним» after a jump: what is shown stays until the newest page is in. While the answer
// is on its way, and after a failed or unreadable one, the rows, the way to older pages and the
// button stay (a failure is told, and the status line keeps telling it until a load succeeds);
// the button loads again, and once the page is in the list is the newest messages.
TEST(History, BackToTheNewestAfterAJumpKeepsWhatIsShownUntilThePageIsIn) {
  struct Case {
    const char* name;
    std::function<void(MessagesFixture&)> answer;  // of the first newest page asked
    const char* told;                              // "" when nothing
  };
  const Case cases[] = {
      {"a slow answer", [](MessagesFixture& f) { f.loop.hold_workers = true; }, ""},
      {"the answer fails",
       [](MessagesFixture& f) { f.api->fail("GET /chats/c1/messages", api::ApiError::http(500, Json::object())); },
       "Ошибка сервера (500)"},
      {"the answer cannot be read",
       [](MessagesFixture& f) {
         f.api->reply("GET /chats/c1/messages", Json{{"messages", "x"}});
       },
       "Неверный ответ сервера"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessagesFixture f;
    f.open_with("c1", page_json("m", 36, 40));
    f.api->reply("GET /chats/c1/messages?around=m1", page_json("m", 1, 30));
    f.feature->on_jump_to_message("m1");
    f.loop.advance(100ms);
    ASSERT_TRUE(f.feature->detached());
    const std::vector<std::string> shown = f.listed_ids();
    f.api->clear();
    c.answer(f);
    f.feature->on_jump_to_latest();
    f.loop.run_posted();
    EXPECT_EQ(f.listed_ids(), shown);
    EXPECT_EQ(f.row_ids(), shown);
    EXPECT_TRUE(f.view.has_older_messages());
    EXPECT_TRUE(f.view.has_new_below());  // «К последним»
    EXPECT_EQ(f.host.request_errors, *c.told ? std::vector<std::string>{c.told} : std::vector<std::string>{});
    EXPECT_EQ(f.host.lasting_failure, c.told);

    f.api->reply("GET /chats/c1/messages", page_json("m", 36, 42));
    if (f.loop.hold_workers) {
      f.loop.hold_workers = false;
      f.loop.run_workers();
    } else {
      f.feature->on_jump_to_latest();
    }
    f.loop.advance(100ms);
    std::vector<std::string> newest;
    for (int i = 36; i <= 42; ++i) newest.push_back("m" + std::to_string(i));
    EXPECT_EQ(f.listed_ids(), newest);
    EXPECT_EQ(f.row_ids(), newest);
    EXPECT_FALSE(f.feature->detached());
    EXPECT_FALSE(f.view.has_new_below());
    EXPECT_EQ(f.host.lasting_failure, "");
  }
}

}  // namespace
}  // namespace zz::messages::test
