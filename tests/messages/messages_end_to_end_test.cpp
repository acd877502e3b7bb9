// The messages feature in the shell over the real client and the real socket thread against
// the service double: open the busy chat, load older messages, jump to a quote and back,
// send, react, edit and delete while the other participant types and writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "api/api_client.h"
#include "api/url_fetch.h"
#include "media/attachment_names.h"
#include "media/file_urls.h"
#include "media/media_cache.h"
#include "messages/client_messages_api.h"
#include "platform/threads.h"
#include "shell/features.h"
#include "shell/messages_wiring.h"
#include "shell/shell_fakes.h"
#include "shell/socket_dispatch.h"
#include "shell/voice_wiring.h"
#include "socket/socket_thread.h"
#include "support/service_double.h"

namespace {

using namespace std::chrono_literals;
using zz::messages::Json;
using zz::shell::AppState;

constexpr const char* kBusyChat = "6650b0000000000000000009";

struct EndToEnd : zz::test::ShellFixture {
  // The socket's messages taken at most once a frame, as the program takes them.
  EndToEnd() { zz::shell::set_socket_pace(16ms); }
  std::unique_ptr<zz::test::ServiceDouble> service;
  std::shared_ptr<zz::api::ApiClient> messages_client;
  zz::socket::SocketThread socket_thread;
  std::string anna_id;
  std::string demo_token;

  bool start() {
    service = zz::test::ServiceDouble::start();
    if (!service) return false;
    if (service->control("/__control/messages/seed").status != 200) return false;
    setenv("DUVUVURA_ZAZI_CA_FILE", service->ca_file().c_str(), 1);
    auto tokens = service->control("/__control/issue-tokens", {{"email", "demo@zazi.test"}});
    auto anna = service->control("/__control/issue-tokens", {{"email", "anna@zazi.test"}});
    if (tokens.status != 200 || anna.status != 200) return false;
    anna_id = anna.body["user"].value("_id", "");
    const std::string token = tokens.body.value("accessToken", "");
    demo_token = token;
    zz::api::ApiClientOptions options;
    options.host = service->host();
    options.agent.extra_ca_file = service->ca_file();
    messages_client = std::make_shared<zz::api::ApiClient>(std::string(64, 'a'), "Test PC", options);
    zz::api::set_api_tokens(*messages_client, token, std::nullopt);
    on_state([&](AppState& s) {
      zz::shell::install_messages(s, std::make_shared<zz::messages::ClientMessagesApi>(messages_client),
                                  zz::shell::messages_threads());
      zz::store::Session session;
      session.user_id = tokens.body["user"].value("_id", "");
      session.access_token = token;
      s.session = session;
      s.window_shown = true;
      s.socket_generations.current = 7;
      zz::model::ChatEntry chat;
      chat.id = kBusyChat;
      chat.title = "Анна Смирнова";
      chat.kind = "private";
      chat.partner_id = anna_id;
      s.chats.replace_all({chat});
    });
    window->active = true;
    if (!socket_thread.start(token, service->host(), 7, [](zz::socket::SocketMessage m) {
          zz::shell::post_socket_message(std::move(m));
        }))
      return false;
    on_state([&](AppState& s) { s.socket_sender = socket_thread.sender(); });
    return pump([&] {
      bool connected = false;
      on_state([&](AppState& s) { connected = s.socket_connected; });
      return connected;
    });
  }
  ~EndToEnd() {
    socket_thread.stop_and_join(2000ms);
    zz::shell::set_socket_pace(0ms);
  }

