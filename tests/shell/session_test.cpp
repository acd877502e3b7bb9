#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "call/call_control_fixture.h"
#include "messages/messages_feature.h"
#include "shell/app_state.h"
#include "shell/session.h"
#include "shell/shell_fakes.h"
#include "shell/socket_dispatch.h"
#include "shell/window_helpers.h"
#include "store/session.h"
#include "support/isolated_home.h"

namespace {

using zz::shell::AppState;
using zz::socket::SocketMessage;
using Kind = zz::socket::SocketCommandReceiver::Received::Kind;

const std::filesystem::path kHome = zz::test::isolated_home();

// Drains a receiver: the commands it holds, as short names.
std::vector<std::string> commands_of(zz::socket::SocketCommandReceiver& r) {
  std::vector<std::string> out;
  for (;;) {
    auto got = r.try_receive();
    if (got.kind != Kind::Command) {
      if (got.kind == Kind::Closed) out.push_back("closed");
      return out;
    }
    std::visit(
        [&](const auto& c) {
          using T = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<T, zz::socket::SocketCommand::Shutdown>) out.push_back("shutdown");
          if constexpr (std::is_same_v<T, zz::socket::SocketCommand::SetToken>) out.push_back("token:" + c.access_token);
          if constexpr (std::is_same_v<T, zz::socket::SocketCommand::Emit>) out.push_back("emit:" + c.name);
        },
        got.command.value);
  }
}

struct SignedInFixture : zz::test::ShellFixture {
  void sign_in(const std::string& access, const std::string& name = "Ann") {
    on_state([&](AppState& s) { s.session_controller->sign_in(zz::store::Session{access, "r-" + access, "u1", name}); });
  }
  void sign_out(const std::string& notice = "") {
    on_state([&](AppState& s) { s.session_controller->sign_out(notice); });
  }
  void reauth_result(const zz::shell::SocketReauthOutcome& outcome, std::uint64_t of_generation) {
    on_state([&](AppState& s) { s.session_controller->socket_reauth_result(outcome, of_generation); });
  }
  zz::test::RecordingConnection::SocketStart& socket(std::size_t i) { return connection->sockets.at(i); }
  void deliver(SocketMessage m) {
    zz::shell::post_socket_message(std::move(m));
    loop->run_posted();
  }
  std::uint64_t generation() {
    std::uint64_t g = 0;
    on_state([&](AppState& s) { g = s.socket_generations.current; });
    return g;
  }
};

SocketMessage msg(std::uint64_t g, SocketMessage::Body body) { return SocketMessage{g, std::move(body)}; }

TEST(SignedIn, EnteringShowsTheMainScreenAndStartsOneSocketThread) {
  SignedInFixture f;
  f.window->set_auth_message("Введите код");
  f.window->set_auth_busy(true);
  f.sign_in("tok-1", "Анна");
  EXPECT_EQ(f.window->own_name(), "Анна");
  EXPECT_TRUE(f.window->signed_in());
  EXPECT_FALSE(f.window->auth_busy());
  EXPECT_EQ(f.window->auth_message(), "");
  EXPECT_EQ(f.window->auth_screen(), "");
  ASSERT_EQ(f.connection->sockets.size(), 1u);
  EXPECT_EQ(f.socket(0).token, "tok-1");
  EXPECT_EQ(f.socket(0).generation, 1u);
  // The session is kept and saved, and the client holds its tokens.
  EXPECT_EQ(zz::store::load_session().value_or(zz::store::Session{}).access_token, "tok-1");
  EXPECT_EQ(zz::api::current_access_token(*f.client), std::optional<std::string>("tok-1"));
  f.on_state([](AppState& s) {
    ASSERT_TRUE(s.session.has_value());
    EXPECT_EQ(s.session->user_name, "Анна");
    ASSERT_TRUE(s.socket_sender.has_value());
    s.socket_sender->send(zz::socket::SocketCommand{zz::socket::SocketCommand::Emit{"typing_stop", {}}});
  });
  EXPECT_EQ(commands_of(f.socket(0).receiver), std::vector<std::string>{"emit:typing_stop"});
}

// A second sign-in replaces the thread: the first is told to stop, and its late connection
// messages no longer reach the dispatcher.
TEST(SignedIn, SecondEntryReplacesTheSocketThread) {
  SignedInFixture f;
  f.sign_in("tok-1");
  f.sign_in("tok-2");
  ASSERT_EQ(f.connection->sockets.size(), 2u);
  EXPECT_EQ(commands_of(f.socket(0).receiver), (std::vector<std::string>{"shutdown", "closed"}));
  EXPECT_EQ(f.socket(1).generation, 2u);
  // Each sign-in is a new view: results of the earlier one are dropped.
  f.on_state([](AppState& s) { EXPECT_EQ(s.view_generation, 2u); });

  f.deliver(msg(2, SocketMessage::Connected{}));
  EXPECT_TRUE(f.window->connected());
  f.deliver(msg(1, SocketMessage::Disconnected{"closed by server"}));
  EXPECT_TRUE(f.window->connected()) << "a replaced thread's state message was applied";
}

// Without an access token no socket thread runs, and an earlier one is still told to stop.
TEST(SignedIn, NoAccessTokenNoSocketThread) {
  SignedInFixture f;
  f.sign_in("tok-1");
  f.on_state([](AppState& s) { s.session_controller->sign_in(zz::store::Session{"", std::nullopt, "u1", ""}); });
  EXPECT_EQ(f.connection->sockets.size(), 1u);
  EXPECT_EQ(commands_of(f.socket(0).receiver), (std::vector<std::string>{"shutdown", "closed"}));
  f.on_state([](AppState& s) { EXPECT_FALSE(s.socket_sender.has_value()); });
  EXPECT_TRUE(f.window->signed_in());
  EXPECT_EQ(f.window->own_name(), "");
}

