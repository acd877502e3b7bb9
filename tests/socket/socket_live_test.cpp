// The socket thread against the service double's real Socket.IO server over TLS: handshake,
// token, events both ways, heartbeat, restarts, refused tokens, redirects and shutdown.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>

#include "socket_test_support.h"
#include "support/service_double.h"

namespace zz::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

constexpr const char* kUserAgent = "DUVUVURA WINDOWS ZAZI";

// Waits that end when what they wait for arrives: generous, since the double, the TLS handshake
// and the thread all take their time on a loaded machine.
constexpr milliseconds kLiveArrives{20000};
// "At once" for a thread that otherwise would sit in its read until the next ping (25 s and
// more away): room for a busy machine, far below what the fault costs.
constexpr long long kLiveAtOnceMs = 3000;
// A back-off step ends in a new connection, and the TLS and Socket.IO handshakes of that one
// take a loaded machine a while; a back-off that kept growing still shows.
constexpr long long kHandshakeMs = 1500;

class SocketLive : public ::testing::Test {
 protected:
  // Starts the double (with extra server options) and trusts its CA.
  void start(const std::vector<std::string>& args = {}) {
    double_ = ServiceDouble::start(args);
    ASSERT_NE(double_, nullptr);
    setenv("DUVUVURA_ZAZI_CA_FILE", double_->ca_file().c_str(), 1);
    auto tokens = double_->control("/__control/issue-tokens", {{"email", "demo@zazi.test"}});
    ASSERT_EQ(tokens.status, 200) << tokens.error;
    token_ = tokens.body.value("accessToken", "");
    user_id_ = tokens.body["user"].value("_id", "");
    ASSERT_FALSE(token_.empty());
  }

  json socket_log() { return double_->request("GET", "/__control/socket-log").body; }
  void clear_log() { double_->control("/__control/socket-log/clear"); }

  // Client packets (raw text) of every connection, oldest first.
  std::vector<std::string> client_packets() {
    std::vector<std::string> out;
    json log = socket_log();
    for (auto& p : log["packets"]) out.push_back(p.value("text", ""));
    return out;
  }

  // Polls the double until `pred` holds for its socket log.
  bool wait_log(const std::function<bool(const json&)>& pred, milliseconds limit) {
    auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      if (pred(socket_log())) return true;
      std::this_thread::sleep_for(milliseconds(20));
    }
    return false;
  }

  std::unique_ptr<SocketThreadRun> run_thread(Inbox& inbox, std::string token = {},
                                              std::vector<socket::SocketCommand> queued_first = {}) {
    return std::make_unique<SocketThreadRun>(token.empty() ? token_ : token, double_->host(), 5, inbox.poster(),
                                             socket::SocketSessionRunner{}, std::move(queued_first));
  }

  std::unique_ptr<ServiceDouble> double_;
  std::string token_;
  std::string user_id_;
};