  // Runs the UI loop (virtual timers move on with real time) until `done` holds.
  bool pump(const std::function<bool()>& done, std::chrono::milliseconds limit = 30000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      loop->advance(20ms);
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  std::vector<std::string> listed() {
    std::vector<std::string> ids;
    on_state([&](AppState& s) {
      for (const auto& m : s.messages->messages()) ids.push_back(m.id);
    });
    return ids;
  }
  // Nothing more is on its way to the list: connected, no catch-up running or waiting to ask
  // again, no request running on a worker (the newest page of a chat loaded anew) and no answer
  // waiting for the loop. Workers first: one that ends has handed its answer to the loop already.
  bool settled() {
    bool connected = false;
    bool catching_up = true;
    on_state([&](AppState& s) {
      connected = s.socket_connected;
      catching_up = s.messages->catching_up();
    });
    return connected && !catching_up && zz::platform::running_workers() == 0 && loop->pending_posted() == 0;
  }
  bool listed_has(const std::string& id) {
    auto ids = listed();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }
  void act(const std::string& action, const std::string& text = "") {
    service->control("/__control/messages/act",
                     {{"email", "anna@zazi.test"}, {"chatId", kBusyChat}, {"action", action}, {"text", text}});
  }
  std::vector<std::string> requests() {
    std::vector<std::string> out;
    for (const auto& r : service->requests()) out.push_back(r.value("method", "") + " " + r.value("path", ""));
    return out;
  }
};

TEST(MessagesEndToEnd, BusyChat) {
  EndToEnd f;
  ASSERT_TRUE(f.start());

  // The newest page, then the one before it.
  f.on_state([](AppState& s) { s.messages->open_chat(kBusyChat); });
  ASSERT_TRUE(f.pump([&] { return f.listed().size() == 30; }));
  EXPECT_EQ(f.listed().front(), "busy0091");
  EXPECT_EQ(f.window->message_model().size(), 30u);
  f.on_state([](AppState& s) { s.messages->on_load_older_messages(); });
  ASSERT_TRUE(f.pump([&] { return f.listed().size() == 60; }));
  EXPECT_EQ(f.listed().front(), "busy0061");

  // The quote of message 100 leads to message 20: detached, with the target first on screen.
  f.on_state([](AppState& s) { s.messages->on_jump_to_message("busy0020"); });
  ASSERT_TRUE(f.pump([&] { return f.listed_has("busy0020") && f.listed().size() == 45; }));
  EXPECT_TRUE(f.window->has_new_below());
  // Anna writes meanwhile: counted, not listed.
  f.act("write", "пока ты читаешь");
  ASSERT_TRUE(f.pump([&] { return f.window->new_message_count() == 1; }));
  f.on_state([](AppState& s) { s.messages->on_jump_to_latest(); });
  ASSERT_TRUE(f.pump([&] { return !f.listed().empty() && !f.listed_has("busy0020") && f.listed().size() == 30; }));
  EXPECT_FALSE(f.window->has_new_below());
  EXPECT_EQ(f.window->message_model().back().text, "пока ты читаешь");

  // Anna types: the header says so; she writes: the message arrives and is marked read.
  f.act("type");
  ASSERT_TRUE(f.pump([&] { return f.window->chat_subtitle() == "печатает…"; }));
  f.act("write", "а вот и я");
  ASSERT_TRUE(f.pump([&] { return f.window->message_model().back().text == "а вот и я"; }));
  f.act("stop");
  ASSERT_TRUE(f.pump([&] { return f.window->chat_subtitle() == "личный чат"; }));

  // Send: the echo settles into one confirmed message.
  f.on_state([](AppState& s) { s.messages->on_send_text("  ответ из клиента "); });
  ASSERT_TRUE(f.pump([&] {
    auto rows = f.window->message_model();
    return !rows.empty() && rows.back().text == "ответ из клиента" && !rows.back().sending &&
           rows.back().id.rfind("local:", 0) != 0;
  }));
  const std::string sent_id = f.window->message_model().back().id;
  f.pump([] { return false; }, 300ms);  // the event after the answer adds nothing
  auto ids = f.listed();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), sent_id), 1);
  EXPECT_EQ(std::count_if(ids.begin(), ids.end(), [](const std::string& id) { return id.rfind("local:", 0) == 0; }), 0);

  // React, edit, delete.
  f.on_state([&](AppState& s) { s.messages->on_react(sent_id, "🔥"); });
  ASSERT_TRUE(f.pump([&] { return f.window->message_model().back().reactions.size() == 1; }));
  EXPECT_TRUE(f.window->message_model().back().reactions[0].mine);
  f.on_state([&](AppState& s) { s.messages->on_message_menu_action(sent_id, "edit"); });
  f.on_state([](AppState& s) { s.messages->on_send_text("исправленный ответ"); });
  ASSERT_TRUE(f.pump([&] { return f.window->message_model().back().text == "исправленный ответ"; }));
  EXPECT_TRUE(f.window->message_model().back().edited);
  f.on_state([&](AppState& s) { s.messages->confirmed("delete-all", sent_id); });
  ASSERT_TRUE(f.pump([&] { return !f.listed_has(sent_id); }));

  // Every id went out as it should; no "local:" id reached the service.
  for (const std::string& r : f.requests()) EXPECT_EQ(r.find("local:"), std::string::npos) << r;
}

