#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "main/shell/app_state.h"
#include "main/shell/signed_in.h"
#include "main/shell/socket_dispatch.h"
#include "shell/isolated_home.h"
#include "shell/shell_fakes.h"
#include "store/session.h"

namespace {

using zz::AppState;
using zz::SocketMessage;
using Kind = zz::SocketCommandReceiver::Received::Kind;

const std::filesystem::path kHome = zz::test::isolated_home();

// What the state's hooks saw: socket threads started (their receivers kept here instead of
// running a thread), loads, re-authentication checks.
struct Recorder {
  struct Thread {
    zz::SocketCommandReceiver receiver;
    std::string token;
    std::uint64_t generation;
  };
  std::vector<std::unique_ptr<Thread>> threads;
  int chat_list_loads = 0;
  struct Reauth {
    std::optional<std::string> token;
    std::uint64_t generation;
  };
  std::vector<Reauth> reauths;
  std::vector<std::string> tooltips;
  std::vector<std::string> events;

  void hook_into(AppState& s) {
    s.hooks.start_socket_thread = [this](zz::SocketCommandReceiver r, std::string token, std::string,
                                         std::uint64_t g) {
      threads.push_back(std::make_unique<Thread>(Thread{std::move(r), std::move(token), g}));
      return true;
    };
    s.hooks.load_chat_list = [this](AppState&) { ++chat_list_loads; };
    s.hooks.start_socket_reauth = [this](zz::ApiHandle, std::optional<std::string> token, std::uint64_t g) {
      reauths.push_back({std::move(token), g});
    };
    s.hooks.set_tray_tooltip = [this](AppState&, const std::string& t) { tooltips.push_back(t); };
    auto note = [this](const char* what) {
      return [this, what](AppState&, const zz::Json& payload) { events.push_back(std::string(what) + payload.dump()); };
    };
    s.hooks.on_new_message = note("new");
    s.hooks.on_message_edited = note("edited");
    s.hooks.on_message_deleted = note("deleted");
    s.hooks.on_reaction_update = note("reactions");
    s.hooks.on_poll_update = note("poll");
    s.hooks.on_pinned_update = note("pinned");
    s.hooks.on_read_receipts = note("read");
    s.hooks.on_typing_activity = note("typing");
    s.hooks.on_typing_stop = note("typing-stop");
    s.hooks.on_call_offer = note("offer");
    s.hooks.on_call_answer = note("answer");
    s.hooks.on_remote_ice_candidate = note("ice");
    s.hooks.on_call_error = note("call-error");
    s.hooks.on_call_accept_confirmed = note("accept-confirmed");
    s.hooks.on_call_closed_remotely = [this](AppState&, const zz::Json& payload, const std::string& notice) {
      events.push_back("closed:" + notice + payload.dump());
    };
  }
};

// Drains a receiver: the commands it holds, as short names.
std::vector<std::string> commands_of(zz::SocketCommandReceiver& r) {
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
          if constexpr (std::is_same_v<T, zz::SocketCommand::Shutdown>) out.push_back("shutdown");
          if constexpr (std::is_same_v<T, zz::SocketCommand::SetToken>) out.push_back("token:" + c.access_token);
          if constexpr (std::is_same_v<T, zz::SocketCommand::Emit>) out.push_back("emit:" + c.name);
        },
        got.command.value);
  }
}

struct SignedInFixture : zz::test::ShellFixture {
  Recorder rec;
  SignedInFixture() {
    on_state([&](AppState& s) {
      rec.hook_into(s);
    });
  }
  void sign_in(const std::string& access, const std::string& name = "Ann") {
    zz::set_api_tokens(*client, access, std::string("r-") + access);
    on_state([&](AppState& s) { zz::enter_signed_in_state(s, zz::Session{access, "r-" + access, "u1", name}); });
  }
  void deliver(SocketMessage m) {
    zz::post_socket_message(std::move(m));
    loop->run_posted();
  }
  std::uint64_t generation() {
    std::uint64_t g = 0;
    on_state([&](AppState& s) { g = s.socket_generations.current; });
    return g;
  }
};

SocketMessage msg(std::uint64_t g, SocketMessage::Body body) { return SocketMessage{g, std::move(body)}; }