TEST_F(SocketLive, ConnectsWithTheTokenAndCarriesEventsBothWays) {
  start();
  Inbox inbox;
  // Queued before the thread starts, so it is looked at before "40": dropped, not kept.
  auto run = run_thread(inbox, {}, {socket::SocketCommand{socket::SocketCommand::Emit{"zz_echo", {{"early", true}}}}});
  auto connected = inbox.wait_for(is<socket::SocketMessage::Connected>(), kLiveArrives);
  ASSERT_TRUE(connected);
  EXPECT_EQ(inbox.snapshot()[*connected].message.generation, 5u);

  // The handshake: one upgrade on the socket path with our User-Agent, then the token.
  json log = socket_log();
  ASSERT_EQ(log["upgrades"].size(), 1u);
  EXPECT_EQ(log["upgrades"][0]["url"], "/socket.io/?EIO=4&transport=websocket");
  EXPECT_EQ(log["upgrades"][0]["headers"]["user-agent"], kUserAgent);
  ASSERT_FALSE(log["packets"].empty());
  EXPECT_EQ(log["packets"][0]["text"], "40" + json({{"token", token_}}).dump());

  // Service -> client, with and without payload.
  json payload = {{"chatId", "c1"}, {"text", "привет"}, {"n", {1, 2.5, nullptr}}};
  auto r = double_->control("/__control/emit", {{"userId", user_id_}, {"event", "new_message"}, {"payload", payload}});
  ASSERT_EQ(r.body.value("delivered", 0), 1);
  auto got = inbox.wait_for(is_event("new_message"), kLiveArrives);
  ASSERT_TRUE(got);
  EXPECT_EQ(inbox.snapshot()[*got].message.body, socket::SocketMessage::Body(socket::SocketMessage::Event{"new_message", payload}));
  double_->control("/__control/emit", {{"userId", user_id_}, {"event", "typing_stop"}});
  got = inbox.wait_for(is_event("typing_stop"), kLiveArrives);
  ASSERT_TRUE(got);
  EXPECT_EQ(inbox.snapshot()[*got].message.body, socket::SocketMessage::Body(socket::SocketMessage::Event{"typing_stop", nullptr}));

  // Client -> service: compact JSON, keys in order, read back by the real server.
  ASSERT_TRUE(run->send({socket::SocketCommand::Emit{"typing_start", {{"chatId", "c1"}, {"action", "typing"}}}}));
  ASSERT_TRUE(run->send({socket::SocketCommand::Emit{"zz_echo", {{"late", true}}}}));
  got = inbox.wait_for(is_event("zz_echo_reply"), kLiveArrives);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::get<socket::SocketMessage::Event>(inbox.snapshot()[*got].message.body).payload, json({{"late", true}}));
  auto packets = client_packets();
  EXPECT_NE(std::find(packets.begin(), packets.end(), R"(42["typing_start",{"action":"typing","chatId":"c1"}])"),
            packets.end());
  log = socket_log();
  std::vector<json> events;
  for (auto& e : log["events"]) events.push_back(e);
  ASSERT_EQ(events.size(), 2u) << log["events"].dump();  // the early emit never left
  EXPECT_EQ(events[0]["event"], "typing_start");
  EXPECT_EQ(events[0]["args"], json::array({{{"action", "typing"}, {"chatId", "c1"}}}));
  EXPECT_EQ(events[1]["args"], json::array({{{"late", true}}}));

  // Shutdown: "41", then the closing handshake; the thread is gone well within one read wait.
  auto asked = Clock::now();
  ASSERT_TRUE(run->send({socket::SocketCommand::Shutdown{}}));
  auto ended = run->wait_ended(kLiveArrives);
  ASSERT_TRUE(ended);
  EXPECT_LT(ms_between(asked, *ended), kLiveAtOnceMs);
  ASSERT_TRUE(wait_log([](const json& l) { return !l["disconnects"].empty(); }, kLiveArrives));
  log = socket_log();
  EXPECT_EQ(log["disconnects"][0]["reason"], "client namespace disconnect");
  EXPECT_EQ(log["packets"].back()["text"], "41");
  for (auto& s : inbox.snapshot()) EXPECT_FALSE(std::holds_alternative<socket::SocketMessage::Disconnected>(s.message.body));
}

TEST_F(SocketLive, DroppingTheLastSenderEndsWithoutSaying41) {
  start();
  Inbox inbox;
  auto run = run_thread(inbox);
  ASSERT_TRUE(inbox.wait_for(is<socket::SocketMessage::Connected>(), kLiveArrives));
  auto asked = Clock::now();
  run->drop_sender();
  auto ended = run->wait_ended(kLiveArrives);
  ASSERT_TRUE(ended);
  EXPECT_LT(ms_between(asked, *ended), kLiveAtOnceMs);
  ASSERT_TRUE(wait_log([](const json& l) { return !l["disconnects"].empty(); }, kLiveArrives));
  json log = socket_log();
  EXPECT_EQ(log["disconnects"][0]["reason"], "transport close");
  for (auto& p : log["packets"]) EXPECT_NE(p["text"], "41");
}