// The real-time connection drops and stays refused while Anna writes twice; when it comes
// back the chat list is reloaded from the double and the open chat catches up: both messages,
// once each and in order, and the read mark for them as for a live arrival.
TEST(MessagesEndToEnd, OpenChatCatchesUpAfterAConnectionDrop) {
  EndToEnd f;
  ASSERT_TRUE(f.start());
  // The chat list asks the double itself.
  f.api->on("GET /chats", [&](const zz::account::test::SentRequest& r) {
    return zz::messages::ClientMessagesApi(f.messages_client).request(r.method, r.path, r.body);
  });
  f.on_state([](AppState& s) { s.messages->open_chat(kBusyChat); });
  ASSERT_TRUE(f.pump([&] { return f.listed().size() == 30; }));
  auto connected = [&] {
    bool on = false;
    f.on_state([&](AppState& s) { on = s.socket_connected; });
    return on;
  };

  ASSERT_EQ(f.service->control("/__control/sockets-refused", {{"refused", true}}).status, 200);
  ASSERT_TRUE(f.pump([&] { return !connected(); }));
  const auto first = f.service->control("/__control/messages/act", {{"email", "anna@zazi.test"}, {"chatId", kBusyChat},
                                                                   {"action", "write"}, {"text", "пока связи не было"}});
  const auto second = f.service->control("/__control/messages/act", {{"email", "anna@zazi.test"}, {"chatId", kBusyChat},
                                                                    {"action", "write"}, {"text", "и ещё одно"}});
  const std::string first_id = first.body.value("_id", ""), second_id = second.body.value("_id", "");
  ASSERT_FALSE(first_id.empty());
  ASSERT_FALSE(second_id.empty());
  f.pump([] { return false; }, 300ms);
  EXPECT_FALSE(f.listed_has(first_id));  // nothing came over the cut connection

  f.service->control("/__control/socket-log/clear");
  ASSERT_EQ(f.service->control("/__control/sockets-refused", {{"refused", false}}).status, 200);
  ASSERT_TRUE(f.pump([&] { return connected() && f.listed_has(second_id); }, 60000ms));
  f.pump([] { return false; }, 300ms);  // nothing more comes after it
  const auto ids = f.listed();
  ASSERT_GE(ids.size(), 32u);
  EXPECT_EQ(std::vector<std::string>(ids.end() - 2, ids.end()), (std::vector<std::string>{first_id, second_id}));
  EXPECT_EQ(std::count(ids.begin(), ids.end(), first_id), 1);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), second_id), 1);
  EXPECT_EQ(ids.size(), 32u);
  const auto rows = f.window->message_model();
  EXPECT_EQ(rows.back().text, "и ещё одно");

  // The double heard the read mark of the newest one over the new connection.
  ASSERT_TRUE(f.pump([&] {
    const Json log = f.service->request("GET", "/__control/socket-log").body;
    for (const Json& e : log.value("events", Json::array()))
      if (e.value("event", "") == "mark_read" && e["args"].size() > 0 &&
          e["args"][0].value("lastMessageId", "") == second_id)
        return true;
    return false;
  }));
}