// The side tab chosen when a session ends stays chosen for the next one: its panel shows at
// once on signing in again, and loads what it shows then, as choosing the tab does (the
// settings' sessions list would say «Загрузка…» until the tab was left and chosen again).
TEST(SignedIn, TheSideTabChosenBeforeSigningInLoadsItsList) {
  struct Case {
    int tab;
    std::string path;
  };
  const Case cases[] = {
      {0, "/chats"}, {1, "/contacts"}, {2, "/calls/history"}, {3, "/users/sessions"}, {3, "/users/security-status"},
  };
  for (const Case& c : cases) {
    SignedInFixture f;
    f.sign_in("tok-1");
    f.on_state([&](AppState& s) { s.chat_list->on_side_tab_selected(c.tab); });
    f.loop->run_posted();
    f.sign_out();
    const std::size_t before = f.api->sent_to(c.path).size();
    f.sign_in("tok-2");
    f.loop->run_posted();
    ASSERT_EQ(f.window->current_tab(), c.tab);
    EXPECT_EQ(f.api->sent_to(c.path).size(), before + 1) << "tab " << c.tab << " " << c.path;
  }
}

// Start-up opens the stored session off the UI thread; its result ends the neutral window.
// signed_in has its value before the neutral state ends (no sign-in form between the two),
// and a sign-in through the window that came first is never replaced by the late result. A
// file that was there but could not be read is told on the sign-in screen: the user would
// not know why they must sign in again.
TEST(StoredSession, OpenedResultEndsTheNeutralWindow) {
  struct Case {
    const char* what;
    zz::store::StoredSession stored;
    bool sign_in_first;
    bool signed_in;
    std::vector<std::string> tokens;  // of the socket threads started
    std::string auth_message;
  };
  const std::string unreadable = "Не удалось прочитать сохранённый сеанс: войдите снова";
  const Case cases[] = {
      {"usable session", {zz::store::Session{"tok-s", "r", "u1", "Стор"}}, false, true, {"tok-s"}, ""},
      {"none (missing, damaged or key out of reach)", {}, false, false, {}, ""},
      {"unreadable file", {std::nullopt, true}, false, false, {}, unreadable},
      {"empty access token", {zz::store::Session{"", "r", "u1", "Стор"}}, false, false, {}, ""},
      {"signed in through the window first",
       {zz::store::Session{"tok-s", "r", "u1", "Стор"}},
       true,
       true,
       {"tok-w"},
       ""},
      {"unreadable file after a sign-in through the window", {std::nullopt, true}, true, true, {"tok-w"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SignedInFixture f;
    // Whatever is in "session.bin" is not the controller's to touch while opening it.
    const auto file = zz::store::session_file_path();
    ASSERT_TRUE(file.has_value());
    { std::ofstream(*file, std::ios::binary) << "sealed bytes"; }
    f.on_state([](AppState& s) { s.session_controller->begin_stored_session_open(); });
    EXPECT_TRUE(f.window->session_pending());
    if (c.sign_in_first) {
      f.sign_in("tok-w", "Окно");
      EXPECT_FALSE(f.window->session_pending());
    }
    f.window->clear_calls();
    f.desktop->tooltips.clear();
    f.on_state([&](AppState& s) { s.session_controller->stored_session_opened(c.stored); });

    EXPECT_FALSE(f.window->session_pending());
    EXPECT_EQ(f.window->signed_in(), c.signed_in);
    std::vector<std::string> tokens;
    for (const auto& socket : f.connection->sockets) tokens.push_back(socket.token);
    EXPECT_EQ(tokens, c.tokens);
    if (c.sign_in_first) {
      EXPECT_TRUE(f.window->calls().empty()) << "the late result changed the window";
      EXPECT_EQ(f.window->own_name(), "Окно");
    } else {
      const auto& calls = f.window->calls();
      auto at = [&](const std::string& property) {
        return std::find_if(calls.begin(), calls.end(), [&](const auto& call) { return call.property == property; });
      };
      ASSERT_NE(at("signed_in"), calls.end());
      ASSERT_NE(at("session_pending"), calls.end());
      EXPECT_LT(at("signed_in"), at("session_pending")) << "the neutral state ended before signed_in was known";
      EXPECT_EQ(f.window->times_set("session_pending"), 1u);
      if (!c.signed_in) {
        EXPECT_EQ(f.desktop->tooltips.size(), 1u);
      }
    }
    std::ifstream in(*file, std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!c.signed_in) {
      EXPECT_EQ(kept, "sealed bytes") << "session.bin changed";
    }
    EXPECT_EQ(f.window->auth_message(), c.auth_message);
  }
}

// A Secret Service that does not answer holds the stored session's key for its whole timeout:
// the neutral window lasts only the bounded wait, then the sign-in screens show; a session that
// opens after that still resumes, unless a sign-in through the window came first. A wait that
// start-up has already used up (none left) shows them at once, before any frame.
TEST(StoredSession, NeutralWindowIsBoundedAndALateSessionStillResumes) {
  using zz::shell::kStoredSessionWait;
  using std::chrono::milliseconds;
  struct Case {
    const char* what;
    milliseconds wait;
    std::optional<zz::store::Session> late;
    bool sign_in_meanwhile;
    bool signed_in;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"a usable session", kStoredSessionWait, zz::store::Session{"tok-late", "r", "u1", "Стор"}, false, true,
       {"tok-late"}},
      {"none", kStoredSessionWait, std::nullopt, false, false, {}},
      {"signed in through the window meanwhile", kStoredSessionWait, zz::store::Session{"tok-late", "r", "u1", "Стор"},
       true, true, {"tok-w"}},
      {"no wait left: a usable session", milliseconds(0), zz::store::Session{"tok-late", "r", "u1", "Стор"}, false,
       true, {"tok-late"}},
      {"no wait left: none", milliseconds(0), std::nullopt, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SignedInFixture f;
    if (c.wait > milliseconds(0)) {
      f.on_state([&](AppState& s) { s.session_controller->begin_stored_session_open(c.wait); });
      f.loop->advance(c.wait - milliseconds(1));
      EXPECT_TRUE(f.window->session_pending()) << "the neutral state ended before its wait was over";
      f.window->clear_calls();
      f.loop->advance(milliseconds(1));
    } else {
      // Nothing runs on the loop: the sign-in screens are there when the call returns.
      f.window->clear_calls();
      f.on_state([&](AppState& s) { s.session_controller->begin_stored_session_open(c.wait); });
    }
    EXPECT_FALSE(f.window->session_pending());
    EXPECT_FALSE(f.window->signed_in());
    const auto& calls = f.window->calls();
    auto at = [&](const std::string& property) {
      return std::find_if(calls.begin(), calls.end(), [&](const auto& call) { return call.property == property; });
    };
    // The neutral state's end: the last time it was set.
    const auto pending_end = std::find_if(calls.rbegin(), calls.rend(), [](const auto& call) {
                               return call.property == "session_pending";
                             }).base();
    ASSERT_NE(at("signed_in"), calls.end());
    ASSERT_NE(pending_end, calls.begin());
    EXPECT_LT(at("signed_in"), pending_end - 1) << "the neutral state ended before signed_in was known";
    EXPECT_EQ(f.desktop->tooltips.size(), 1u);

    if (c.sign_in_meanwhile) f.sign_in("tok-w", "Окно");
    f.window->clear_calls();
    f.on_state([&](AppState& s) { s.session_controller->stored_session_opened(c.late); });
    EXPECT_EQ(f.window->signed_in(), c.signed_in);
    EXPECT_EQ(f.window->times_set("session_pending"), 0u);
    std::vector<std::string> tokens;
    for (const auto& socket : f.connection->sockets) tokens.push_back(socket.token);
    EXPECT_EQ(tokens, c.tokens);
    if (!c.late || c.sign_in_meanwhile) {
      EXPECT_TRUE(f.window->calls().empty()) << "the late result changed the window";
    }
    if (!c.late) {
      EXPECT_EQ(f.desktop->tooltips.size(), 1u);
    }
  }
}

// The result that comes within the wait ends the neutral state once: the wait's end changes
// nothing after it.
TEST(StoredSession, WaitEndingAfterTheResultChangesNothing) {
  SignedInFixture f;
  f.on_state([](AppState& s) { s.session_controller->begin_stored_session_open(); });
  f.on_state([](AppState& s) { s.session_controller->stored_session_opened(zz::store::Session{"tok-s", "r", "u1", "Стор"}); });
  EXPECT_TRUE(f.window->signed_in());
  f.window->clear_calls();
  const std::size_t tooltips = f.desktop->tooltips.size();
  f.loop->advance(zz::shell::kStoredSessionWait * 2);
  EXPECT_EQ(f.window->times_set("signed_in"), 0u);
  EXPECT_EQ(f.window->times_set("session_pending"), 0u);
  EXPECT_TRUE(f.window->signed_in());
  EXPECT_EQ(f.desktop->tooltips.size(), tooltips);
  EXPECT_EQ(f.connection->sockets.size(), 1u);
}

TEST(SignedInDeathTest, ThreadThatCannotStartIsFatal) {
  EXPECT_DEATH(
      {
        SignedInFixture f;
        f.connection->socket_starts = false;
        f.sign_in("tok-1");
      },
      "spawn socket thread");
}

TEST(Dispatcher, ConnectionStateRows) {
  SignedInFixture f;
  f.sign_in("tok-1");
  const std::uint64_t g = f.generation();
  f.deliver(msg(g, SocketMessage::Connected{}));
  EXPECT_TRUE(f.window->connected());
  EXPECT_NE(f.window->connection_status().find("в сети"), std::string::npos);

  f.on_state([](AppState& s) {
    zz::model::ChatEntry chat;
    chat.id = "c1";
    chat.title = "Chat";
    s.chats.put_first(chat);
  });
  f.deliver(msg(g, SocketMessage::Connected{}));  // a second Connected in a row
  EXPECT_TRUE(f.window->connected());

  f.deliver(msg(g, SocketMessage::Disconnected{"ping timeout"}));
  EXPECT_FALSE(f.window->connected());
  EXPECT_NE(f.window->connection_status().find("подключение…"), std::string::npos);
  f.deliver(msg(g, SocketMessage::Connected{}));  // back after a drop
  EXPECT_TRUE(f.window->connected());
  EXPECT_FALSE(f.desktop->tooltips.empty());

  // A refused token: the flag drops, the status line stays, the token check starts with the
  // token the socket used and the current generation.
  const std::string status = f.window->connection_status();
  f.deliver(msg(g, SocketMessage::AuthRejected{"jwt expired", "tok-1"}));
  f.on_state([](AppState& s) { EXPECT_FALSE(s.socket_connected); });
  EXPECT_EQ(f.window->connection_status(), status);
  ASSERT_EQ(f.connection->reauths.size(), 1u);
  EXPECT_EQ(f.connection->reauths[0].token, std::optional<std::string>("tok-1"));
  EXPECT_EQ(f.connection->reauths[0].generation, g);
}

// What a caller sees of the dispatcher's table: a signed-in session with a private chat open
// (a message from the peer, an own message and a poll) and the call feature over recording
// sessions. Each event, delivered as the socket thread hands it over, changes what the
// window shows of its owner; names that only look like an event's change nothing at all.
using Json = zz::model::Json;

struct RoutedFixture : zz::test::CallFixture {
  static constexpr const char* kChat = "c-private-123456";
  std::uint64_t g = 0;
  std::string emits;  // what the socket was given so far

  RoutedFixture() {
    on_state([](AppState& s) { s.session_controller->sign_in(zz::store::Session{"tok-1", "r-1", "me", "Я"}); });
    loop->run_posted();
    on_state([&](AppState& s) {
      g = s.socket_generations.current;
      s.chats.replace_all({chat(kChat, "private", "peer1", "Анна")});
    });
    Json poll = zz::messages::test::message_json("m3", kChat, "peer1", "", 3);
    poll["type"] = "poll";
    poll["poll"] = Json{{"question", "Когда?"},
                        {"options", Json::array({Json{{"text", "утром"}}, Json{{"text", "вечером"}}})}};
    messages_service->reply(std::string("GET /chats/") + kChat + "/messages",
                            Json::array({zz::messages::test::message_json("m1", kChat, "peer1", "первое", 1),
                                         zz::messages::test::message_json("m2", kChat, "me", "моё", 2), poll}));
    open_chat(kChat);
    loop->run_posted();
  }
  void deliver(const std::string& name, const Json& payload) {
    zz::shell::post_socket_message(SocketMessage{g, SocketMessage::Event{name, payload}});
    loop->run_posted();
  }
  std::optional<zz::window::MessageRow> row(const std::string& id) const {
    for (const zz::window::MessageRow& r : window->message_model())
      if (r.id == id) return r;
    return std::nullopt;
  }
  // The calls' session commands of a kind, over every started session.
  template <class T>
  std::size_t session_commands() const {
    std::size_t n = 0;
    for (const zz::test::StartedSession& s : sessions->started)
      for (const zz::call::CallCommand& c : *s.commands) n += std::holds_alternative<T>(c.body) ? 1 : 0;
    return n;
  }
  // Everything the window, the desktop, the socket and the call's sessions show that the
  // table's events can change.
  std::string seen() {
    for (const std::string& name : commands_of(connection->sockets.back().receiver)) emits += name + " ";
    std::string out = "emits " + emits + "\nballoons " + std::to_string(desktop->balloons.size()) + " sounds " +
                      std::to_string(desktop->message_sounds) + "\n";
    for (const zz::window::MessageRow& r : window->message_model()) {
      out += r.id + " " + r.text + (r.edited ? " edited" : "") + (r.read ? " read" : "") +
             (r.poll_closed ? " closed" : "") + " " + std::to_string(r.reactions.size()) + " reactions\n";
    }
    for (const zz::window::ChatRow& r : window->chat_model())
      out += r.id + " " + r.preview + " " + std::to_string(r.unread) + "\n";
    out += "subtitle " + window->chat_subtitle() + "\npinned " + window->pinned_message_id() + "\ncall " +
           window->call_state() + " " + window->call_peer_name() + " " + window->call_notice() + "\ntoast " +
           window->toast_text() + "\nsessions " + std::to_string(sessions->started.size()) + " commands " +
           std::to_string(session_commands<zz::call::CallCommand::RemoteAnswer>()) + " " +
           std::to_string(session_commands<zz::call::CallCommand::RemoteCandidate>()) + " " +
           std::to_string(session_commands<zz::call::CallCommand::Hangup>()) + "\n";
    return out;
  }
};

// Names that are not the event though they look like it: another case, spaces, a prefix,
// the other separator, and no name.
std::vector<std::string> near_names(const std::string& name) {
  std::string capital = name, separator = name;
  capital[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capital[0])));
  for (char& c : separator) c = c == ':' ? '_' : c == '_' ? ':' : c;
  std::vector<std::string> out = {capital, name + " ", " " + name, "socket:" + name, ""};
  if (separator != name) out.push_back(separator);
  return out;
}