// With a 200 ms ping interval and a 1 s ping timeout the server drops a client that misses
// one pong within 1.2 s; a session that has answered eight pings in a row without being
// dropped answers every ping. (The timeout leaves a loaded machine room to answer.)
TEST_F(SocketLive, PongsKeepTheSessionAlive) {
  start({"--ping-interval", "200", "--ping-timeout", "1000"});
  Inbox inbox;
  auto run = run_thread(inbox);
  ASSERT_TRUE(inbox.wait_for(is<socket::SocketMessage::Connected>(), kLiveArrives));
  ASSERT_TRUE(wait_log([](const json& l) {
    long long pongs = 0;
    for (auto& p : l["packets"]) pongs += p["text"] == "3";
    return pongs >= 8 || !l["disconnects"].empty();
  }, kLiveArrives));
  EXPECT_EQ(inbox.wait_for(is<socket::SocketMessage::Disconnected>(), milliseconds(0)), std::nullopt);
  auto packets = client_packets();
  EXPECT_GE(std::count(packets.begin(), packets.end(), "3"), 8);
  EXPECT_TRUE(socket_log()["disconnects"].empty());
  ASSERT_TRUE(run->send({socket::SocketCommand::Emit{"zz_echo", 1}}));
  EXPECT_TRUE(inbox.wait_for(is_event("zz_echo_reply"), kLiveArrives));
}

// pingInterval 300 + 2000 + pingTimeout 400: the client gives up 2.7 s after the last ping,
// when its wait for the deadline ends, and then tries again after 487..1012 ms.
TEST_F(SocketLive, ASilentServerEndsWithPingTimeout) {
  start({"--ping-interval", "300", "--ping-timeout", "400"});
  Inbox inbox;
  auto run = run_thread(inbox);
  ASSERT_TRUE(inbox.wait_for(is<socket::SocketMessage::Connected>(), kLiveArrives));
  ASSERT_TRUE(wait_log([](const json& l) {
    for (auto& p : l["packets"]) if (p["text"] == "3") return true;
    return false;
  }, kLiveArrives));
  double_->control("/__control/stop-pings", {{"on", true}});

  auto lost = inbox.wait_for(is<socket::SocketMessage::Disconnected>(), kLiveArrives);
  ASSERT_TRUE(lost);
  auto msgs = inbox.snapshot();
  EXPECT_EQ(msgs[*lost].message.body, socket::SocketMessage::Body(socket::SocketMessage::Disconnected{"ping timeout"}));

  // The client cannot have had the last ping before the server sent it, so the silence from
  // that moment is at least the whole wait. (The pong's arrival is no measure: a loaded
  // double stamps it late.)
  long long last_ping_ns = -1;
  json log = socket_log();
  for (auto& p : log["pings"]) last_ping_ns = std::stoll(p["at"].get<std::string>());
  ASSERT_GT(last_ping_ns, 0);
  long long lost_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(msgs[*lost].at.time_since_epoch()).count();
  long long silence_ms = (lost_ns - last_ping_ns) / 1000000;
  EXPECT_GE(silence_ms, 2700);
  // Late by no more than a busy machine's delivery and scheduling: waiting for another ping
  // round or the default 25 s would show.
  EXPECT_LE(silence_ms, 2700 + 1500);

  double_->control("/__control/stop-pings", {{"on", false}});
  auto again = inbox.wait_for(is<socket::SocketMessage::Connected>(), kLiveArrives, *lost);
  ASSERT_TRUE(again);
  long long gap = ms_between(msgs[*lost].at, inbox.snapshot()[*again].at);
  EXPECT_GE(gap, 487);
  // The first back-off step (750 ms +-35 %) plus a new connection's handshakes.
  EXPECT_LE(gap, 1012 + kHandshakeMs);
}