// Anna writes a burst into the open chat and the connection is cut in the middle of it. Live
// messages come over the new connection before the catch-up's page does; the chat must still
// hold every message of the burst once and in order (older pages loaded where the catch-up
// reloaded the chat because more came than a page holds), also when the catch-up's first
// answer is a failure, or a page as it was before the cut with nothing live to tell it by,
// and then also when the chat list asked after the reconnect fails once.
TEST(MessagesEndToEnd, NoMessageLostWhenTheConnectionIsCutInsideABurst) {
  enum class ListAnswer { the_list, fails, unreadable };
  struct Case {
    const char* prefix;
    int count;
    int every_ms;
    int cut_at_ms;
    int history_delay_ms;                    // the catch-up's page is that much later than the live messages
    int history_fails;                       // the status of the catch-up's first answer (0: it is the page)
    int history_stale = 0;                   // the catch-up's first page lacks that many of the newest messages
    ListAnswer list = ListAnswer::the_list;  // the chat list's first answer after the cut
  };
  // B4: the burst ends while the connection is down (it comes back after 0.49 s at the
  // earliest), so nothing comes live after it; only the chat list tells the first page is stale.
  // B5, B6: the same, and that list answers 500 or cannot be read once: asked again.
  const Case cases[] = {{"B1", 200, 15, 1500, 0, 0},
                        {"B2", 60, 40, 600, 400, 0},
                        {"B3", 200, 15, 1500, 0, 500},
                        {"B4", 100, 5, 400, 0, 0, 30},
                        {"B5", 40, 5, 100, 0, 0, 40, ListAnswer::fails},
                        {"B6", 40, 5, 100, 0, 0, 40, ListAnswer::unreadable}};
  EndToEnd f;
  ASSERT_TRUE(f.start());
  std::atomic<ListAnswer> spoiled_list{ListAnswer::the_list};
  f.api->on("GET /chats", [&](const zz::account::test::SentRequest& r) -> zz::api::ApiResult<Json> {
    switch (spoiled_list.exchange(ListAnswer::the_list)) {
      case ListAnswer::fails:
        return zz::api::ApiError::http(500, Json{{"error", "Ошибка сервера"}});
      case ListAnswer::unreadable:
        return Json{{"chat", Json::array()}};
      case ListAnswer::the_list:
        break;
    }
    return zz::messages::ClientMessagesApi(f.messages_client).request(r.method, r.path, r.body);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    f.on_state([](AppState& s) { s.messages->open_chat(kBusyChat); });
    ASSERT_TRUE(f.pump([&] { return f.listed().size() >= 30; }));
    auto texts = [&] {
      std::vector<std::string> out;
      f.on_state([&](AppState& s) {
        for (const auto& m : s.messages->messages())
          if (m.text.rfind(std::string(c.prefix) + " ", 0) == 0) out.push_back(m.text);
      });
      return out;
    };
    auto name = [&](int i) {
      char text[16];
      std::snprintf(text, sizeof text, "%s %03d", c.prefix, i);
      return std::string(text);
    };
    ASSERT_EQ(f.service
                  ->control("/__control/messages/switches", {{"historyDelayMs", c.history_delay_ms},
                                                             {"historyFailOnce", c.history_fails},
                                                             {"historyStaleOnce", c.history_stale}})
                  .status,
              200);
    spoiled_list = c.list;
    ASSERT_EQ(f.service
                  ->control("/__control/messages/burst", {{"email", "anna@zazi.test"},
                                                          {"chatId", kBusyChat},
                                                          {"prefix", c.prefix},
                                                          {"count", c.count},
                                                          {"everyMs", c.every_ms},
                                                          {"cutAtMs", c.cut_at_ms}})
                  .status,
              200);
    ASSERT_TRUE(f.pump(
        [&] {
          const auto t = texts();
          return !t.empty() && t.back() == name(c.count - 1) &&
                 f.service->request("GET", "/__control/messages/burst").body.value("written", 0) == c.count;
        },
        60000ms));
    ASSERT_TRUE(f.pump([&] { return f.settled(); }));  // a catch-up still on its way lands
    ASSERT_EQ(f.service->control("/__control/messages/switches", Json::object()).status, 200);
    // Where the chat was loaded anew, the start of the burst is in older pages.
    auto from_the_first = [&] {
      const auto t = texts();
      return !t.empty() && t.front() == name(0);
    };
    for (int page = 0; page < 10 && !from_the_first(); ++page) {
      const std::size_t before = f.listed().size();
      f.on_state([](AppState& s) { s.messages->on_load_older_messages(); });
      ASSERT_TRUE(f.pump([&] { return f.listed().size() > before; }));
    }
    std::vector<std::string> expected;
    for (int i = 0; i < c.count; ++i) expected.push_back(name(i));
    EXPECT_EQ(texts(), expected);
    auto ids = f.listed();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "an id listed twice";
    EXPECT_EQ(f.listed().size(), f.window->message_model().size());
  }
}

// «К последним» after a jump, on a slow answer, and the connection is cut while that page is on
// its way: Anna writes three messages while it is down, and the page lands after the reconnect
// as it was before them. The chat still ends at its newest messages with the three once and in
// order after the ones before them, and the chat's badge is cleared once they are shown.
TEST(MessagesEndToEnd, BackToTheNewestWithACutWhileItsPageIsOnItsWayLosesNothing) {
  EndToEnd f;
  ASSERT_TRUE(f.start());
  f.api->on("GET /chats", [&](const zz::account::test::SentRequest& r) {
    return zz::messages::ClientMessagesApi(f.messages_client).request(r.method, r.path, r.body);
  });
  auto connected = [&] {
    bool on = false;
    f.on_state([&](AppState& s) { on = s.socket_connected; });
    return on;
  };
  f.on_state([](AppState& s) { s.messages->open_chat(kBusyChat); });
  ASSERT_TRUE(f.pump([&] { return f.listed().size() == 30; }));
  const std::string newest_before = f.listed().back();
  f.on_state([](AppState& s) { s.messages->on_jump_to_message("busy0020"); });
  ASSERT_TRUE(f.pump([&] { return f.listed_has("busy0020") && f.window->has_new_below(); }));

  // The newest page leaves now and is answered 3 s later as it was before the three.
  ASSERT_EQ(
      f.service->control("/__control/messages/switches", {{"historyDelayMs", 3000}, {"historyStaleOnce", 3}}).status,
      200);
  f.on_state([](AppState& s) { s.messages->on_jump_to_latest(); });
  ASSERT_EQ(f.service->control("/__control/sockets-refused", {{"refused", true}}).status, 200);
  ASSERT_TRUE(f.pump([&] { return !connected(); }));
  std::vector<std::string> written;
  for (const char* text : {"первое без связи", "второе без связи", "третье без связи"}) {
    const auto m = f.service->control(
        "/__control/messages/act",
        {{"email", "anna@zazi.test"}, {"chatId", kBusyChat}, {"action", "write"}, {"text", text}});
    written.push_back(m.body.value("_id", ""));
    ASSERT_FALSE(written.back().empty());
  }
  ASSERT_EQ(f.service->control("/__control/sockets-refused", {{"refused", false}}).status, 200);
  ASSERT_TRUE(f.pump([&] { return connected(); }));
  ASSERT_TRUE(
      f.pump([&] { return f.settled() && !f.window->has_new_below() && f.listed_has(newest_before); }, 60000ms));
  ASSERT_EQ(f.service->control("/__control/messages/switches", Json::object()).status, 200);
  const auto ids = f.listed();
  ASSERT_GE(ids.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(ids.end() - 4, ids.end()),
            (std::vector<std::string>{newest_before, written[0], written[1], written[2]}));
  EXPECT_EQ(f.listed().size(), f.window->message_model().size());
  int unread = -1;
  f.on_state([&](AppState& s) {
    if (const auto* chat = s.chats.find(kBusyChat)) unread = chat->unread_count;
  });
  EXPECT_EQ(unread, 0);
}

// Ids with "/", "?" and "#" reach the double as one path segment.
TEST(MessagesEndToEnd, OddIdsStayOneSegment) {
  EndToEnd f;
  ASSERT_TRUE(f.start());
  f.on_state([](AppState& s) {
    zz::model::ChatEntry odd;
    odd.id = "6650b000000000000000000a";
    odd.title = "Странные";
    s.chats.put_first(odd);
    s.messages->open_chat("6650b000000000000000000a");
  });
  ASSERT_TRUE(f.pump([&] { return f.listed().size() == 3; }));
  for (const std::string id : {"odd/slash", "odd?query=1", "odd#hash"}) {
    f.on_state([&](AppState& s) { s.messages->on_react(id, "👍"); });
    ASSERT_TRUE(f.pump([&] {
      for (const auto& row : f.window->message_model())
        if (row.id == id) return row.reactions.size() == 1;
      return false;
    })) << id;
  }
  f.on_state([](AppState& s) { s.messages->on_jump_to_message("odd#hash"); });
  ASSERT_TRUE(f.pump([&] {
    auto rows = f.window->message_model();
    return !rows.empty() && rows.front().id == "odd#hash" && rows.front().highlighted;
  }));
  const auto sent = f.requests();
  for (const std::string path : {"POST /api/messages/odd%2Fslash/reactions", "POST /api/messages/odd%3Fquery%3D1/reactions",
                                 "POST /api/messages/odd%23hash/reactions",
                                 "GET /api/chats/6650b000000000000000000a/messages?around=odd%23hash"})
    EXPECT_NE(std::find(sent.begin(), sent.end(), path), sent.end()) << path;
}

// The user writes from another device: the message arrives once, as the user's own, and no
// read mark goes out for it; the event may come wrapped in "data".
TEST(MessagesEndToEnd, OwnMessageFromAnotherDeviceAndWrappedEvents) {
  EndToEnd f;
  ASSERT_TRUE(f.start());
  f.on_state([](AppState& s) { s.messages->open_chat(kBusyChat); });
  ASSERT_TRUE(f.pump([&] { return f.listed().size() == 30; }));
  f.service->control("/__control/messages/act",
                     {{"email", "demo@zazi.test"}, {"chatId", kBusyChat}, {"action", "write"}, {"text", "с телефона"}});
  ASSERT_TRUE(f.pump([&] { return f.window->message_model().back().text == "с телефона"; }));
  EXPECT_TRUE(f.window->message_model().back().outgoing);
  f.pump([] { return false; }, 300ms);
  auto rows = f.window->message_model();
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.text == "с телефона"; }), 1);

  // The new-message event wrapped in "data", before the answer: the echo still settles once.
  f.service->control("/__control/messages/switches", {{"dataWrapper", true}, {"eventFirst", true}});
  f.on_state([](AppState& s) { s.messages->on_send_text("обёрнутое"); });
  ASSERT_TRUE(f.pump([&] {
    auto r = f.window->message_model();
    return !r.empty() && r.back().text == "обёрнутое" && r.back().id.rfind("local:", 0) != 0;
  }));
  f.pump([] { return false; }, 300ms);
  rows = f.window->message_model();
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.text == "обёрнутое"; }), 1);
  f.service->control("/__control/messages/switches", Json::object());
}