TEST(SignedIn, EnteringShowsTheMainScreenLoadsAndStartsOneSocketThread) {
  SignedInFixture f;
  f.on_state([&](AppState& s) {
    zz::set_text(*s.window, "auth_message", "Введите код");
    zz::set_flag(*s.window, "auth_busy", true);
  });
  f.sign_in("tok-1", "Анна");
  EXPECT_EQ(f.window->text("own_name"), "Анна");
  EXPECT_EQ(f.window->flag("signed_in"), 1);
  EXPECT_EQ(f.window->flag("auth_busy"), 0);
  EXPECT_EQ(f.window->text("auth_message"), "");
  EXPECT_EQ(f.window->text("auth_screen"), "");
  EXPECT_EQ(f.rec.chat_list_loads, 1);
  ASSERT_EQ(f.rec.threads.size(), 1u);
  EXPECT_EQ(f.rec.threads[0]->token, "tok-1");
  EXPECT_EQ(f.rec.threads[0]->generation, 1u);
  f.on_state([](AppState& s) {
    ASSERT_TRUE(s.session.has_value());
    EXPECT_EQ(s.session->user_name, "Анна");
    ASSERT_TRUE(s.socket_sender.has_value());
    s.socket_sender->send(zz::SocketCommand{zz::SocketCommand::Emit{"typing_stop", {}}});
  });
  EXPECT_EQ(commands_of(f.rec.threads[0]->receiver), std::vector<std::string>{"emit:typing_stop"});
}

// A second sign-in replaces the thread: the first is told to stop, and its late connection
// messages no longer reach the dispatcher.
TEST(SignedIn, SecondEntryReplacesTheSocketThread) {
  SignedInFixture f;
  f.sign_in("tok-1");
  f.sign_in("tok-2");
  ASSERT_EQ(f.rec.threads.size(), 2u);
  EXPECT_EQ(commands_of(f.rec.threads[0]->receiver), (std::vector<std::string>{"shutdown", "closed"}));
  EXPECT_EQ(f.rec.threads[1]->generation, 2u);
  // Each sign-in is a new view: results of the earlier one are dropped.
  f.on_state([](AppState& s) { EXPECT_EQ(s.view_generation, 2u); });

  f.deliver(msg(2, SocketMessage::Connected{}));
  EXPECT_EQ(f.window->flag("connected"), 1);
  f.deliver(msg(1, SocketMessage::Disconnected{"closed by server"}));
  EXPECT_EQ(f.window->flag("connected"), 1) << "a replaced thread's state message was applied";
}

// Without an access token no socket thread runs, and an earlier one is still told to stop.
TEST(SignedIn, NoAccessTokenNoSocketThread) {
  SignedInFixture f;
  f.sign_in("tok-1");
  zz::set_api_tokens(*f.client, std::nullopt, std::nullopt);
  f.on_state([](AppState& s) { zz::enter_signed_in_state(s, zz::Session{"", std::nullopt, "u1", ""}); });
  EXPECT_EQ(f.rec.threads.size(), 1u);
  EXPECT_EQ(commands_of(f.rec.threads[0]->receiver), (std::vector<std::string>{"shutdown", "closed"}));
  f.on_state([](AppState& s) { EXPECT_FALSE(s.socket_sender.has_value()); });
  EXPECT_EQ(f.window->flag("signed_in"), 1);
  EXPECT_EQ(f.window->text("own_name"), "");
}

TEST(SignedInDeathTest, ThreadThatCannotStartIsFatal) {
  EXPECT_DEATH(
      {
        SignedInFixture f;
        f.on_state([](AppState& s) { s.hooks.start_socket_thread = [](auto&&...) { return false; }; });
        f.sign_in("tok-1");
      },
      "spawn socket thread");
}

TEST(Dispatcher, ConnectionStateRows) {
  SignedInFixture f;
  f.sign_in("tok-1");
  const std::uint64_t g = f.generation();
  // A first connection before any chat list does not reload.
  f.deliver(msg(g, SocketMessage::Connected{}));
  EXPECT_EQ(f.rec.chat_list_loads, 1);
  EXPECT_EQ(f.window->flag("connected"), 1);
  EXPECT_NE(f.window->text("connection_status").find("в сети"), std::string::npos);

  f.on_state([](AppState& s) {
    zz::ChatEntry chat;
    chat.id = "c1";
    chat.title = "Chat";
    s.chats.push_back(chat);
  });
  f.deliver(msg(g, SocketMessage::Connected{}));  // a second Connected in a row: no reload
  EXPECT_EQ(f.rec.chat_list_loads, 1);

  f.deliver(msg(g, SocketMessage::Disconnected{"ping timeout"}));
  EXPECT_EQ(f.window->flag("connected"), 0);
  EXPECT_NE(f.window->text("connection_status").find("подключение…"), std::string::npos);
  f.deliver(msg(g, SocketMessage::Connected{}));  // back after a drop: reload the list
  EXPECT_EQ(f.rec.chat_list_loads, 2);
  EXPECT_FALSE(f.rec.tooltips.empty());

  // A refused token: the flag drops, the status line stays, the token check starts with the
  // token the socket used and the current generation.
  const std::string status = f.window->text("connection_status");
  f.deliver(msg(g, SocketMessage::AuthRejected{"jwt expired"}));
  f.on_state([](AppState& s) { EXPECT_FALSE(s.socket_connected); });
  EXPECT_EQ(f.window->text("connection_status"), status);
  ASSERT_EQ(f.rec.reauths.size(), 1u);
  EXPECT_EQ(f.rec.reauths[0].token, std::optional<std::string>("tok-1"));
  EXPECT_EQ(f.rec.reauths[0].generation, g);
}