// The server goes away without a word for 5 s and comes back on the same port. The thread
// reports each failed attempt and waits 750, 1500, then 3000 ms (each +-35 %) between them:
// the first two attempts come within 3.1 s even when each takes a while to be refused, the
// fifth could not come before 6.6 s, so there are two or three refused attempts.
TEST_F(SocketLive, ServerRestartGivesDisconnectedAndReconnectsWithBackoff) {
  start();
  Inbox inbox;
  auto run = run_thread(inbox);
  auto first = inbox.wait_for(is<socket::SocketMessage::Connected>(), kLiveArrives);
  ASSERT_TRUE(first);
  auto r = double_->control("/__control/restart", {{"downMs", 5000}});
  ASSERT_EQ(r.status, 200) << r.error;

  auto back = inbox.wait_for(is<socket::SocketMessage::Connected>(), kLiveArrives, *first + 1);
  ASSERT_TRUE(back);
  auto msgs = inbox.snapshot();
  std::vector<StampedMessage> lost(msgs.begin() + static_cast<long>(*first) + 1, msgs.begin() + static_cast<long>(*back));
  ASSERT_GE(lost.size(), 2u);
  for (auto& m : lost) ASSERT_TRUE(std::holds_alternative<socket::SocketMessage::Disconnected>(m.message.body));
  // The live connection broke (a transport error); the later attempts could not connect.
  RecordProperty("broken_reason", std::get<socket::SocketMessage::Disconnected>(lost[0].message.body).reason);
  RecordProperty("refused_reason", std::get<socket::SocketMessage::Disconnected>(lost[1].message.body).reason);
  EXPECT_NE(std::get<socket::SocketMessage::Disconnected>(lost[0].message.body).reason.rfind("connect: ", 0), 0u);
  for (std::size_t i = 1; i < lost.size(); ++i) {
    EXPECT_EQ(std::get<socket::SocketMessage::Disconnected>(lost[i].message.body).reason.rfind("connect: ", 0), 0u);
  }
  // Gaps: each failure to the next report (or the final Connected).
  const long long lo[] = {487, 975, 1950, 3250};
  const long long hi[] = {1012, 2025, 4050, 6750};
  for (std::size_t i = 0; i < lost.size(); ++i) {
    auto next = i + 1 < lost.size() ? lost[i + 1].at : msgs[*back].at;
    long long gap = ms_between(lost[i].at, next);
    ASSERT_LT(i, 4u);
    EXPECT_GE(gap, lo[i]) << "wait " << i + 1;
    EXPECT_LE(gap, hi[i] + kHandshakeMs) << "wait " << i + 1;
  }
  EXPECT_GE(lost.size(), 3u) << "the server was down long enough for two refused attempts";

  ASSERT_TRUE(run->send({socket::SocketCommand::Emit{"zz_echo", 2}}));
  EXPECT_TRUE(inbox.wait_for(is_event("zz_echo_reply"), kLiveArrives));
}

TEST_F(SocketLive, ARefusedTokenWaitsForSetToken) {
  start();
  Inbox inbox;
  auto run = run_thread(inbox, "not-a-token");
  auto refused = inbox.wait_for(is<socket::SocketMessage::AuthRejected>(), kLiveArrives);
  ASSERT_TRUE(refused);
  EXPECT_EQ(inbox.snapshot()[*refused].message.body, socket::SocketMessage::Body(socket::SocketMessage::AuthRejected{"invalid token", "not-a-token"}));

  ASSERT_TRUE(run->send({socket::SocketCommand::Emit{"zz_echo", 3}}));
  std::this_thread::sleep_for(milliseconds(1300));
  EXPECT_EQ(socket_log()["upgrades"].size(), 1u) << "no new attempt without a new token";

  ASSERT_TRUE(run->send({socket::SocketCommand::SetToken{token_}}));
  ASSERT_TRUE(inbox.wait_for(is<socket::SocketMessage::Connected>(), kLiveArrives));
  EXPECT_EQ(socket_log()["upgrades"].size(), 2u);
  EXPECT_TRUE(socket_log()["events"].empty()) << "the Emit sent while refused was dropped";
  for (auto& s : inbox.snapshot()) EXPECT_FALSE(std::holds_alternative<socket::SocketMessage::Disconnected>(s.message.body));
}