// One Enter whose connection breaks after the service stored the message and before its
// answer: the service holds it once (the transport never sends it again on its own), the
// program settles its echo from the event carrying its client id, and the text does not come
// back to be sent a second time.
TEST(MessagesEndToEnd, ASendCutOffAfterReachingTheServiceIsStoredOnce) {
  EndToEnd f;
  ASSERT_TRUE(f.start());
  f.on_state([](AppState& s) { s.messages->open_chat(kBusyChat); });
  ASSERT_TRUE(f.pump([&] { return f.listed().size() == 30; }));
  f.service->control("/__control/messages/switches", {{"delayMs", 2000}, {"resetMs", 800}});
  f.on_state([](AppState& s) { s.messages->on_send_text("один Enter"); });
  auto shown = [&] {
    auto rows = f.window->message_model();
    return std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.text == "один Enter"; });
  };
  ASSERT_TRUE(f.pump([&] {
    auto rows = f.window->message_model();
    return !rows.empty() && rows.back().text == "один Enter" && rows.back().id.rfind("local:", 0) != 0;
  }));
  f.pump([] { return false; }, 3000ms);
  const auto page = f.service->request("GET", std::string("/api/chats/") + kBusyChat + "/messages", nullptr,
                                       f.demo_token);
  ASSERT_TRUE(page.body.is_array());
  EXPECT_EQ(std::count_if(page.body.begin(), page.body.end(),
                          [](const Json& m) { return m.value("content", "") == "один Enter"; }),
            1);
  EXPECT_EQ(shown(), 1);
  EXPECT_FALSE(f.window->message_model().back().sending);
  EXPECT_EQ(f.window->composer_text(), "");
  EXPECT_EQ(f.window->toast_text().find("не отправлено"), std::string::npos) << f.window->toast_text();
  f.service->control("/__control/messages/switches", Json::object());
}