TEST(Dispatcher, EventsRouteByExactNameToWhatTheirOwnerShows) {
  using F = RoutedFixture;
  using Setup = std::function<void(F&)>;
  const Setup none = [](F&) {};
  const Setup outgoing_call = [](F& f) { f.start_outgoing(); };
  const Setup typing = [](F& f) { f.deliver("chat:activity", Json{{"chatId", F::kChat}, {"userId", "peer1"}}); };
  const Json peer = {{"from", "peer1"}, {"chatId", F::kChat}};
  Json answer = peer, candidate = peer, offer = peer;
  answer["answer"] = Json{{"type", "answer"}, {"sdp", "v=0 answer"}};
  candidate["candidate"] = Json{{"candidate", "candidate:1 1 udp 1 10.0.0.1 5000 typ host"}};
  offer["fromName"] = "Анна";
  offer["callSessionId"] = "s1";
  offer["offer"] = Json{{"type", "offer"},
                        {"sdp",
                         "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
                         "a=mid:0\r\na=rtpmap:111 opus/48000/2\r\n"}};
  const Json new_message = zz::messages::test::message_json("n1", F::kChat, "peer1", "новое", 10);
  const Json reactions = {{"messageId", "m1"},
                          {"reactions", Json::array({Json{{"emoji", "👍"}, {"users", {"peer1"}}}})}};

  struct Case {
    std::string name;
    Setup setup;
    Json payload;
    std::function<std::string(const F&)> shown;  // what the event's owner shows
    std::string expected;
  };
  const auto ids = [](const F& f) {
    std::string out;
    for (const zz::window::MessageRow& r : f.window->message_model()) out += r.id + " ";
    return out + "| " + (f.window->chat_model().empty() ? "" : f.window->chat_model()[0].preview);
  };
  const auto first_text = [](const F& f) {
    const auto r = f.row("m1");
    return r ? r->text + (r->edited ? " (edited)" : "") : "-";
  };
  const auto first_reactions = [](const F& f) {
    std::string out;
    if (const auto m = f.row("m1"))
      for (const zz::window::ReactionRow& r : m->reactions) out += r.emoji + " " + std::to_string(r.count);
    return out;
  };
  const auto poll = [](const F& f) {
    const auto r = f.row("m3");
    if (!r || r->poll_options.empty()) return std::string("-");
    return std::string(r->poll_closed ? "closed " : "open ") + std::to_string(r->poll_options[0].votes);
  };
  const auto own_read = [](const F& f) {
    const auto r = f.row("m2");
    return r && r->read ? "read" : "unread";
  };
  const auto subtitle = [](const F& f) { return f.window->chat_subtitle(); };
  const auto pinned = [](const F& f) { return f.window->pinned_message_id(); };
  const auto call = [](const F& f) {
    return f.window->call_state() + " | " + f.window->toast_text() + " | answers " +
           std::to_string(f.session_commands<zz::call::CallCommand::RemoteAnswer>()) + ", candidates " +
           std::to_string(f.session_commands<zz::call::CallCommand::RemoteCandidate>()) + ", hang-ups " +
           std::to_string(f.session_commands<zz::call::CallCommand::Hangup>());
  };
  const std::string moved_on = "m1 m2 m3 n1 | новое";
  const Case cases[] = {
      {"message", none, Json{{"message", new_message}}, ids, moved_on},
      {"receive_message", none, Json{{"message", new_message}}, ids, moved_on},
      {"message_edited", none, Json{{"_id", "m1"}, {"content", "исправлено"}}, first_text, "исправлено (edited)"},
      {"message_deleted", none, Json{{"messageId", "m1"}}, first_text, "-"},
      {"reaction_update", none, reactions, first_reactions, "👍 1"},
      {"message_reaction_update", none, reactions, first_reactions, "👍 1"},
      {"poll_vote_update", none,
       Json{{"messageId", "m3"},
            {"poll", Json{{"question", "Когда?"},
                          {"closed", true},
                          {"options", Json::array({Json{{"text", "утром"}, {"votes", {"me", "peer1"}}},
                                                   Json{{"text", "вечером"}}})}}}},
       poll, "closed 2"},
      {"chat_pinned_update", none,
       Json{{"chatId", F::kChat}, {"pinnedMessages", Json::array({Json{{"_id", "m1"}, {"content", "первое"}}})}},
       pinned, "m1"},
      {"messages_read_update", none, Json{{"chatId", F::kChat}, {"userId", "peer1"}}, own_read, "read"},
      {"chat:activity", none, Json{{"chatId", F::kChat}, {"userId", "peer1"}}, subtitle, "печатает…"},
      {"user_stopped_typing", typing, Json{{"chatId", F::kChat}}, subtitle, "личный чат"},
      {"call_offer", none, offer, call, "incoming |  | answers 0, candidates 0, hang-ups 0"},
      {"call_answer", outgoing_call, answer, call, "connecting |  | answers 1, candidates 0, hang-ups 0"},
      {"call_accept_confirmed", outgoing_call, peer, call, "connecting |  | answers 0, candidates 0, hang-ups 0"},
      {"ice_candidate", outgoing_call, candidate, call, "outgoing |  | answers 0, candidates 1, hang-ups 0"},
      {"call_error", outgoing_call, Json{{"message", "Сервер занят"}}, call,
       " | Сервер занят | answers 0, candidates 0, hang-ups 1"},
      {"call_rejected_by_partner", outgoing_call, peer, call,
       " | Звонок отклонён | answers 0, candidates 0, hang-ups 1"},
      {"call_answered_elsewhere", outgoing_call, peer, call,
       " | Звонок принят на другом устройстве | answers 0, candidates 0, hang-ups 1"},
      {"call_canceled_incoming", outgoing_call, peer, call,
       " | Пропущенный звонок | answers 0, candidates 0, hang-ups 1"},
      {"call_force_end", outgoing_call, peer, call, " | Звонок завершён | answers 0, candidates 0, hang-ups 1"},
      {"call_ended_by_partner", outgoing_call, peer, call, " | Звонок завершён | answers 0, candidates 0, hang-ups 1"},
      {"call_ended_elsewhere", outgoing_call, peer, call, " | Звонок завершён | answers 0, candidates 0, hang-ups 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoutedFixture f;
    c.setup(f);
    ASSERT_NE(c.shown(f), c.expected) << "the case shows its effect before its event";
    std::string before = f.seen();
    for (const std::string& near : near_names(c.name)) {
      f.deliver(near, c.payload);
      const std::string after = f.seen();
      EXPECT_EQ(after, before) << "'" << near << "' was taken for the event";
      before = after;
    }
    f.deliver(c.name, c.payload);
    EXPECT_EQ(c.shown(f), c.expected);
  }
}

// The socket is refused a token the client has renewed meanwhile (a request renewed it
// while the socket was connecting): the current token goes over without a second renewal.
// Only a refused token that is still the client's own starts the check, from that token.
TEST(Dispatcher, RefusedTokenIsRenewedOnlyWhenTheClientStillHoldsIt) {
  struct Case {
    const char* what;
    const char* refused;
    const char* client_holds;
    std::vector<std::string> socket_gets;
    bool check_starts;
  };
  const Case cases[] = {
      {"renewed meanwhile", "tok-1", "tok-2", {"token:tok-2"}, false},
      {"still the client's", "tok-1", "tok-1", {}, true},
      {"an older refusal after the renewed token went over", "tok-0", "tok-1", {"token:tok-1"}, false},
  };
  for (const Case& c : cases) {
    SignedInFixture f;
    f.sign_in("tok-1");
    const std::uint64_t g = f.generation();
    zz::api::set_api_tokens(*f.client, std::string(c.client_holds), std::string("r"));
    f.deliver(msg(g, SocketMessage::AuthRejected{"invalid token", c.refused}));
    EXPECT_EQ(commands_of(f.socket(0).receiver), c.socket_gets) << c.what;
    ASSERT_EQ(f.connection->reauths.size(), c.check_starts ? 1u : 0u) << c.what;
    if (c.check_starts) {
      EXPECT_EQ(f.connection->reauths[0].token, std::optional<std::string>(c.refused)) << c.what;
      EXPECT_EQ(f.connection->reauths[0].generation, g) << c.what;
    }
    f.on_state([&](AppState& s) { EXPECT_FALSE(s.socket_connected) << c.what; });
  }
}

TEST(Dispatcher, ReauthOutcomes) {
  using Outcome = zz::shell::SocketReauthOutcome;
  struct Case {
    Outcome outcome;
    bool keeps_session;
  };
  // The refused token was "tok-1"; the client holds "tok-2" when the result arrives.
  const Case cases[] = {
      {{Outcome::Kind::Refreshed, false, "tok-1"}, true},
      {{Outcome::Kind::Failed, false, "tok-1"}, true},  // transport or HTTP failure, a newer token: try it
      {{Outcome::Kind::NotRefreshed, false, "tok-1"}, false},
      {{Outcome::Kind::Failed, true, "tok-1"}, false},  // expired session
  };
  for (const Case& c : cases) {
    SignedInFixture f;
    zz::store::save_session(zz::store::Session{"tok-1", std::string("r"), "u1", "Ann"});
    f.sign_in("tok-1");
    const std::uint64_t g = f.generation();
    f.deliver(msg(g, SocketMessage::Connected{}));
    f.deliver(msg(g, SocketMessage::AuthRejected{"jwt expired", "tok-1"}));
    zz::api::set_api_tokens(*f.client, std::string("tok-2"), std::string("r-2"));
    // A result for an older generation changes nothing.
    f.reauth_result(Outcome{Outcome::Kind::NotRefreshed, false, "tok-1"}, g - 1);
    f.reauth_result(c.outcome, g - 1);
    f.loop->advance(std::chrono::seconds(10));
    EXPECT_TRUE(f.window->signed_in());
    EXPECT_TRUE(zz::store::load_session().has_value());
    EXPECT_TRUE(commands_of(f.socket(0).receiver).empty());
    f.reauth_result(c.outcome, g);
    if (c.keeps_session) {
      EXPECT_EQ(commands_of(f.socket(0).receiver), std::vector<std::string>{"token:tok-2"});
      EXPECT_TRUE(f.window->signed_in());
      EXPECT_TRUE(zz::store::load_session().has_value());
    } else {
      EXPECT_EQ(commands_of(f.socket(0).receiver), (std::vector<std::string>{"shutdown", "closed"}));
      EXPECT_FALSE(f.window->signed_in());
      EXPECT_FALSE(f.window->connected());
      EXPECT_EQ(f.window->auth_message(), "Сеанс истёк, войдите снова");
      EXPECT_FALSE(zz::store::load_session().has_value()) << "session.bin must be deleted";
      EXPECT_FALSE(zz::api::current_access_token(*f.client).has_value());
      EXPECT_EQ(f.desktop->tooltips.back(), "Zazadero Zazi — вход не выполнен");
      f.on_state([](AppState& s) { EXPECT_FALSE(s.session.has_value()); });
    }
  }
}

// How long the refused token waits before it goes back to the socket after the n-th failed
// check in a row: the socket's reconnect steps with their jitter (0.65 to 1.35 times).
struct BackOffStep {
  std::chrono::milliseconds earliest;
  std::chrono::milliseconds latest;
};
BackOffStep back_off_step(int n) {
  const int base[] = {750, 1500, 3000, 5000};
  const int b = base[std::min(n, 4) - 1];
  return {std::chrono::milliseconds(b * 65 / 100 - 1), std::chrono::milliseconds(b * 135 / 100 + 1)};
}

struct ReauthFixture : SignedInFixture {
  std::uint64_t g = 0;
  ReauthFixture() {
    sign_in("tok-1");
    g = generation();
    deliver(msg(g, SocketMessage::Connected{}));
  }
  void result(zz::shell::SocketReauthOutcome::Kind kind, std::uint64_t of_generation = 0) {
    zz::shell::SocketReauthOutcome outcome{kind, false, zz::api::current_access_token(*client)};
    reauth_result(outcome, of_generation ? of_generation : g);
  }
  // The service refuses the token and the check fails with an HTTP or transport error: the
  // socket thread gets the same token back, not at once, and within the n-th step.
  void failed_check_hands_back_within(int n, const char* what) {
    deliver(msg(g, SocketMessage::AuthRejected{"jwt expired", "tok-1"}));
    result(zz::shell::SocketReauthOutcome::Kind::Failed);
    auto& socket = threads().receiver;
    EXPECT_TRUE(commands_of(socket).empty()) << what << ": handed back at once";
    const BackOffStep step = back_off_step(n);
    loop->advance(step.earliest);
    EXPECT_TRUE(commands_of(socket).empty()) << what << ": handed back before " << step.earliest.count() << " ms";
    loop->advance(step.latest - step.earliest);
    EXPECT_EQ(commands_of(socket), std::vector<std::string>{"token:tok-1"})
        << what << ": not handed back by " << step.latest.count() << " ms";
  }
  zz::test::RecordingConnection::SocketStart& threads() { return connection->sockets.back(); }
};

// A refresh that keeps failing with a server or transport error must not turn into a tight
// loop of refused connections: the same token goes back after the growing back-off, which
// starts over after a refresh that worked or a connection.
TEST(Dispatcher, UnchangedTokenGoesBackAfterTheBackOff) {
  ReauthFixture f;
  for (int n = 1; n <= 5; ++n) f.failed_check_hands_back_within(n, ("failure " + std::to_string(n)).c_str());
  EXPECT_EQ(f.loop->pending_timers(), 0u);

  // A refreshed token goes at once and the next failure starts with the first step again.
  f.deliver(msg(f.g, SocketMessage::AuthRejected{"jwt expired", "tok-1"}));
  zz::api::set_api_tokens(*f.client, std::string("tok-1"), std::string("r-tok-1"));
  f.result(zz::shell::SocketReauthOutcome::Kind::Refreshed);
  EXPECT_EQ(commands_of(f.threads().receiver), std::vector<std::string>{"token:tok-1"});
  f.failed_check_hands_back_within(1, "after a refresh");

  // So does a connection.
  f.failed_check_hands_back_within(2, "second in a row");
  f.failed_check_hands_back_within(3, "third in a row");
  f.deliver(msg(f.g, SocketMessage::Connected{}));
  f.failed_check_hands_back_within(1, "after a connection");
}

// Signing out (or in again) while the token waits: the old socket thread gets nothing, and
// the new session starts with the first step.
TEST(Dispatcher, WaitingTokenIsDroppedBySignOut) {
  struct Case {
    const char* what;
    bool sign_in_again;
  };
  for (const Case& c : {Case{"sign-out", false}, Case{"sign-out and a new sign-in", true}}) {
    ReauthFixture f;
    f.failed_check_hands_back_within(1, c.what);
    f.failed_check_hands_back_within(2, c.what);
    f.deliver(msg(f.g, SocketMessage::AuthRejected{"jwt expired", "tok-1"}));
    f.result(zz::shell::SocketReauthOutcome::Kind::Failed);
    ASSERT_EQ(f.loop->pending_timers(), 1u) << c.what;
    f.sign_out();
    if (c.sign_in_again) {
      f.sign_in("tok-1");
      f.g = f.generation();
    }
    f.loop->advance(std::chrono::seconds(10));
    EXPECT_EQ(commands_of(f.socket(0).receiver), (std::vector<std::string>{"shutdown", "closed"})) << c.what;
    if (!c.sign_in_again) continue;
    ASSERT_EQ(f.connection->sockets.size(), 2u);
    EXPECT_TRUE(commands_of(f.socket(1).receiver).empty()) << c.what;
    f.failed_check_hands_back_within(1, c.what);
  }
}

// After sign-out nothing the old socket thread still posts is applied, events included.
TEST(Dispatcher, NothingOfTheOldThreadAfterSignOut) {
  SignedInFixture f;
  f.on_state([](AppState& s) {
    s.settings.sound = true;
    s.settings.notify = false;
  });
  // Another user's message: the chat list rings (its chat is not listed; the list reloads).
  auto message = [](const std::string& id) {
    return SocketMessage::Event{"message", zz::model::Json{{"_id", id},
                                                          {"chatId", "c9"},
                                                          {"sender", {{"_id", "u2"}, {"name", "Бо"}}},
                                                          {"content", "привет"},
                                                          {"createdAt", "2099-01-01T00:00:00Z"}}};
  };
  f.sign_in("tok-1");
  const std::uint64_t g = f.generation();
  f.deliver(msg(g, SocketMessage::Connected{}));
  f.sign_out();
  f.deliver(msg(g, SocketMessage::Connected{}));
  f.deliver(msg(g, message("m1")));
  f.deliver(msg(g, SocketMessage::AuthRejected{"x", "tok-1"}));
  EXPECT_FALSE(f.window->connected());
  EXPECT_EQ(f.desktop->message_sounds, 0) << "an event of the ended session was dispatched";
  EXPECT_EQ(f.connection->reauths.size(), 0u);

  // A new sign-in brings a new thread whose messages are dispatched again.
  f.sign_in("tok-2");
  f.deliver(msg(f.generation(), message("m2")));
  EXPECT_EQ(f.desktop->message_sounds, 1);
}

}  // namespace