// A connect error that does not name the token is an ordinary failure: retried after the
// back-off, and connected once the server accepts again.
TEST_F(SocketLive, AnOtherConnectErrorIsRetried) {
  start();
  double_->control("/__control/refuse-sockets", {{"message", "server is full"}});
  Inbox inbox;
  auto run = run_thread(inbox);
  auto lost = inbox.wait_for(is<socket::SocketMessage::Disconnected>(), kLiveArrives);
  ASSERT_TRUE(lost);
  EXPECT_EQ(inbox.snapshot()[*lost].message.body,
            socket::SocketMessage::Body(socket::SocketMessage::Disconnected{"connect_error: server is full"}));
  double_->control("/__control/refuse-sockets", {{"message", ""}});
  auto up = inbox.wait_for(is<socket::SocketMessage::Connected>(), kLiveArrives);
  ASSERT_TRUE(up);
  long long gap = ms_between(inbox.snapshot()[*lost].at, inbox.snapshot()[*up].at);
  EXPECT_GE(gap, 487);
  // The first back-off step (750 ms +-35 %) plus a new connection's handshakes.
  EXPECT_LE(gap, 1012 + kHandshakeMs);
}

// A WebSocket close frame from the service ends a connected session as "closed by server";
// the next attempt is the first of a fresh back-off.
TEST_F(SocketLive, ACloseFrameFromTheServiceEndsTheSession) {
  start();
  Inbox inbox;
  auto run = run_thread(inbox);
  ASSERT_TRUE(inbox.wait_for(is<socket::SocketMessage::Connected>(), kLiveArrives));
  EXPECT_EQ(double_->control("/__control/close-websockets").body.value("closed", 0), 1);
  auto lost = inbox.wait_for(is<socket::SocketMessage::Disconnected>(), kLiveArrives);
  ASSERT_TRUE(lost);
  EXPECT_EQ(inbox.snapshot()[*lost].message.body, socket::SocketMessage::Body(socket::SocketMessage::Disconnected{"closed by server"}));
  auto up = inbox.wait_for(is<socket::SocketMessage::Connected>(), kLiveArrives, *lost);
  ASSERT_TRUE(up);
  long long gap = ms_between(inbox.snapshot()[*lost].at, inbox.snapshot()[*up].at);
  EXPECT_GE(gap, 487);
  // The first back-off step (750 ms +-35 %) plus a new connection's handshakes.
  EXPECT_LE(gap, 1012 + kHandshakeMs);
}

// SetToken during a live session reconnects with the new token at once, with no Disconnected.
TEST_F(SocketLive, SetTokenDuringASessionReconnectsWithTheNewToken) {
  start();
  Inbox inbox;
  auto run = run_thread(inbox);
  auto first = inbox.wait_for(is<socket::SocketMessage::Connected>(), kLiveArrives);
  ASSERT_TRUE(first);
  auto fresh = double_->control("/__control/issue-tokens", {{"email", "demo@zazi.test"}});
  std::string token = fresh.body.value("accessToken", "");
  ASSERT_FALSE(token.empty());
  auto asked = Clock::now();
  ASSERT_TRUE(run->send({socket::SocketCommand::SetToken{token}}));
  auto again = inbox.wait_for(is<socket::SocketMessage::Connected>(), kLiveArrives, *first + 1);
  ASSERT_TRUE(again);
  // At once, not at the next ping 25 s away (a back-off in between would have said
  // Disconnected, counted just below).
  EXPECT_LT(ms_between(asked, inbox.snapshot()[*again].at), kLiveAtOnceMs);
  EXPECT_EQ(inbox.size(), 2u) << "only the two Connected messages";
  json log = socket_log();
  EXPECT_EQ(log["upgrades"].size(), 2u);
  std::vector<std::string> connects;
  for (auto& p : log["packets"]) {
    std::string text = p["text"];
    if (text.rfind("40", 0) == 0) connects.push_back(text);
  }
  EXPECT_EQ(connects, (std::vector<std::string>{"40" + json({{"token", token_}}).dump(),
                                                "40" + json({{"token", token}}).dump()}));
}

