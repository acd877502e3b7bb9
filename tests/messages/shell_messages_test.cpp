// The messages feature inside the shell: server events reach it through the dispatcher's
// table, a confirmed delete reaches it through the dialog, its emits reach the socket
// channel, and sign-out empties it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "media/file_urls.h"
#include "media/images.h"
#include "messages_harness.h"
#include "model/text.h"
#include "shell/account_wiring.h"
#include "shell/confirmation.h"
#include "shell/features.h"
#include "shell/media_wiring.h"
#include "shell/messages_media.h"
#include "shell/messages_wiring.h"
#include "shell/session.h"
#include "shell/shell_fakes.h"
#include "shell/socket_dispatch.h"

namespace {

using namespace std::chrono_literals;
using zz::messages::Json;
using zz::shell::AppState;

struct Fixture : zz::test::ShellFixture {
  std::shared_ptr<zz::messages::test::FakeApi> messages_api = std::make_shared<zz::messages::test::FakeApi>();
  zz::socket::SocketCommandReceiver receiver;

  Fixture() {
    on_state([&](AppState& s) {
      zz::messages::MessagesThreads threads = zz::shell::messages_threads();
      threads.run_worker = [](std::function<void()> work) { work(); };
      zz::shell::install_messages(s, messages_api, threads);
      zz::store::Session session;
      session.user_id = "me";
      session.access_token = "t";
      s.session = session;
      auto [sender, r] = zz::socket::make_socket_command_channel();
      s.socket_sender = std::move(sender);
      receiver = std::move(r);
      s.chats.replace_all({zz::messages::test::chat_entry("c1", "Анна", "private", "anna")});
    });
    messages_api->reply("GET /chats/c1/messages", zz::messages::test::page_json("m", 1, 3));
    on_state([](AppState& s) { s.open_chat_view->open_chat("c1"); });
    loop->run_posted();
  }
  void event(const std::string& name, const Json& payload) {
    on_state([&](AppState& s) {
      zz::shell::dispatch_socket_message(
          s, zz::socket::SocketMessage{s.socket_generations.current, zz::socket::SocketMessage::Event{name, payload}});
    });
  }
  std::vector<std::string> listed() {
    std::vector<std::string> ids;
    on_state([&](AppState& s) {
      for (const auto& m : s.messages->messages()) ids.push_back(m.id);
    });
    return ids;
  }
  std::vector<std::string> emits() {
    std::vector<std::string> out;
    for (;;) {
      auto got = receiver.try_receive();
      if (got.kind != zz::socket::SocketCommandReceiver::Received::Kind::Command) return out;
      if (auto* e = std::get_if<zz::socket::SocketCommand::Emit>(&got.command.value)) out.push_back(e->name + " " + e->payload.dump());
    }
  }
};

TEST(ShellMessages, NewMessagePayloadForms) {
  Fixture f;
  f.emits();
  const Json m = zz::messages::test::message_json("n1", "c1", "anna", "a", 99000);
  f.event("message", Json{{"message", m}});
  f.event("receive_message", Json{{"data", Json{{"message", zz::messages::test::message_json("n2", "c1", "anna", "b", 99001)}}}});
  f.event("message", zz::messages::test::message_json("n3", "c1", "anna", "c", 99002));
  f.event("message", Json{{"message", m}});  // a repeat adds nothing
  f.event("message", Json{{"message", Json{{"content", "без id"}}}});
  EXPECT_EQ(f.listed(), (std::vector<std::string>{"m1", "m2", "m3", "n1", "n2", "n3"}));
  EXPECT_EQ(f.window->message_model().size(), 6u);
  // The window was never shown: marks wait for it.
  EXPECT_TRUE(f.emits().empty());
  f.on_state([](AppState& s) {
    s.window_shown = true;
  });
  f.window->active = true;
  f.on_state(zz::shell::typing_and_read_tick);
  EXPECT_EQ(f.emits(), std::vector<std::string>{R"(mark_read {"chatId":"c1","lastMessageId":"n3"})"});
}

TEST(ShellMessages, EventsReachTheFeature) {
  Fixture f;
  f.event("message_deleted", Json("m1"));
  f.event("message_edited", Json{{"_id", "m2"}, {"content", "новое"}});
  f.event("reaction_update", Json{{"messageId", "m3"}, {"reactions", Json::array({Json{{"emoji", "👍"}, {"users", {"anna"}}}})}});
  f.event("chat:activity", Json{{"chatId", "c1"}, {"userId", "anna"}, {"username", "Анна"}});
  EXPECT_EQ(f.listed(), (std::vector<std::string>{"m2", "m3"}));
  EXPECT_EQ(f.window->message_model()[0].text, "новое");
  EXPECT_EQ(f.window->message_model()[1].reactions.size(), 1u);
  EXPECT_EQ(f.window->chat_subtitle(), "печатает…");
  f.event("user_stopped_typing", Json{{"chatId", "c1"}});
  EXPECT_EQ(f.window->chat_subtitle(), "личный чат");

  f.event("chat_pinned_update", Json{{"chatId", "c1"}, {"pinnedMessages", Json::array({Json{{"_id", "m3"}, {"content", "важное"}}})}});
  EXPECT_EQ(f.window->pinned_message_id(), "m3");
  EXPECT_EQ(f.window->pinned_count(), 1);
}

// The socket's cut reaches the open chat through the dispatcher: after the reconnect, a newest
// page holding only what came over the new connection is joined to what was listed before the
// cut by the page before it, which holds m4 and m5 (they came while the connection was down).
TEST(ShellMessages, TheCatchUpReachesBackToWhatWasListedBeforeTheCut) {
  Fixture f;
  auto connection = [&](zz::socket::SocketMessage::Body body) {
    f.on_state([&](AppState& s) {
      zz::shell::dispatch_socket_message(s, zz::socket::SocketMessage{s.socket_generations.current, body});
    });
  };
  f.on_state([](AppState& s) { s.socket_generations.current = 1; });  // a live session's socket
  connection(zz::socket::SocketMessage::Connected{});
  f.loop->run_posted();
  connection(zz::socket::SocketMessage::Disconnected{"ping timeout"});
  f.messages_api->reply("GET /chats/c1/messages", zz::messages::test::page_json("m", 6, 7));
  f.messages_api->reply("GET /chats/c1/messages?before=m6", zz::messages::test::page_json("m", 1, 5));
  // Back: the chat list is asked again, and live messages come before the catch-up starts.
  connection(zz::socket::SocketMessage::Connected{});
  for (int i : {6, 7}) {
    const std::string id = "m" + std::to_string(i);
    f.event("message", Json{{"message", zz::messages::test::message_json(id, "c1", "anna", "текст", i)}});
  }
  f.loop->run_posted();
  EXPECT_EQ(f.listed(), (std::vector<std::string>{"m1", "m2", "m3", "m4", "m5", "m6", "m7"}));
}

// The status line tells a failure of the open chat's list while it lasts: the next live message
// does not write over it, and it goes once the list has what it lacked (the catch-up done, the
// newest page in after a jump) or the connection is cut again, in a busy chat or a quiet one.
TEST(ShellMessages, TheStatusLineTellsAFailureWhileItLastsAndClearsWhenItIsOver) {
  using Step = std::function<void(Fixture&)>;
  auto connection = [](Fixture& f, zz::socket::SocketMessage::Body body) {
    f.on_state([&](AppState& s) {
      zz::shell::dispatch_socket_message(s, zz::socket::SocketMessage{s.socket_generations.current, body});
    });
    f.loop->run_posted();
  };
  auto live = [](Fixture& f) {
    f.event("message", Json{{"message", zz::messages::test::message_json("n1", "c1", "anna", "живое", 99000)}});
  };
  Json page_and_live = zz::messages::test::page_json("m", 1, 3);
  page_and_live.push_back(zz::messages::test::message_json("n1", "c1", "anna", "живое", 99000));
  const Step catch_up_fails = [&](Fixture& f) {
    connection(f, zz::socket::SocketMessage::Disconnected{"ping timeout"});
    f.messages_api->fail("GET /chats/c1/messages", zz::api::ApiError::http(500, Json::object()));
    connection(f, zz::socket::SocketMessage::Connected{});
  };
  const Step latest_fails = [](Fixture& f) {
    f.messages_api->reply("GET /chats/c1/messages?around=m1", zz::messages::test::page_json("m", 1, 30));
    f.on_state([](AppState& s) { s.messages->on_jump_to_message("m1"); });
    f.loop->advance(100ms);
    f.messages_api->fail("GET /chats/c1/messages", zz::api::ApiError::http(500, Json::object()));
    f.on_state([](AppState& s) { s.messages->on_jump_to_latest(); });
    f.loop->run_posted();
  };
  struct Case {
    const char* name;
    Step fail;
    bool busy;          // a live message comes while it fails
    Step end;           // the failure is over
    const char* ended;  // the line's state then
  };
  const Case cases[] = {
      {"the catch-up fails, a live message comes", catch_up_fails, true,
       [&](Fixture& f) {
         f.messages_api->reply("GET /chats/c1/messages", page_and_live);
         f.loop->advance(1s);  // asked again after the back-off
       },
       "в сети"},
      {"the catch-up fails in a quiet chat", catch_up_fails, false,
       [](Fixture& f) {
         f.messages_api->reply("GET /chats/c1/messages", zz::messages::test::page_json("m", 1, 3));
         f.loop->advance(1s);
       },
       "в сети"},
      {"the catch-up fails, then the connection is cut", catch_up_fails, true,
       [&](Fixture& f) { connection(f, zz::socket::SocketMessage::Disconnected{"ping timeout"}); }, "подключение…"},
      {"the newest page after a jump fails", latest_fails, true,
       [](Fixture& f) {
         f.messages_api->reply("GET /chats/c1/messages", zz::messages::test::page_json("m", 1, 3));
         f.on_state([](AppState& s) { s.messages->on_jump_to_latest(); });
         f.loop->run_posted();
       },
       "в сети"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.api->reply("GET /chats", Json::array({Json{{"_id", "c1"}, {"name", "Анна"}, {"type", "group"}}}));
    f.on_state([](AppState& s) { s.socket_generations.current = 1; });  // a live session's socket
    connection(f, zz::socket::SocketMessage::Connected{});
    c.fail(f);
    EXPECT_EQ(f.window->connection_status(), "Ошибка сервера (500)");
    if (c.busy) live(f);
    f.loop->advance(200ms);
    EXPECT_EQ(f.window->connection_status(), "Ошибка сервера (500)");
    c.end(f);
    const std::string line = f.window->connection_status();
    EXPECT_EQ(line.rfind("Чатов: 1 · непрочитано: ", 0), 0u) << line;
    EXPECT_NE(line.find(c.ended), std::string::npos) << line;
    f.loop->advance(60s);
    EXPECT_EQ(f.window->connection_status(), line);
  }
}

// A request that fails once is told on the status line until something shows that request
// answered again: a request of its kind answering, or the socket connecting. Other requests'
// answers leave it. The socket's own failed attempts (a name that does not resolve, a
// certificate refused: it never connected) leave the reason readable while it tries again; a
// live connection cut says it is connecting.
TEST(ShellMessages, AFailureToldOnTheStatusLineStaysUntilTheServiceAnswers) {
  using Step = std::function<void(Fixture&)>;
  auto connection = [](Fixture& f, zz::socket::SocketMessage::Body body) {
    f.on_state([&](AppState& s) {
      zz::shell::dispatch_socket_message(s, zz::socket::SocketMessage{s.socket_generations.current, body});
    });
    f.loop->run_posted();
  };
  const std::string timed_out = "Нет связи с сервером (сервер не ответил вовремя)";
  const std::string unresolved = "Нет связи с сервером (Could not resolve host: zazi.test)";
  const std::string online = "Чатов: 1 · непрочитано: 0 · в сети";
  const std::string connecting = "Чатов: 1 · непрочитано: 0 · подключение…";
  const Step older_fails = [](Fixture& f) {
    f.messages_api->fail("GET /chats/c1/messages?before=m1", zz::api::ApiError::transport("сервер не ответил вовремя"));
    f.on_state([](AppState& s) { s.messages->on_load_older_messages(); });
    f.loop->run_posted();
  };
  const Step list_fails = [](Fixture& f) {
    f.api->fail("GET /chats", zz::api::ApiError::transport("Could not resolve host: zazi.test"));
    f.on_state([](AppState& s) { s.chat_list->load_chat_list(); });
    f.loop->run_posted();
  };
  const Step attempt_fails = [&](Fixture& f) {
    connection(f, zz::socket::SocketMessage::Disconnected{"connect: Could not resolve host"});
  };
  struct Case {
    const char* name;
    bool connected;  // the socket before the failure
    Step fail;
    Step then;
    std::string line;  // the status line after `then`
  };
  const Case cases[] = {
      {"an older page, then it comes when asked again", true, older_fails,
       [](Fixture& f) {
         f.messages_api->reply("GET /chats/c1/messages?before=m1", zz::messages::test::page_json("o", 1, 2));
         f.on_state([](AppState& s) { s.messages->on_load_older_messages(); });
         f.loop->run_posted();
       },
       online},
      {"an older page, then another chat's messages come", true, older_fails,
       [](Fixture& f) {
         f.messages_api->reply("GET /chats/c2/messages", zz::messages::test::page_json("p", 1, 2, "c2"));
         f.on_state([](AppState& s) { s.open_chat_view->open_chat("c2"); });
         f.loop->run_posted();
       },
       online},
      {"an older page, then the chat list comes", true, older_fails,
       [](Fixture& f) {
         f.api->reply("GET /chats", Json::array({Json{{"_id", "c1"}, {"name", "Анна"}, {"type", "group"}}}));
         f.on_state([](AppState& s) { s.chat_list->load_chat_list(); });
         f.loop->run_posted();
       },
       timed_out},
      {"an older page, then the own profile comes", true, older_fails,
       [](Fixture& f) {
         f.api->reply("GET /auth/me", Json{{"_id", "u1"}, {"name", "Демо"}});
         f.on_state([](AppState& s) { s.account->profile().load_own_profile(); });
         f.loop->run_posted();
       },
       timed_out},
      {"an older page, then the sessions come", true, older_fails,
       [](Fixture& f) {
         f.api->reply("GET /users/security-status", Json{{"twoFactorEnabled", false}});
         f.api->reply("GET /users/sessions", Json::array({Json{{"id", "s1"}}}));
         f.on_state([](AppState& s) { s.account->security().load_overview(); });
         f.loop->run_posted();
       },
       timed_out},
      {"an older page, then a live message: no answer", true, older_fails,
       [](Fixture& f) {
         f.event("message", Json{{"message", zz::messages::test::message_json("n1", "c1", "anna", "живое", 99000)}});
         f.loop->run_posted();
       },
       timed_out},
      {"an older page, then it fails again", true, older_fails, older_fails, timed_out},
      {"an older page, then the connection is cut", true, older_fails,
       [&](Fixture& f) { connection(f, zz::socket::SocketMessage::Disconnected{"ping timeout"}); }, connecting},
      {"the list, then an older page comes", true, list_fails,
       [](Fixture& f) {
         f.messages_api->reply("GET /chats/c1/messages?before=m1", zz::messages::test::page_json("o", 1, 2));
         f.on_state([](AppState& s) { s.messages->on_load_older_messages(); });
         f.loop->run_posted();
       },
       unresolved},
      {"the list, then it comes when asked again", true, list_fails,
       [](Fixture& f) {
         f.api->reply("GET /chats", Json::array({Json{{"_id", "c1"}, {"name", "Анна"}, {"type", "group"}}}));
         f.on_state([](AppState& s) { s.chat_list->load_chat_list(); });
         f.loop->run_posted();
       },
       online},
      {"the list while the socket tries, then it tries again", false, list_fails,
       [&](Fixture& f) {
         for (int i = 0; i < 3; ++i) {
           attempt_fails(f);
           f.loop->advance(5s);
         }
       },
       unresolved},
      {"the list while the socket tries, then it connects", false, list_fails,
       [&](Fixture& f) {
         attempt_fails(f);
         f.api->reply("GET /chats", Json::array({Json{{"_id", "c1"}, {"name", "Анна"}, {"type", "group"}}}));
         connection(f, zz::socket::SocketMessage::Connected{});
       },
       online},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // The list the connection's start asks for answers.
    f.api->reply("GET /chats", Json::array({Json{{"_id", "c1"}, {"name", "Анна"}, {"type", "group"}}}));
    f.on_state([](AppState& s) { s.socket_generations.current = 1; });  // a live session's socket
    if (c.connected) connection(f, zz::socket::SocketMessage::Connected{});
    if (!c.connected) attempt_fails(f);
    c.fail(f);
    const std::string told = f.window->connection_status();
    EXPECT_EQ(told.rfind("Нет связи с сервером (", 0), 0u) << told;
    f.loop->advance(100s);  // nothing answers meanwhile
    EXPECT_EQ(f.window->connection_status(), told);
    c.then(f);
    EXPECT_EQ(f.window->connection_status(), c.line);
  }
}

// A failure is over when a request of its kind succeeds, not another's: while the chat list
// keeps failing after a reconnect (asked again after its back-offs), the open chat's
// catch-up pages and a page of history answer, and the status line still says why the list
// is missing; the list answering ends it.
TEST(ShellMessages, AFailureStaysWhileOtherRequestsSucceed) {
  using namespace std::chrono_literals;
  auto connection = [](Fixture& f, zz::socket::SocketMessage::Body body) {
    f.on_state([&](AppState& s) {
      zz::shell::dispatch_socket_message(s, zz::socket::SocketMessage{s.socket_generations.current, body});
    });
    f.loop->run_posted();
  };
  const Json list = Json::array({Json{{"_id", "c1"}, {"name", "Анна"}, {"type", "group"}}});
  const std::string failed = "Внутренняя ошибка";
  struct Case {
    const char* name;
    std::function<void(Fixture&)> meanwhile;  // what succeeds while the list fails
  };
  const Case cases[] = {
      {"the catch-up's pages alone", [](Fixture&) {}},
      {"an older page of the open chat",
       [](Fixture& f) {
         f.messages_api->reply("GET /chats/c1/messages?before=m1", zz::messages::test::page_json("o", 1, 2));
         f.on_state([](AppState& s) { s.messages->on_load_older_messages(); });
         f.loop->run_posted();
       }},
      {"another chat opened",
       [](Fixture& f) {
         f.messages_api->reply("GET /chats/c2/messages", zz::messages::test::page_json("p", 1, 2, "c2"));
         f.on_state([](AppState& s) { s.open_chat_view->open_chat("c2"); });
         f.loop->run_posted();
       }},
      {"the own profile",
       [](Fixture& f) {
         f.api->reply("GET /auth/me", Json{{"_id", "u1"}, {"name", "Демо"}});
         f.on_state([](AppState& s) { s.account->profile().load_own_profile(); });
         f.loop->run_posted();
       }},
      {"the contacts",
       [](Fixture& f) {
         f.api->reply("GET /contacts", Json::array());
         f.on_state([](AppState& s) { s.chat_list->load_contacts(); });
         f.loop->run_posted();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.api->reply("GET /chats", list);
    f.on_state([](AppState& s) { s.socket_generations.current = 1; });  // a live session's socket
    connection(f, zz::socket::SocketMessage::Connected{});
    connection(f, zz::socket::SocketMessage::Disconnected{"ping timeout"});
    f.api->fail("GET /chats", zz::api::ApiError::http(500, Json{{"error", failed}}));
    connection(f, zz::socket::SocketMessage::Connected{});
    EXPECT_EQ(f.window->connection_status(), failed);
    c.meanwhile(f);
    EXPECT_EQ(f.window->connection_status(), failed);
    // A minute of the list asked again and failing, the catch-up's pages answering meanwhile.
    std::set<std::string> lines;
    for (int i = 0; i < 610; ++i) {
      f.loop->advance(100ms);
      lines.insert(f.window->connection_status());
    }
    EXPECT_GE(f.api->sent_to("/chats").size(), 4u);
    EXPECT_EQ(lines, std::set<std::string>{failed});
    f.api->reply("GET /chats", list);
    f.loop->advance(31s);  // the list's next ask
    EXPECT_EQ(f.window->connection_status(), "Чатов: 1 · непрочитано: 0 · в сети");
  }
}

// Ids in a path make no kind of their own: a failed page of one chat's history is over when
// another chat's history loads, and a failure about a chat that the list no longer has goes
// with it; another family's answer leaves a failure told.
TEST(ShellMessages, AFailureIsOverWhenARequestOfItsFamilyAnswers) {
  using Step = std::function<void(Fixture&)>;
  const std::string failed = "Внутренняя ошибка";
  const Json both = Json::array({Json{{"_id", "c1"}, {"name", "Анна"}, {"type", "group"}},
                                 Json{{"_id", "c2"}, {"name", "Борис"}, {"type", "group"}}});
  const Json c1_alone = Json::array({Json{{"_id", "c1"}, {"name", "Анна"}, {"type", "group"}}});
  const auto open = [](const char* chat) {
    return [chat](Fixture& f) {
      f.on_state([chat](AppState& s) { s.open_chat_view->open_chat(chat); });
      f.loop->run_posted();
    };
  };
  const auto load_list = [](Json list) {
    return [list](Fixture& f) {
      f.api->reply("GET /chats", list);
      f.on_state([](AppState& s) { s.chat_list->load_chat_list(); });
      f.loop->run_posted();
    };
  };
  const Step c2_fails = [&](Fixture& f) {
    f.messages_api->fail("GET /chats/c2/messages", zz::api::ApiError::http(500, Json{{"error", failed}}));
    open("c2")(f);
  };
  const Step list_fails = [&](Fixture& f) {
    f.api->fail("GET /chats", zz::api::ApiError::http(500, Json{{"error", failed}}));
    f.on_state([](AppState& s) { s.chat_list->load_chat_list(); });
    f.loop->run_posted();
  };
  const Step contacts_fail = [&](Fixture& f) {
    f.api->fail("GET /contacts", zz::api::ApiError::http(500, Json{{"error", failed}}));
    f.on_state([](AppState& s) { s.chat_list->load_contacts(); });
    f.loop->run_posted();
  };
  struct Case {
    const char* name;
    Step fail;
    Step then;
    std::string line;
  };
  const std::string two = "Чатов: 2 · непрочитано: 0 · в сети";
  const Case cases[] = {
      {"one chat's history, then another's loads", c2_fails, open("c1"), two},
      {"one chat's history, then an older page of another loads", c2_fails,
       [&](Fixture& f) {
         open("c1")(f);
         f.messages_api->reply("GET /chats/c1/messages?before=m1", zz::messages::test::page_json("o", 1, 2));
         f.on_state([](AppState& s) { s.messages->on_load_older_messages(); });
         f.loop->run_posted();
       },
       two},
      {"one chat's history, then the list loads with it", c2_fails, load_list(both), failed},
      {"the list, then a history page loads", list_fails, open("c1"), failed},
      {"the contacts, then they load", contacts_fail,
       [](Fixture& f) {
         f.api->reply("GET /contacts", Json::array());
         f.on_state([](AppState& s) { s.chat_list->load_contacts(); });
         f.loop->run_posted();
       },
       two},
      {"the history of a chat deleted since, then the list loads without it", c2_fails, load_list(c1_alone),
       "Чатов: 1 · непрочитано: 0 · в сети"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.messages_api->reply("GET /chats/c2/messages", zz::messages::test::page_json("p", 1, 2, "c2"));
    f.api->reply("GET /chats", both);
    f.on_state([](AppState& s) { s.socket_generations.current = 1; });  // a live session's socket
    f.on_state([](AppState& s) {
      zz::shell::dispatch_socket_message(
          s, zz::socket::SocketMessage{s.socket_generations.current, zz::socket::SocketMessage::Connected{}});
    });
    f.loop->run_posted();
    ASSERT_EQ(f.window->connection_status(), two);
    c.fail(f);
    ASSERT_EQ(f.window->connection_status(), failed);
    c.then(f);
    EXPECT_EQ(f.window->connection_status(), c.line);
  }
}

// A pinned message that is deleted leaves the pinned bar, whether the other side's event or
// the user's own delete took it (the service need not send a new pinned list): the bar never
// offers a message whose click can only end in "not found".
TEST(ShellMessages, ADeletedPinnedMessageLeavesThePinnedBar) {
  Fixture f;
  f.event("chat_pinned_update", Json{{"chatId", "c1"},
                                     {"pinnedMessages", Json::array({Json{{"_id", "m1"}, {"content", "первое"}},
                                                                     Json{{"_id", "m3"}, {"content", "третье"}}})}});
  ASSERT_EQ(f.window->pinned_message_id(), "m3");
  EXPECT_EQ(f.window->pinned_message_ids(), (std::vector<std::string>{"m1", "m3"}));

  f.event("message_deleted", Json{{"messageId", "m3"}});
  EXPECT_EQ(f.window->pinned_message_id(), "m1");
  EXPECT_EQ(f.window->pinned_preview(), "первое");
  EXPECT_EQ(f.window->pinned_count(), 1);
  EXPECT_EQ(f.window->pinned_message_ids(), (std::vector<std::string>{"m1"}));

  f.messages_api->reply("POST /messages/m1/delete-for-me", Json::object());
  f.on_state([](AppState& s) { s.messages->on_message_menu_action("m1", "delete-me"); });
  f.on_state([](AppState& s) { zz::shell::on_confirm_dialog_result(s, true); });
  f.loop->run_posted();
  EXPECT_EQ(f.window->pinned_message_id(), "");
  EXPECT_EQ(f.window->pinned_count(), 0);
  EXPECT_TRUE(f.window->pinned_message_ids().empty());
  f.on_state([](AppState& s) { EXPECT_TRUE(s.chats.find("c1")->pinned_messages.empty()); });
}

// The pinned bar shows one line. Of a pinned message of a megabyte it is given the start of
// the message's line, bounded and marked as cut; a short text as it is. Both places the line
// comes from: the pinned message in the event, and for a pin that names only its message's
// id, that message as the chat lists it.
TEST(ShellMessages, ThePinnedBarGetsOneBoundedLineOfAHugeMessage) {
  std::string words, words_line, word, escaped, escaped_line;
  while (words.size() < 1'000'000) {
    words += "строка один\nстрока два\r\n";
    words_line += "строка один строка два  ";
  }
  while (word.size() < 1'000'000) word += "ж";
  while (escaped.size() < 1'000'000) {
    escaped += "&lt;b&gt; &amp; ";
    escaped_line += "<b> & ";
  }
  struct Case {
    const char* what;
    const std::string& content;
    const std::string& line;  // the message's whole line
    bool by_id;
  };
  const std::string short_text = "коротко\nи &lt;ясно&gt;";
  const std::string short_line = "коротко и <ясно>";
  const Case cases[] = {
      {"a short text", short_text, short_line, false},
      {"a megabyte of words and line breaks", words, words_line, false},
      {"a megabyte of one word", word, word, false},
      {"a megabyte of escapes", escaped, escaped_line, false},
      {"a short listed message pinned by its id", short_text, short_line, true},
      {"a listed megabyte pinned by its id", words, words_line, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    Json pinned = zz::messages::test::message_json("p1", "c1", "anna", c.content);
    if (c.by_id) {
      f.event("message", Json{{"message", pinned}});
      pinned = "p1";
    }
    f.event("chat_pinned_update", Json{{"chatId", "c1"}, {"pinnedMessages", Json::array({pinned})}});
    ASSERT_EQ(f.window->pinned_message_id(), "p1");
    const std::string whole = (c.by_id ? "" : "Анна: ") + c.line;
    const std::string shown = f.window->pinned_preview();
    if (c.content.size() < 100) {
      EXPECT_EQ(shown, whole);
      continue;
    }
    // Its start, cut after 200 characters and marked so; a word that long carries invisible
    // break marks (U+200B), which are not the message's.
    if (!shown.ends_with("…")) {
      ADD_FAILURE() << "not cut: " << shown.size() << " bytes, " << zz::model::utf8_prefix(shown, 40) << "…";
      continue;
    }
    const std::string start = zz::model::replace_all(shown.substr(0, shown.size() - std::string("…").size()), "\u200B",
                                                     "");
    EXPECT_EQ(start, zz::model::utf8_prefix(whole, 200));
    f.on_state([](AppState& s) { EXPECT_LT(s.chats.find("c1")->pinned_messages.at(0).text.size(), 16'000u); });
  }
}

TEST(ShellMessages, ConfirmedDeleteAndSignOut) {
  Fixture f;
  f.messages_api->reply("DELETE /messages/m2", Json::object());
  f.on_state([](AppState& s) { s.messages->on_message_menu_action("m2", "delete-all"); });
  EXPECT_TRUE(f.window->confirm_dialog_open());
  EXPECT_EQ(f.window->confirm_ok_text(), "Удалить у всех");
  f.on_state([](AppState& s) { zz::shell::on_confirm_dialog_result(s, true); });
  f.loop->run_posted();
  EXPECT_EQ(f.listed(), (std::vector<std::string>{"m1", "m3"}));
  EXPECT_EQ(f.window->toast_text(), "Удалено у всех");

  // A page asked for before sign-out arrives after it: dropped.
  f.messages_api->reply("GET /chats/c1/messages", zz::messages::test::page_json("x", 1, 2));
  f.on_state([](AppState& s) { s.messages->reopen_open_chat(); });
  f.on_state([](AppState& s) { s.session_controller->sign_out(""); });
  f.loop->run_posted();
  EXPECT_TRUE(f.listed().empty());
  EXPECT_TRUE(f.window->message_model().empty());
}

}  // namespace

namespace {

// The rows the window's picker shows, by id.
std::vector<std::string> picker_ids(const zz::window::RecordingRootView& w) {
  std::vector<std::string> ids;
  for (const auto& r : w.picker_model()) ids.push_back(r.id);
  return ids;
}

TEST(ShellMessages, ScheduledListThroughTheSharedPicker) {
  Fixture f;
  f.messages_api->reply("GET /messages/scheduled",
                        Json{{"scheduled", Json::array({Json{{"_id", "s1"}, {"chatId", "c1"}, {"messageText", "утром"},
                                                             {"scheduledAt", "2026-12-15T09:00:00.000Z"}}})}});
  f.on_state([](AppState& s) { s.messages->on_schedule_menu("list"); });
  EXPECT_TRUE(f.window->picker_open());
  EXPECT_EQ(f.window->picker_mode(), "scheduled");
  f.loop->run_posted();
  EXPECT_EQ(picker_ids(*f.window), std::vector<std::string>{"s1"});
  EXPECT_EQ(f.window->picker_hint(), "Нажмите на сообщение, чтобы отправить сейчас или удалить.");
  EXPECT_FALSE(f.window->picker_busy());

  // A click reaches the feature one turn later; the question opens over the list.
  f.on_state([](AppState& s) { s.shell_callbacks->on_picker_item_activated("s1"); });
  f.loop->advance(0ms);
  EXPECT_TRUE(f.window->picker_open());
  EXPECT_TRUE(f.window->confirm_dialog_open());
  EXPECT_EQ(f.window->confirm_text(), "Отложенное сообщение: «утром»");
  EXPECT_EQ(f.window->confirm_ok_text(), "Отправить сейчас");
  EXPECT_EQ(f.window->confirm_extra_text(), "Удалить");
  f.messages_api->reply("DELETE /messages/scheduled/s1", Json::object());
  f.on_state([](AppState& s) { s.shell_callbacks->on_scheduled_action(); });
  f.loop->run_posted();
  EXPECT_EQ(f.messages_api->paths().back(), "DELETE /messages/scheduled/s1");
  EXPECT_EQ(f.window->toast_text(), "Отложенное сообщение удалено");
  EXPECT_FALSE(f.window->picker_open());

  // The confirm button of a new question sends it now.
  f.on_state([](AppState& s) { s.messages->on_schedule_menu("list"); });
  f.loop->run_posted();
  f.on_state([](AppState& s) { s.shell_callbacks->on_picker_item_activated("s1"); });
  f.loop->advance(0ms);
  f.messages_api->reply("POST /messages/scheduled/s1/send-now", Json::object());
  f.on_state([](AppState& s) { zz::shell::on_confirm_dialog_result(s, true); });
  f.loop->run_posted();
  EXPECT_EQ(f.messages_api->paths().back(), "POST /messages/scheduled/s1/send-now");
  EXPECT_EQ(f.window->toast_text(), "Отправлено");
  EXPECT_FALSE(f.window->picker_open());
}

TEST(ShellMessages, ForwardAndSearchPickersServeTheirRows) {
  Fixture f;
  f.on_state([](AppState& s) {
    s.chats.replace_all({s.chats[0], zz::messages::test::chat_entry("c2", "Команда", "group")});
    s.messages->on_message_menu_action("m2", "forward");
  });
  EXPECT_EQ(f.window->picker_mode(), "forward");
  EXPECT_EQ(picker_ids(*f.window), (std::vector<std::string>{"c1", "c2"}));
  f.messages_api->reply("POST /messages", Json::object());
  f.on_state([](AppState& s) { s.shell_callbacks->on_picker_item_activated("c2"); });
  f.loop->advance(0ms);
  EXPECT_FALSE(f.window->picker_open());
  ASSERT_FALSE(f.messages_api->sent().empty());
  EXPECT_EQ(f.messages_api->sent().back().body["chatId"], "c2");
  EXPECT_EQ(f.messages_api->sent().back().body["forwardedSourceMessageId"], "m2");
  EXPECT_EQ(f.window->toast_text(), "Переслано в «Команда»");

  f.on_state([](AppState& s) { s.messages->on_open_chat_search(); });
  EXPECT_EQ(f.window->picker_mode(), "msgsearch");
  EXPECT_EQ(f.window->picker_hint(), "Введите хотя бы 2 символа — найдём сообщения в этом чате.");
  f.messages_api->reply("GET /chats/c1/messages?around=m1", zz::messages::test::page_json("m", 1, 3));
  f.on_state([](AppState& s) { s.shell_callbacks->on_picker_item_activated("m1"); });
  f.loop->advance(0ms);
  EXPECT_FALSE(f.window->picker_open());
  EXPECT_EQ(f.messages_api->paths().back(), "GET /chats/c1/messages?around=m1");
}

TEST(ShellMessages, ConfirmedFilesGoToTheirChatOneAndAHalfSecondsApart) {
  Fixture f;
  char dir_name[] = "/tmp/zz_shell_files_XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(dir_name);
  std::vector<std::string> paths;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    paths.push_back((dir / name).string());
    std::ofstream(paths.back()) << "data";
  }
  f.messages_api->reply("POST /messages", Json::object());
  f.on_state([&](AppState& s) {
    s.chats.put_first(zz::messages::test::chat_entry("c2", "Борис", "private", "boris"));
    zz::shell::request_send_files_confirmation(s, "c1", paths, "Отправить 3 файла?", "Отправить");
    zz::shell::on_confirm_dialog_result(s, true);
  });
  f.loop->advance(0ms);
  EXPECT_EQ(f.messages_api->uploads().size(), 1u);
  f.messages_api->reply("GET /chats/c2/messages", Json::array());
  f.on_state([](AppState& s) { s.open_chat_view->open_chat("c2"); });
  f.loop->advance(1499ms);
  EXPECT_EQ(f.messages_api->uploads().size(), 1u);
  f.loop->advance(1ms);
  EXPECT_EQ(f.messages_api->uploads().size(), 2u);
  f.loop->advance(1500ms);
  ASSERT_EQ(f.messages_api->uploads().size(), 3u);
  std::vector<std::string> chats;
  for (const auto& r : f.messages_api->sent())
    if (r.path == "/messages") chats.push_back(r.body["chatId"]);
  EXPECT_EQ(chats, (std::vector<std::string>{"c1", "c1", "c1"}));
  std::filesystem::remove_all(dir);
}


// A picture decoded for the open chat reaches the row showing it as a single-row
// replacement; a row without it is left alone.
TEST(ShellMessages, DecodedPicturesReachTheMessageRows) {
  struct Store : zz::media::PictureStore {
    std::vector<std::string> keys;
    void put(const std::string& key, const zz::media::DecodedImage&) override { keys.push_back(key); }
  };
  auto store = std::make_shared<Store>();
  Fixture f;
  Json page = Json::array();
  Json photo = zz::messages::test::message_json("ph", "g1", "anna", "", 1);
  photo["type"] = "image";
  photo["fileUrl"] = "/uploads/p.jpg";
  page.push_back(photo);
  page.push_back(zz::messages::test::message_json("tx", "g1", "boris", "текст", 2));
  f.messages_api->reply("GET /chats/g1/messages", page);
  std::string photo_key;
  f.on_state([&](AppState& s) {
    s.chats.put_first(zz::messages::test::chat_entry("g1", "Группа", "group"));
    zz::shell::install_media(s, store, [](const std::string&, zz::media::ImageVariant) {
      return std::optional<zz::media::DecodedImage>();
    });
    // Opened before pictures are lent, and every picture asked later is already decoded, so
    // no load leaves the machine.
    s.open_chat_view->open_chat("g1");
    s.messages->set_media(zz::shell::messages_media(s));
    const std::string host = s.media->pictures().host();
    photo_key = zz::media::image_cache_key(*zz::media::absolute_file_url("/uploads/p.jpg", host),
                                           zz::media::ImageVariant::Thumb);
  });
  f.loop->run_posted();
  ASSERT_EQ(f.window->message_model().size(), 2u);
  EXPECT_FALSE(f.window->message_model()[0].has_media);
  const std::size_t replaced = f.window->times_set("replace_message_model_row");
  f.on_state([&](AppState& s) {
    const zz::media::DecodedImage pixel{1, 1, {0, 0, 0, 255}};
    s.media->pictures().apply_loaded_image(photo_key, pixel);
  });
  EXPECT_EQ(store->keys, std::vector<std::string>{photo_key});
  EXPECT_EQ(f.window->times_set("replace_message_model_row") - replaced, 1u);
  const auto& rows = f.window->message_model();
  EXPECT_EQ(rows[0].media, photo_key);
  EXPECT_TRUE(rows[0].has_media);
  EXPECT_FALSE(rows[1].has_media);
}

}  // namespace