namespace {

// Signing out ends every part of the session in one place, whichever path asked for it: the
// socket thread, the tokens and "session.bin", the lists, every overlay, the account's own
// state, and the sign-in screen with the notice.
TEST(SignOut, EndsEveryPartOfTheSession) {
  for (const std::string& notice : {std::string(), std::string("Сеанс истёк, войдите снова")}) {
    SignedInFixture f;
    f.sign_in("tok-1", "Анна");
    ASSERT_TRUE(zz::store::load_session().has_value());
    f.deliver(msg(f.generation(), SocketMessage::Connected{}));
    std::uint64_t view = 0;
    f.on_state([&](AppState& s) {
      s.window_ever_shown = true;
      zz::model::ChatEntry chat;
      chat.id = "c1";
      s.chats.put_first(chat);
      s.messages->open_chat("c1");
      s.balloon_chat_id = "c1";
      s.account->privacy().open_picker("online");
      s.pending_confirmation = zz::shell::PendingConfirmation{"send-files", "c1"};
      s.pending_files = {"/f/a"};
      view = s.view_generation;
    });
    ASSERT_EQ(f.window->picker_mode(), "privacy");
    f.window->set_confirm_dialog_open(true);
    f.window->set_media_viewer_open(true);
    f.window->set_open_chat_id("c1");
    f.window->set_profile_panel_open(true);
    f.window->set_auth_busy(true);
    f.window->clear_calls();

    f.sign_out(notice);

    EXPECT_EQ(commands_of(f.socket(0).receiver), (std::vector<std::string>{"shutdown", "closed"}));
    EXPECT_FALSE(zz::store::load_session().has_value()) << "session.bin must be deleted";
    EXPECT_FALSE(zz::api::current_access_token(*f.client).has_value());
    f.on_state([&](AppState& s) {
      EXPECT_FALSE(s.session.has_value());
      EXPECT_FALSE(s.socket_sender.has_value());
      EXPECT_FALSE(s.socket_connected);
      EXPECT_TRUE(s.chats.empty());
      EXPECT_FALSE(zz::shell::open_chat_id(s).has_value());
      EXPECT_FALSE(s.balloon_chat_id.has_value());
      EXPECT_EQ(s.chat_list->picker(), nullptr);
      EXPECT_FALSE(s.pending_confirmation.has_value());
      EXPECT_TRUE(s.pending_files.empty());
      EXPECT_GT(s.view_generation, view);
    });
    EXPECT_EQ(f.desktop->tooltips.back(), "Zazadero Zazi — вход не выполнен");
    EXPECT_FALSE(f.window->connected());
    EXPECT_FALSE(f.window->picker_open());
    EXPECT_EQ(f.window->picker_mode(), "");
    EXPECT_FALSE(f.window->confirm_dialog_open());
    EXPECT_FALSE(f.window->media_viewer_open());
    EXPECT_EQ(f.window->open_chat_id(), "");
    EXPECT_FALSE(f.window->profile_panel_open()) << "the account's state was not reset";
    EXPECT_EQ(f.window->own_name(), "");
    EXPECT_FALSE(f.window->signed_in());
    EXPECT_FALSE(f.window->auth_busy());
    EXPECT_EQ(f.window->auth_screen(), "");
    EXPECT_EQ(f.window->auth_message(), notice);
    // The notice is the last word on the sign-in screen.
    EXPECT_EQ(f.window->calls().back().property, "auth_message");
    EXPECT_FALSE(f.window->was_set("show")) << "a window already shown is left as it is";
  }
}

// Signing out while the window was never shown (started hidden in the tray) shows it, so
// that the sign-in screen is seen.
TEST(SignOut, ShowsAWindowNeverShown) {
  SignedInFixture f;
  f.sign_in("tok-1");
  f.sign_out("Сеанс истёк, войдите снова");
  EXPECT_EQ(f.window->times_set("show"), 1u);
  f.on_state([](AppState& s) { EXPECT_TRUE(s.window_ever_shown && s.window_shown); });
}

// "session.bin" that cannot be written is told once (not at every token refresh), and told
// again only after a save has worked in between; the session in memory keeps the newest token.
TEST(SessionFile, UnwritableIsReportedOnce) {
  SignedInFixture f;
  const std::filesystem::path blocker = kHome / "not-a-folder";
  { std::ofstream(blocker) << "x"; }
  const std::string appdata = std::getenv("APPDATA");
  auto break_folder = [&] { ::setenv("APPDATA", (blocker / "roaming").c_str(), 1); };
  auto mend_folder = [&] { ::setenv("APPDATA", appdata.c_str(), 1); };
  auto toasts = [&] {
    std::size_t n = 0;
    for (const auto& c : f.window->calls())
      n += c.property == "toast_text" && c.value.find("Не удалось сохранить вход") != std::string::npos ? 1 : 0;
    return n;
  };

  break_folder();
  f.sign_in("tok-1");
  EXPECT_EQ(toasts(), 1u);
  f.on_state([](AppState& s) { s.session_controller->store_refreshed_tokens("tok-2", std::string("r-2")); });
  EXPECT_EQ(toasts(), 1u) << "told again at a token refresh";
  f.on_state([](AppState& s) { EXPECT_EQ(s.session->access_token, "tok-2"); });

  mend_folder();
  f.on_state([](AppState& s) { s.session_controller->store_refreshed_tokens("tok-3", std::string("r-3")); });
  EXPECT_EQ(zz::store::load_session().value_or(zz::store::Session{}).access_token, "tok-3");
  break_folder();
  f.on_state([](AppState& s) { s.session_controller->store_refreshed_tokens("tok-4", std::string("r-4")); });
  EXPECT_EQ(toasts(), 2u) << "a failure after a working save is news again";
  mend_folder();
  std::filesystem::remove(blocker);
}

}  // namespace