// Redirects on the upgrade path: up to three are followed, only to the same host over TLS;
// the token is sent only once the final connection is up.
TEST_F(SocketLive, HandshakeRedirects) {
  start();
  const std::string port = std::to_string(double_->port());
  struct Case {
    const char* what;
    int count;
    int status;
    std::string location;  // empty: a path on the same host
    bool connects;
    const char* reason_start;
    std::size_t upgrades;  // requests the server saw
  };
  const Case cases[] = {
      {"three redirects are followed", 3, 307, "", true, "", 4},
      {"absolute https on the same host", 1, 301, "https://127.0.0.1:" + port + "/socket.io/?EIO=4&transport=websocket",
       true, "", 2},
      {"a fourth redirect fails", 4, 302, "", false, "connect: too many redirects", 4},
      {"another host is refused", 1, 308, "wss://localhost:" + port + "/socket.io/?EIO=4&transport=websocket", false,
       "connect: redirect to another host refused", 1},
      {"plain ws is refused", 1, 307, "ws://127.0.0.1:" + port + "/socket.io/?EIO=4&transport=websocket", false,
       "connect: redirect to a non-secure", 1},
      {"a redirect without Location fails", 1, 302, "-", false, "connect: redirect (HTTP 302) without Location", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_log();
    double_->control("/__control/redirect-upgrades", {{"count", c.count},
                                                      {"status", c.status},
                                                      {"location", c.location == "-" ? "" : c.location},
                                                      {"noLocation", c.location == "-"}});
    Inbox inbox;
    auto run = run_thread(inbox);
    auto first = inbox.wait_for([](const socket::SocketMessage&) { return true; }, kLiveArrives);
    ASSERT_TRUE(first);
    auto body = inbox.snapshot()[*first].message.body;
    run.reset();  // Shutdown before any retry
    json log = socket_log();
    EXPECT_EQ(log["upgrades"].size(), c.upgrades);
    for (auto& u : log["upgrades"]) EXPECT_EQ(u["headers"]["user-agent"], kUserAgent);
    if (c.connects) {
      EXPECT_TRUE(std::holds_alternative<socket::SocketMessage::Connected>(body));
    } else {
      auto* d = std::get_if<socket::SocketMessage::Disconnected>(&body);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->reason.rfind(c.reason_start, 0), 0u) << d->reason;
      EXPECT_TRUE(log["packets"].empty()) << "the token must not be sent";
    }
  }
}

// Without the double's CA among the trusted roots the TLS handshake fails.
TEST_F(SocketLive, AnUntrustedCertificateIsRefused) {
  start();
  unsetenv("DUVUVURA_ZAZI_CA_FILE");
  Inbox inbox;
  auto run = run_thread(inbox);
  auto lost = inbox.wait_for(is<socket::SocketMessage::Disconnected>(), kLiveArrives);
  ASSERT_TRUE(lost);
  auto reason = std::get<socket::SocketMessage::Disconnected>(inbox.snapshot()[*lost].message.body).reason;
  EXPECT_EQ(reason.rfind("connect: ", 0), 0u) << reason;
  EXPECT_NE(reason.find("certificate verify failed"), std::string::npos) << reason;
  EXPECT_TRUE(socket_log()["upgrades"].empty());
}

