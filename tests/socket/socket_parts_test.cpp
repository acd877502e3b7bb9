// Addresses and redirects, the back-off arithmetic, the UI side's generation rule and the
// command channel.

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <limits>
#include <thread>

#include "socket/command_channel.h"
#include "socket/held_emits.h"
#include "socket/socket_backoff.h"
#include "socket/socket_generations.h"
#include "socket/wss_address.h"

namespace zz::socket {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

TEST(WssAddress, ParseTable) {
  struct Case {
    const char* url;
    const char* host;  // nullptr: refused
    const char* port;
    const char* authority;
    const char* target;
  };
  const Case cases[] = {
      {"wss://api.example.test/socket.io/?EIO=4&transport=websocket", "api.example.test", "443", "api.example.test",
       "/socket.io/?EIO=4&transport=websocket"},
      {"WSS://127.0.0.1:8443/x", "127.0.0.1", "8443", "127.0.0.1:8443", "/x"},
      {"wss://user:pw@host.test:9/p#frag", "host.test", "9", "host.test:9", "/p"},
      {"wss://[::1]:4443/a?b", "::1", "4443", "[::1]:4443", "/a?b"},
      {"wss://host.test", "host.test", "443", "host.test", "/"},
      {"wss://host.test?x=1", "host.test", "443", "host.test", "/?x=1"},
      {"wss://host.test:/p", "host.test", "443", "host.test", "/p"},
      {"ws://host.test/", nullptr, "", "", ""},
      {"https://host.test/", nullptr, "", "", ""},
      {"host.test/socket.io", nullptr, "", "", ""},
      {"wss:///nohost", nullptr, "", "", ""},
      {"wss://host.test:99999/", nullptr, "", "", ""},
      {"wss://host.test:0/", nullptr, "", "", ""},
      {"wss://host.test:12a/", nullptr, "", "", ""},
      {"wss://[::1/", nullptr, "", "", ""},
      {"", nullptr, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::string error;
    auto a = parse_wss_address(c.url, error);
    if (!c.host) {
      EXPECT_FALSE(a.has_value());
      EXPECT_FALSE(error.empty());
      continue;
    }
    ASSERT_TRUE(a.has_value()) << error;
    EXPECT_EQ(a->host, c.host);
    EXPECT_EQ(a->port, c.port);
    EXPECT_EQ(a->authority, c.authority);
    EXPECT_EQ(a->target, c.target);
  }
}

// The token follows the redirect, so only the same host and port over TLS is acceptable.
TEST(WssAddress, RedirectTable) {
  std::string error;
  const auto from = *parse_wss_address("wss://svc.test:8443/socket.io/?EIO=4&transport=websocket", error);
  struct Case {
    const char* location;
    const char* target;  // nullptr: refused
  };
  const Case cases[] = {
      {"/socket.io/?EIO=4&transport=websocket&hop=1", "/socket.io/?EIO=4&transport=websocket&hop=1"},
      {"wss://svc.test:8443/v2/", "/v2/"},
      {"https://SVC.test:8443/v2/?a", "/v2/?a"},
      {"//svc.test:8443/v3", "/v3"},
      {"  /padded  ", "/padded"},
      {"other?x=1", "/socket.io/other?x=1"},
      {"?EIO=4", "/socket.io/?EIO=4"},
      {"wss://evil.test:8443/socket.io/", nullptr},
      {"wss://svc.test/socket.io/", nullptr},        // default port 443 is another endpoint
      {"wss://svc.test:9443/socket.io/", nullptr},
      {"ws://svc.test:8443/socket.io/", nullptr},    // no TLS
      {"http://svc.test:8443/socket.io/", nullptr},
      {"ftp://svc.test:8443/", nullptr},
      {"//evil.test:8443/x", nullptr},
      {"wss://svc.test:8443@evil.test:8443/", nullptr},
      {"", nullptr},
      // Only a fragment: nothing is left to follow.
      {"#", nullptr},
      {"  #top ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    std::string err;
    auto next = follow_handshake_redirect(from, c.location, err);
    if (!c.target) {
      EXPECT_FALSE(next.has_value());
      EXPECT_FALSE(err.empty());
      continue;
    }
    ASSERT_TRUE(next.has_value()) << err;
    std::string host = next->host;  // host names compare without case
    for (char& ch : host) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(host, "svc.test");
    EXPECT_EQ(next->port, "8443");
    EXPECT_EQ(next->target, c.target);
  }
}

TEST(SocketBackoff, DelayBoundsPerAttempt) {
  struct Case {
    std::uint32_t attempt;
    std::uint16_t r;
    long long ms;
  };
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  const Case cases[] = {
      {1, 0, 487},     {1, 65535, 1012}, {1, 32768, 750},  {2, 0, 975},   {2, 65535, 2025},
      {3, 0, 1950},    {3, 65535, 4050}, {4, 0, 3250},     {4, 65535, 6750}, {5, 32768, 5000},
      {17, 65535, 6750}, {kMax, 0, 3250}, {0, 32768, 750},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(backoff_delay(c.attempt, c.r).count(), c.ms) << "attempt " << c.attempt << " r " << c.r;
  }
  struct Step {
    std::uint32_t attempt;
    bool had_connected;
    std::uint32_t next;
  };
  const Step steps[] = {{0, false, 1}, {0, true, 1}, {3, true, 1}, {3, false, 4}, {kMax, false, kMax}};
  for (const Step& s : steps) EXPECT_EQ(next_backoff_attempt(s.attempt, s.had_connected), s.next);
}

TEST(SocketBackoff, JitterComesFromTheRandomSource) {
  // 64 draws that are all equal would mean the source is not used.
  std::uint16_t first = backoff_jitter_random();
  bool varied = false;
  for (int i = 0; i < 64 && !varied; ++i) varied = backoff_jitter_random() != first;
  EXPECT_TRUE(varied);
}

TEST(SocketGenerations, DispatchRule) {
  SocketGenerations g;
  const auto g1 = begin_socket_generation(g);
  auto msg = [](std::uint64_t gen, SocketMessage::Body body) { return SocketMessage{gen, std::move(body)}; };
  const SocketMessage::Body event = SocketMessage::Event{"new_message", nullptr};
  const SocketMessage::Body lost = SocketMessage::Disconnected{"ping timeout"};
  const SocketMessage::Body up = SocketMessage::Connected{};

  EXPECT_TRUE(socket_message_is_dispatched(msg(g1, lost), g));
  EXPECT_TRUE(socket_message_is_dispatched(msg(g1, event), g));

  // A new sign-in replaced the thread: its state messages go, its events still count.
  const auto g2 = begin_socket_generation(g);
  EXPECT_NE(g1, g2);
  EXPECT_FALSE(socket_message_is_dispatched(msg(g1, lost), g));
  EXPECT_FALSE(socket_message_is_dispatched(msg(g1, up), g));
  EXPECT_FALSE(socket_message_is_dispatched(msg(g1, SocketMessage::AuthRejected{"invalid token", "t"}), g));
  EXPECT_TRUE(socket_message_is_dispatched(msg(g1, event), g));
  EXPECT_TRUE(socket_message_is_dispatched(msg(g2, up), g));

  // Sign-out: nothing of the ended session reaches the dispatcher, events included.
  end_socket_generations(g);
  EXPECT_FALSE(socket_message_is_dispatched(msg(g2, event), g));
  EXPECT_FALSE(socket_message_is_dispatched(msg(g2, up), g));
  EXPECT_FALSE(socket_message_is_dispatched(msg(g1, event), g));

  // The next sign-in is live again; older ones stay dropped.
  const auto g3 = begin_socket_generation(g);
  EXPECT_TRUE(socket_message_is_dispatched(msg(g3, event), g));
  EXPECT_TRUE(socket_message_is_dispatched(msg(g3, up), g));
  EXPECT_FALSE(socket_message_is_dispatched(msg(g2, event), g));
}

using Kind = SocketCommandReceiver::Received::Kind;

TEST(SocketCommandChannel, ClosesOnlyAfterTheLastSenderAndTheQueueAreGone) {
  auto [sender, receiver] = make_socket_command_channel();
  EXPECT_EQ(receiver.try_receive().kind, Kind::Nothing);
  {
    SocketCommandSender copy = sender;
    ASSERT_TRUE(copy.send({SocketCommand::SetToken{"t1"}}));
  }
  // One sender is left: not closed.
  EXPECT_EQ(receiver.try_receive().kind, Kind::Command);
  EXPECT_EQ(receiver.try_receive().kind, Kind::Nothing);

  ASSERT_TRUE(sender.send({SocketCommand::Emit{"a", 1}}));
  ASSERT_TRUE(sender.send({SocketCommand::Emit{"b", 2}}));
  { auto gone = std::move(sender); }
  // What was queued before the senders went is still delivered, in order.
  auto first = receiver.receive();
  ASSERT_EQ(first.kind, Kind::Command);
  EXPECT_EQ(std::get<SocketCommand::Emit>(first.command.value).name, "a");
  auto second = receiver.receive_for(milliseconds(10));
  ASSERT_EQ(second.kind, Kind::Command);
  EXPECT_EQ(std::get<SocketCommand::Emit>(second.command.value).name, "b");
  EXPECT_EQ(receiver.receive().kind, Kind::Closed);
  EXPECT_EQ(receiver.receive_for(milliseconds(1000)).kind, Kind::Closed);
}

TEST(SocketCommandChannel, TimedWaitsAndWakers) {
  auto [sender, receiver] = make_socket_command_channel();
  auto t0 = Clock::now();
  EXPECT_EQ(receiver.receive_for(milliseconds(60)).kind, Kind::Nothing);
  auto waited = Clock::now() - t0;
  EXPECT_GE(waited, milliseconds(60));
  EXPECT_LT(waited, milliseconds(5000));  // ends, late only by a busy machine's scheduling

  // A command from another thread ends a long wait at once.
  std::thread producer([s = sender] {
    std::this_thread::sleep_for(milliseconds(30));
    s.send({SocketCommand::Shutdown{}});
  });
  t0 = Clock::now();
  auto got = receiver.receive_for(milliseconds(30000));
  producer.join();
  EXPECT_EQ(got.kind, Kind::Command);
  EXPECT_LT(Clock::now() - t0, milliseconds(10000));

  std::atomic<int> wakes{0};
  {
    ScopedSocketWaker scoped(receiver, [&] { ++wakes; });
    sender.send({SocketCommand::Shutdown{}});
    sender.send({SocketCommand::Shutdown{}});
  }
  sender.send({SocketCommand::Shutdown{}});  // after the scope: no waker left
  EXPECT_EQ(wakes.load(), 2);

  // Dropping the last sender wakes too, so a network wait sees the closed channel.
  ScopedSocketWaker scoped(receiver, [&] { ++wakes; });
  { auto gone = std::move(sender); }
  EXPECT_EQ(wakes.load(), 3);
}

TEST(SocketCommandChannel, SendFailsWhenTheReceiverIsGone) {
  auto channel = make_socket_command_channel();
  SocketCommandSender sender = channel.first;
  { auto gone = std::move(channel.second); }
  EXPECT_FALSE(sender.send({SocketCommand::Shutdown{}}));
  EXPECT_FALSE(SocketCommandSender().send({SocketCommand::Shutdown{}}));
}

// The events kept across a reconnect: only those that ask to be, each for its own time; what
// was sent shortly before a loss comes back; the oldest go when too many wait.
TEST(HeldEmits, KeepsWhatAsksToBeKeptForItsTimeAndResendsWhatALossMayHaveEaten) {
  const auto t0 = Clock::now();
  using std::chrono::seconds;
  auto emit = [](const char* name, milliseconds keep) { return SocketCommand::Emit{name, {{"n", name}}, keep}; };
  auto names = [](const std::vector<SocketCommand::Emit>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.name);
    return out;
  };

  HeldEmits held;
  held.hold(emit("typing", milliseconds(0)), t0);  // an ordinary event is not kept
  held.hold(emit("call_hangup", seconds(60)), t0);
  held.hold(emit("call_cancel", seconds(2)), t0);
  EXPECT_EQ(held.held(), 2u);
  EXPECT_EQ(names(held.take(t0 + seconds(3))), (std::vector<std::string>{"call_hangup"}));  // the other ran out
  EXPECT_TRUE(held.take(t0 + seconds(3)).empty());  // taken once

  // Sent 1 s and 8 s before the connection was lost: only the recent one comes back, ahead
  // of what was kept while the connection was down.
  held.sent(emit("call_reject", seconds(60)), t0);
  held.sent(emit("call_hangup", seconds(60)), t0 + seconds(7));
  held.sent(emit("typing", milliseconds(0)), t0 + seconds(7));
  held.hold(emit("call_cancel", seconds(60)), t0 + seconds(7));
  held.connection_lost(t0 + seconds(8));
  EXPECT_EQ(names(held.take(t0 + seconds(9))), (std::vector<std::string>{"call_hangup", "call_cancel"}));
  held.connection_lost(t0 + seconds(10));  // nothing sent since: nothing comes back
  EXPECT_TRUE(held.take(t0 + seconds(10)).empty());

  for (int i = 0; i < 20; ++i) held.hold(emit(i < 4 ? "old" : "call_hangup", seconds(60)), t0);
  EXPECT_EQ(held.held(), HeldEmits::kLimit);
  for (const auto& e : held.take(t0)) EXPECT_EQ(e.name, "call_hangup");
}

// An event the service closes the connection over (one too large for it) must not be written
// again after every reconnect for ever: it is written a bounded number of times, and its keep
// time runs from when it was made, not from its latest write.
TEST(HeldEmits, AnEventIsWrittenAFewTimesAndOnlyWithinItsFirstKeepTime) {
  using std::chrono::seconds;
  struct Case {
    const char* name;
    seconds keep;
    seconds between_losses;
    int writes;  // the first one included
  };
  const Case cases[] = {
      {"lost every second, long keep", seconds(60), seconds(1), 3},
      {"lost every 4 s, kept 7 s", seconds(7), seconds(4), 2},
      {"lost every 4 s, kept 3 s", seconds(3), seconds(4), 1},
  };
  for (const Case& c : cases) {
    const auto t0 = Clock::now();
    HeldEmits held;
    held.sent(SocketCommand::Emit{"call_reject", {{"callSessionId", "s"}}, c.keep}, t0);
    int writes = 1;
    // As the socket thread does: each loss keeps what was just written, each reconnect writes
    // what is kept; the service closes the connection every time.
    for (int cycle = 1; cycle <= 200; ++cycle) {
      const auto t = t0 + cycle * c.between_losses;
      held.connection_lost(t);
      for (const SocketCommand::Emit& e : held.take(t)) {
        EXPECT_EQ(e.name, "call_reject") << c.name;
        held.sent(e, t);
        ++writes;
      }
    }
    EXPECT_EQ(writes, c.writes) << c.name;
    EXPECT_EQ(held.held(), 0u) << c.name;
  }
}

}  // namespace
}  // namespace zz::socket