TEST(Dispatcher, EventsRouteByExactName) {
  SignedInFixture f;
  f.sign_in("tok-1");
  const std::uint64_t g = f.generation();
  struct Case {
    std::string name;
    std::string expected;  // what the hooks saw; empty: ignored
  };
  const Case cases[] = {
      {"message", "new{\"k\":1}"},
      {"receive_message", "new{\"k\":1}"},
      {"message_edited", "edited{\"k\":1}"},
      {"message_deleted", "deleted{\"k\":1}"},
      {"reaction_update", "reactions{\"k\":1}"},
      {"message_reaction_update", "reactions{\"k\":1}"},
      {"poll_vote_update", "poll{\"k\":1}"},
      {"chat_pinned_update", "pinned{\"k\":1}"},
      {"messages_read_update", "read{\"k\":1}"},
      {"chat:activity", "typing{\"k\":1}"},
      {"user_stopped_typing", "typing-stop{\"k\":1}"},
      {"call_offer", "offer{\"k\":1}"},
      {"call_answer", "answer{\"k\":1}"},
      {"ice_candidate", "ice{\"k\":1}"},
      {"call_error", "call-error{\"k\":1}"},
      {"call_accept_confirmed", "accept-confirmed{\"k\":1}"},
      {"call_rejected_by_partner", "closed:Звонок отклонён{\"k\":1}"},
      {"call_answered_elsewhere", "closed:Звонок принят на другом устройстве{\"k\":1}"},
      {"call_canceled_incoming", "closed:Пропущенный звонок{\"k\":1}"},
      {"call_force_end", "closed:Звонок завершён{\"k\":1}"},
      {"call_ended_by_partner", "closed:Звонок завершён{\"k\":1}"},
      {"call_ended_elsewhere", "closed:Звонок завершён{\"k\":1}"},
      {"Message", ""},
      {"message ", ""},
      {"chat_activity", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    f.rec.events.clear();
    f.deliver(msg(g, SocketMessage::Event{c.name, zz::Json{{"k", 1}}}));
    if (c.expected.empty()) {
      EXPECT_TRUE(f.rec.events.empty()) << c.name;
      EXPECT_FALSE(zz::socket_event_is_routed(c.name)) << c.name;
    } else {
      EXPECT_EQ(f.rec.events, std::vector<std::string>{c.expected}) << c.name;
    }
  }
}

TEST(Dispatcher, ReauthOutcomes) {
  using Outcome = zz::SocketReauthOutcome;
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
    zz::save_session(zz::Session{"tok-1", std::string("r"), "u1", "Ann"});
    f.sign_in("tok-1");
    const std::uint64_t g = f.generation();
    f.deliver(msg(g, SocketMessage::Connected{}));
    f.deliver(msg(g, SocketMessage::AuthRejected{"jwt expired"}));
    zz::set_api_tokens(*f.client, std::string("tok-2"), std::string("r-2"));
    // A result for an older generation changes nothing.
    f.on_state([&](AppState& s) { zz::socket_reauth_result(s, Outcome{Outcome::Kind::NotRefreshed, false, "tok-1"}, g - 1); });
    f.on_state([&](AppState& s) { zz::socket_reauth_result(s, c.outcome, g - 1); });
    f.loop->advance(std::chrono::seconds(10));
    EXPECT_EQ(f.window->flag("signed_in"), 1);
    EXPECT_TRUE(zz::load_session().has_value());
    EXPECT_TRUE(commands_of(f.rec.threads[0]->receiver).empty());
    f.on_state([&](AppState& s) { zz::socket_reauth_result(s, c.outcome, g); });
    if (c.keeps_session) {
      EXPECT_EQ(commands_of(f.rec.threads[0]->receiver), std::vector<std::string>{"token:tok-2"});
      EXPECT_EQ(f.window->flag("signed_in"), 1);
      EXPECT_TRUE(zz::load_session().has_value());
    } else {
      EXPECT_EQ(commands_of(f.rec.threads[0]->receiver), (std::vector<std::string>{"shutdown", "closed"}));
      EXPECT_EQ(f.window->flag("signed_in"), 0);
      EXPECT_EQ(f.window->flag("connected"), 0);
      EXPECT_EQ(f.window->text("auth_message"), "Сеанс истёк, войдите снова");
      EXPECT_FALSE(zz::load_session().has_value()) << "session.bin must be deleted";
      EXPECT_FALSE(zz::current_access_token(*f.client).has_value());
      EXPECT_EQ(f.rec.tooltips.back(), "Zazadero Zazi — вход не выполнен");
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
  void result(zz::SocketReauthOutcome::Kind kind, std::uint64_t of_generation = 0) {
    zz::SocketReauthOutcome outcome{kind, false, zz::current_access_token(*client)};
    on_state([&](AppState& s) { zz::socket_reauth_result(s, outcome, of_generation ? of_generation : g); });
  }
  // The service refuses the token and the check fails with an HTTP or transport error: the
  // socket thread gets the same token back, not at once, and within the n-th step.
  void failed_check_hands_back_within(int n, const char* what) {
    deliver(msg(g, SocketMessage::AuthRejected{"jwt expired"}));
    result(zz::SocketReauthOutcome::Kind::Failed);
    auto& socket = threads().receiver;
    EXPECT_TRUE(commands_of(socket).empty()) << what << ": handed back at once";
    const BackOffStep step = back_off_step(n);
    loop->advance(step.earliest);
    EXPECT_TRUE(commands_of(socket).empty()) << what << ": handed back before " << step.earliest.count() << " ms";
    loop->advance(step.latest - step.earliest);
    EXPECT_EQ(commands_of(socket), std::vector<std::string>{"token:tok-1"})
        << what << ": not handed back by " << step.latest.count() << " ms";
  }
  Recorder::Thread& threads() { return *rec.threads.back(); }
};

// A refresh that keeps failing with a server or transport error must not turn into a tight
// loop of refused connections: the same token goes back after the growing back-off, which
// starts over after a refresh that worked or a connection.
TEST(Dispatcher, UnchangedTokenGoesBackAfterTheBackOff) {
  ReauthFixture f;
  for (int n = 1; n <= 5; ++n) f.failed_check_hands_back_within(n, ("failure " + std::to_string(n)).c_str());
  EXPECT_EQ(f.loop->pending_timers(), 0u);

  // A refreshed token goes at once and the next failure starts with the first step again.
  f.deliver(msg(f.g, SocketMessage::AuthRejected{"jwt expired"}));
  zz::set_api_tokens(*f.client, std::string("tok-1"), std::string("r-tok-1"));
  f.result(zz::SocketReauthOutcome::Kind::Refreshed);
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
    f.deliver(msg(f.g, SocketMessage::AuthRejected{"jwt expired"}));
    f.result(zz::SocketReauthOutcome::Kind::Failed);
    ASSERT_EQ(f.loop->pending_timers(), 1u) << c.what;
    f.on_state([](AppState& s) { zz::end_session(s, ""); });
    if (c.sign_in_again) {
      f.sign_in("tok-1");
      f.g = f.generation();
    }
    f.loop->advance(std::chrono::seconds(10));
    EXPECT_EQ(commands_of(f.rec.threads[0]->receiver), (std::vector<std::string>{"shutdown", "closed"})) << c.what;
    if (!c.sign_in_again) continue;
    ASSERT_EQ(f.rec.threads.size(), 2u);
    EXPECT_TRUE(commands_of(f.rec.threads[1]->receiver).empty()) << c.what;
    f.failed_check_hands_back_within(1, c.what);
  }
}

// After sign-out nothing the old socket thread still posts is applied, events included.
TEST(Dispatcher, NothingOfTheOldThreadAfterSignOut) {
  SignedInFixture f;
  f.sign_in("tok-1");
  const std::uint64_t g = f.generation();
  f.deliver(msg(g, SocketMessage::Connected{}));
  f.on_state([](AppState& s) { zz::end_session(s, ""); });
  f.rec.events.clear();
  f.deliver(msg(g, SocketMessage::Connected{}));
  f.deliver(msg(g, SocketMessage::Event{"message", zz::Json{{"_id", "m1"}}}));
  f.deliver(msg(g, SocketMessage::AuthRejected{"x"}));
  EXPECT_EQ(f.window->flag("connected"), 0);
  EXPECT_TRUE(f.rec.events.empty());
  EXPECT_EQ(f.rec.reauths.size(), 0u);

  // A new sign-in brings a new thread whose messages apply again.
  f.sign_in("tok-2");
  f.deliver(msg(f.generation(), SocketMessage::Event{"message", zz::Json{{"_id", "m2"}}}));
  EXPECT_EQ(f.rec.events, std::vector<std::string>{"new{\"_id\":\"m2\"}"});
}

}  // namespace