// How often the kernel has switched this process's thread `tid` out because it waited.
long long voluntary_switches(pid_t tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  const std::string key = "voluntary_ctxt_switches:";
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::stoll(line.substr(key.size()));
  return -1;
}

// An idle connection sleeps until the server's next ping (30 s away here): the thread does
// not wake to look for commands, since a command wakes it itself. The kernel's count of the
// thread's waits tells, whatever the machine's speed: looking every 150 ms would give about
// 20 in the 3 s, every second 3.
TEST_F(SocketLive, AnIdleConnectionSleepsUntilItIsNeeded) {
  start({"--ping-interval", "30000"});
  Inbox inbox;
  std::atomic<pid_t> socket_tid{0};
  SocketThreadRun run(token_, double_->host(), 5, [&socket_tid, post = inbox.poster()](socket::SocketMessage m) {
    socket_tid = ::gettid();
    post(std::move(m));
  });
  ASSERT_TRUE(inbox.wait_for(is<socket::SocketMessage::Connected>(), kLiveArrives));
  const pid_t tid = socket_tid.load();
  ASSERT_NE(tid, 0);
  // What the connect left to do is done once the thread has stopped waking for half a second.
  long long before = voluntary_switches(tid);
  ASSERT_GE(before, 0);
  for (auto end = Clock::now() + kLiveArrives; Clock::now() < end;) {
    std::this_thread::sleep_for(milliseconds(500));
    const long long now = voluntary_switches(tid);
    if (now == before) break;
    before = now;
  }
  std::this_thread::sleep_for(milliseconds(3000));
  const long long woke = voluntary_switches(tid) - before;
  RecordProperty("idle_wakeups_in_3s", std::to_string(woke));
  EXPECT_LE(woke, 2) << "the idle socket thread woke " << woke << " times in 3 s";

  // Asleep, it still answers a command at once.
  ASSERT_TRUE(run.send({socket::SocketCommand::Emit{"zz_echo", 4}}));
  EXPECT_TRUE(inbox.wait_for(is_event("zz_echo_reply"), kLiveArrives));
}

// A new command wakes the network wait: with the next ping 30 s away, every Emit reaches the
// server within moments (a thread that waited for its read to end would hold them for up
// to 30 s; one that looked for commands on a short period wakes while idle, which the test
// above counts). The median is recorded: a few ms on an idle machine.
TEST_F(SocketLive, EmitsReachTheWireWithoutWaitingForTheReadTimeout) {
  start({"--ping-interval", "30000"});
  Inbox inbox;
  auto run = run_thread(inbox);
  ASSERT_TRUE(inbox.wait_for(is<socket::SocketMessage::Connected>(), kLiveArrives));
  constexpr int kCount = 40;
  std::vector<long long> sent_ns;
  for (int i = 0; i < kCount; ++i) {
    std::this_thread::sleep_for(milliseconds(10 + (i * 7) % 23));
    sent_ns.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
    ASSERT_TRUE(run->send({socket::SocketCommand::Emit{"zz_latency", i}}));
  }
  ASSERT_TRUE(wait_log([&](const json& l) { return l["events"].size() >= kCount; }, kLiveArrives));
  std::vector<double> latency_ms;
  json log = socket_log();
  for (auto& e : log["events"]) {
    int i = e["args"][0].get<int>();
    latency_ms.push_back(static_cast<double>(std::stoll(e["at"].get<std::string>()) - sent_ns[static_cast<std::size_t>(i)]) / 1e6);
  }
  std::sort(latency_ms.begin(), latency_ms.end());
  double p50 = latency_ms[latency_ms.size() / 2];
  RecordProperty("emit_p50_ms", std::to_string(p50));
  EXPECT_LT(latency_ms.back(), static_cast<double>(kLiveAtOnceMs));
  EXPECT_GE(latency_ms.front(), 0.0);  // both clocks are the same monotonic clock
}

}  // namespace
}  // namespace zz::test