TEST(MessagesEndToEnd, StickerPacksFromTheService) {
  EndToEnd f;
  ASSERT_TRUE(f.start());
  f.on_state([](AppState& s) { s.messages->on_open_sticker_panel(2); });
  ASSERT_TRUE(f.pump([&] { return !f.window->sticker_pack_model().empty(); }));
  std::vector<std::string> tabs;
  for (const auto& t : f.window->sticker_pack_model()) tabs.push_back(t.pack_name);
  EXPECT_EQ(tabs, (std::vector<std::string>{"Коты", "Много", "plain"}));
  ASSERT_EQ(f.window->sticker_model().size(), 60u);
  EXPECT_EQ(f.window->sticker_model()[59].path, "/public/stickers/many60.webp");
  f.on_state([](AppState& s) { s.messages->on_open_sticker_panel(1); });
  EXPECT_EQ(f.window->sticker_model().size(), 3u);
  const auto sent = f.requests();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "GET /api/stickers"), 1);
}

TEST(MessagesEndToEnd, ScheduleListAndSendNow) {
  EndToEnd f;
  ASSERT_TRUE(f.start());
  f.on_state([](AppState& s) { s.messages->open_chat(kBusyChat); });
  ASSERT_TRUE(f.pump([&] { return f.listed().size() == 30; }));
  f.on_state([](AppState& s) { s.messages->on_composer_edited("через час"); });
  f.on_state([](AppState& s) { s.messages->on_schedule_menu("h1"); });
  ASSERT_TRUE(f.pump([&] { return f.window->toast_text().rfind("Сообщение будет отправлено", 0) == 0; }));
  const auto stored = f.service->request("GET", "/__control/messages/scheduled");
  ASSERT_EQ(stored.body.size(), 1u);
  // Stored in UTC: about an hour from now, whatever the local zone.
  const auto at = stored.body[0].value("scheduledAt", "");
  EXPECT_EQ(at.size(), 24u) << at;

  // The list shows it; sending it now delivers it to the chat.
  f.on_state([](AppState& s) { s.messages->on_schedule_menu("list"); });
  ASSERT_TRUE(f.pump([&] { return !f.window->picker_busy(); }));
  ASSERT_EQ(f.window->picker_model().size(), 1u);
  EXPECT_EQ(f.window->picker_model()[0].title, "через час");
  f.on_state([&](AppState& s) {
    s.messages->confirmed("scheduled", stored.body[0].value("_id", ""));
  });
  ASSERT_TRUE(f.pump([&] { return f.window->toast_text() == "Отправлено"; }));
  ASSERT_TRUE(f.pump([&] { return f.window->message_model().back().text == "через час"; }));
}

TEST(MessagesEndToEnd, FilesAndVoiceUploadThenSend) {
  EndToEnd f;
  ASSERT_TRUE(f.start());
  f.on_state([](AppState& s) { s.messages->open_chat(kBusyChat); });
  ASSERT_TRUE(f.pump([&] { return f.listed().size() == 30; }));
  char dir_name[] = "/tmp/zz_e2e_files_XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(dir_name);
  const std::string photo = (dir / "снимок.png").string();
  std::ofstream(photo) << "not really a picture";

  // The service calls it a picture: an image message with the caption.
  f.service->control("/__control/upload-answer", {{"type", "image"}});
  f.on_state([](AppState& s) { s.messages->on_composer_edited("подпись"); });
  f.on_state([&](AppState& s) { s.messages->send_file_to_chat(photo, kBusyChat); });
  ASSERT_TRUE(f.pump([&] {
    auto r = f.window->message_model();
    return !r.empty() && r.back().kind == "image" && !r.back().sending && r.back().id.rfind("local:", 0) != 0;
  }));
  EXPECT_EQ(f.window->message_model().back().text, "подпись");
  EXPECT_FALSE(f.window->file_sending());

  // An answer without "url": nothing is sent, the caption comes back.
  f.service->control("/__control/upload-answer", {{"url", nullptr}});
  f.on_state([](AppState& s) { s.messages->on_composer_edited("вторая подпись"); });
  f.on_state([&](AppState& s) { s.messages->send_file_to_chat(photo, kBusyChat); });
  ASSERT_TRUE(f.pump([&] { return f.window->toast_text() == "Сервер не вернул адрес файла"; }));
  EXPECT_EQ(f.window->composer_text(), "вторая подпись");
  f.service->control("/__control/upload-answer", Json::object());
  f.on_state([](AppState& s) { s.messages->on_composer_edited(""); });

  // A voice note: uploaded as audio/wav, sent as "voice", the WAV gone.
  const std::string wav = (dir / "voice_1.wav").string();
  std::ofstream(wav) << std::string(44, '\0');
  f.on_state([&](AppState& s) {
    s.messages->send_voice_note(zz::messages::VoiceNote{wav, "voice_1.wav", {0.5f, 0.25f}, 16000 * 3});
  });
  // Its length shows from the first row on: the pending echo, then the service's message.
  std::set<std::string> labels;
  ASSERT_TRUE(f.pump([&] {
    auto r = f.window->message_model();
    if (!r.empty() && r.back().kind == "voice") labels.insert(r.back().voice_label);
    return !r.empty() && r.back().kind == "voice" && r.back().id.rfind("local:", 0) != 0;
  }));
  EXPECT_EQ(labels, (std::set<std::string>{"0:03", "00:03"}));
  f.pump([] { return false; }, 300ms);  // the socket's copy of the message, too
  EXPECT_EQ(f.window->message_model().back().voice_label, "00:03");
  EXPECT_FALSE(std::filesystem::exists(wav));
  std::filesystem::remove_all(dir);
}

// A voice message recorded from the stand-in microphone (GStreamer's live tone), uploaded and
// sent through the double with its 48 bars, then played back from its row on the stand-in
// speaker: the program's own GStreamer pipelines end to end, without a sound server.
TEST(MessagesEndToEnd, VoiceRecordedSentAndPlayedBack) {
  setenv("ZZ_AUDIO_TEST_DEVICES", "1", 1);
  EndToEnd f;
  ASSERT_TRUE(f.start());
  char dir_name[] = "/tmp/zz_e2e_voice_XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(dir_name);
  f.on_state([&](AppState& s) {
    zz::messages::MessagesMedia media;
    const std::string host = f.service->host();
    media.absolute_file_url = [host](const std::string& url) { return zz::media::absolute_file_url(url, host); };
    media.attachment_extension = [](const std::string& name, const std::string& url) {
      return zz::media::attachment_extension(name, url);
    };
    s.messages->set_media(media);
    zz::messages::MessagesVoice voice = zz::shell::messages_voice(s);
    voice.temp_dir = [dir] { return std::filesystem::path(dir); };
    voice.download = [client = f.messages_client, dir](const std::string& url, std::uint64_t limit) {
      const zz::media::FetchBytes fetch = [client](std::string_view address, std::uint64_t most) {
        return zz::api::fetch_url_bytes(*client, address, most);
      };
      return zz::media::cached_bytes_download(dir / "cache", fetch, url, limit);
    };
    s.messages->set_voice(voice);
    s.messages->open_chat(kBusyChat);
  });
  ASSERT_TRUE(f.pump([&] { return f.listed().size() == 30; }));
  auto row_of = [&](const std::string& id) {
    for (const auto& r : f.window->message_model())
      if (r.id == id) return r;
    return zz::window::MessageRow{};
  };

  f.on_state([](AppState& s) { s.messages->on_voice_record_start(); });
  ASSERT_TRUE(f.window->voice_recording()) << f.window->toast_text();
  std::this_thread::sleep_for(1500ms);  // about 1.5 s of sound
  // The tone's peak of 0.5, three times, once the capture thread (late on a loaded machine)
  // has handed it over.
  EXPECT_TRUE(f.pump([&] {
    f.on_state([](AppState& s) { s.messages->voice_record_tick(); });
    return f.window->voice_level() > 0.5f;
  })) << f.window->voice_level();
  f.on_state([](AppState& s) { s.messages->on_voice_record_stop(); });
  EXPECT_FALSE(f.window->voice_recording());
  std::string sent_id;
  ASSERT_TRUE(f.pump([&] {
    auto r = f.window->message_model();
    if (r.empty() || r.back().kind != "voice" || r.back().id.rfind("local:", 0) == 0) return false;
    sent_id = r.back().id;
    return true;
  })) << f.window->toast_text();

  // What the service received: a voice message with 48 bars for about 1.5 s of sound.
  Json sent;
  for (const Json& r : f.service->requests()) {
    if (r.value("method", "") != "POST" || r.value("path", "").find("/messages") == std::string::npos) continue;
    const Json body = Json::parse(r.value("body", ""), nullptr, false);
    if (body.is_object() && body.value("type", "") == "voice") sent = body;
  }
  ASSERT_TRUE(sent.is_object());
  EXPECT_EQ(sent.value("chatId", ""), kBusyChat);
  EXPECT_EQ(sent["waveform"].size(), 48u);
  const std::string duration = sent.value("duration", "");
  EXPECT_TRUE(duration == "00:01" || duration == "00:02") << duration;
  EXPECT_EQ(row_of(sent_id).voice_label, duration);  // shown before it is ever played

  // Played back from its row: loading, playing with progress, then idle again.
  f.on_state([&](AppState& s) { s.messages->on_voice_play_toggle(sent_id); });
  auto row = [&] { return row_of(sent_id); };
  ASSERT_TRUE(f.pump([&] { return row().voice_playing; })) << f.window->toast_text();
  float seen = 0;
  ASSERT_TRUE(f.pump([&] {
    seen = std::max(seen, row().voice_progress);
    return !row().voice_playing;
  }));
  EXPECT_GT(seen, 0.3f);
  EXPECT_EQ(f.window->toast_text(), "");
  std::filesystem::remove_all(dir);
}

}  // namespace
