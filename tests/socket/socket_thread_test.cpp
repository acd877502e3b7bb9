// The socket thread's body with scripted sessions: what it posts, when it tries again, and
// how commands act while it backs off or waits for a token. Real time is used; delays are
// checked against their bounds.

#include <gtest/gtest.h>

#include <pthread.h>

#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/threads.h"
#include "socket/socket_thread.h"
#include "support/pthread_create_spy.h"

#include "socket_test_support.h"

namespace zz::test {
namespace {

using End = socket::SessionEnd;
using std::chrono::milliseconds;

// Random factor 0.65..1.35 on 750 x 2^(attempt-1), capped at 5000 ms. The lower bounds are
// exact (a wait is never shorter on a busy machine); above, room is left for a loaded
// machine's scheduling, yet each step's upper bound stays below the step after next's lower
// bound, so a count that is off by two always shows.
constexpr long long kLate = 700;
struct Bounds {
  long long lo, hi;
};
constexpr Bounds kAttempt[] = {{0, 0}, {487, 1012 + kLate}, {975, 2025 + kLate}, {1950, 4050 + kLate},
                               {3250, 6750 + kLate}};
// "At once": below the shortest back-off (487 ms), which is what waiting where the thread
// should not would cost; the rest is room for a busy machine to wake the thread.
constexpr long long kAtOnceMs = 450;
// Waits that end when what they wait for happens.
constexpr milliseconds kArrives{20000};

// Each session call returns the next scripted end; when the script has run out, the session
// "stays up" until the thread is told to stop.
class ScriptedSessions {
 public:
  struct Call {
    Clock::time_point at;
    std::string address;
    std::string token;
    bool command_waiting;  // a command was still in the channel when the session started
  };

  explicit ScriptedSessions(std::deque<End> script) : script_(std::move(script)) {}

  socket::SocketSessionRunner runner() {
    return [this](const std::string& address, const std::string& token, socket::SocketCommandReceiver& commands,
                  std::uint64_t, const socket::SocketMessagePoster&) -> End {
      auto first = commands.try_receive();
      std::optional<End> next;
      {
        std::lock_guard lock(mutex_);
        calls_.push_back({Clock::now(), address, token, first.kind == socket::SocketCommandReceiver::Received::Kind::Command});
        cv_.notify_all();
        if (!script_.empty()) {
          next = std::move(script_.front());
          script_.pop_front();
        }
      }
      if (next) return *next;
      for (auto r = first;; r = commands.receive()) {
        if (r.kind == socket::SocketCommandReceiver::Received::Kind::Closed) return End{End::Shutdown{}};
        if (r.kind == socket::SocketCommandReceiver::Received::Kind::Command &&
            std::holds_alternative<socket::SocketCommand::Shutdown>(r.command.value)) {
          return End{End::Shutdown{}};
        }
      }
    };
  }

  // Waits for the n-th call (1-based) and returns it.
  std::optional<Call> wait_call(std::size_t n, milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, limit, [&] { return calls_.size() >= n; })) return std::nullopt;
    return calls_[n - 1];
  }
  std::size_t calls() {
    std::lock_guard lock(mutex_);
    return calls_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<End> script_;
  std::vector<Call> calls_;
};

End lost(std::string reason, bool had_connected) { return End{End::Disconnected{std::move(reason), had_connected}}; }

std::vector<socket::SocketMessage::Body> bodies(Inbox& inbox) {
  std::vector<socket::SocketMessage::Body> out;
  for (auto& s : inbox.snapshot()) out.push_back(s.message.body);
  return out;
}

TEST(SocketThread, BacksOffByAttemptAndStartsOverAfterAConnectedSession) {
  ScriptedSessions sessions({lost("a", true), lost("b", false), lost("c", false), lost("d", true)});
  Inbox inbox;
  SocketThreadRun run("t1", "svc.test:8443", 9, inbox.poster(), sessions.runner());

  // After a session that had connected the count starts at 1 again, whatever came before.
  const int expected_attempt[] = {0, 1, 2, 3, 1};
  std::vector<ScriptedSessions::Call> calls;
  for (std::size_t n = 1; n <= 5; ++n) {
    auto call = sessions.wait_call(n, kArrives);
    ASSERT_TRUE(call) << "session " << n << " never started";
    calls.push_back(*call);
  }
  for (std::size_t i = 1; i < calls.size(); ++i) {
    auto b = kAttempt[expected_attempt[i]];
    long long gap = ms_between(calls[i - 1].at, calls[i].at);
    EXPECT_GE(gap, b.lo) << "before session " << i + 1;
    EXPECT_LE(gap, b.hi) << "before session " << i + 1;
  }
  for (auto& c : calls) {
    EXPECT_EQ(c.address, "wss://svc.test:8443/socket.io/?EIO=4&transport=websocket");
    EXPECT_EQ(c.token, "t1");
  }
  // One Disconnected per failed session, in order, stamped with the thread's generation.
  auto got = inbox.snapshot();
  ASSERT_EQ(got.size(), 4u);
  const char* reasons[] = {"a", "b", "c", "d"};
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].message.generation, 9u);
    EXPECT_EQ(got[i].message.body, socket::SocketMessage::Body(socket::SocketMessage::Disconnected{reasons[i]}));
  }

  auto asked = Clock::now();
  run.send({socket::SocketCommand::Shutdown{}});
  auto ended = run.wait_ended(kArrives);
  ASSERT_TRUE(ended);
  EXPECT_LT(ms_between(asked, *ended), kAtOnceMs);
  EXPECT_EQ(inbox.size(), 4u);  // nothing posted on the way out
}

// This thread's count of waits so far, from the kernel.
long long own_voluntary_switches() {
  std::ifstream status("/proc/thread-self/status");
  const std::string key = "voluntary_ctxt_switches:";
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::stoll(line.substr(key.size()));
  return -1;
}

// The back-off is one sleep that only its end or a command cuts short: between the second and
// the third attempt (975 ms or more) the thread waits once or twice, where looking at the
// channel every 100 ms would make it wait ten times or more.
TEST(SocketThread, BackoffSleepsWithoutWakingUp) {
  ScriptedSessions sessions({lost("a", false), lost("b", false)});
  std::mutex mutex;
  std::vector<long long> switches_at_call;
  auto scripted = sessions.runner();
  socket::SocketSessionRunner counting = [&](const std::string& address, const std::string& token,
                                             socket::SocketCommandReceiver& commands, std::uint64_t generation,
                                             const socket::SocketMessagePoster& post) {
    {
      std::lock_guard lock(mutex);
      switches_at_call.push_back(own_voluntary_switches());
    }
    return scripted(address, token, commands, generation, post);
  };
  Inbox inbox;
  SocketThreadRun run("t", "h", 1, inbox.poster(), counting);
  ASSERT_TRUE(sessions.wait_call(3, kArrives));
  std::lock_guard lock(mutex);
  ASSERT_GE(switches_at_call.size(), 3u);
  ASSERT_GE(switches_at_call[1], 0);
  const long long woke = switches_at_call[2] - switches_at_call[1];
  EXPECT_LE(woke, 4) << "the thread woke " << woke << " times during one back-off";
}

TEST(SocketThread, SetTokenDuringBackoffReconnectsAtOnceAndKeepsTheCount) {
  ScriptedSessions sessions({lost("a", false), lost("b", false), lost("c", false)});
  Inbox inbox;
  SocketThreadRun run("t1", "h", 1, inbox.poster(), sessions.runner());

  ASSERT_TRUE(sessions.wait_call(2, kArrives));
  std::this_thread::sleep_for(milliseconds(200));  // inside the 975..2025 ms wait
  run.send({socket::SocketCommand::Emit{"typing_start", {{"chatId", "c1"}}}});
  auto asked = Clock::now();
  run.send({socket::SocketCommand::SetToken{"t2"}});
  auto third = sessions.wait_call(3, kArrives);
  ASSERT_TRUE(third);
  EXPECT_LT(ms_between(asked, third->at), kAtOnceMs);
  EXPECT_EQ(third->token, "t2");
  EXPECT_FALSE(third->command_waiting) << "the Emit sent during the back-off must be dropped";

  // The third failure continues from the old count: attempt 3 waits at least 1950 ms.
  auto fourth = sessions.wait_call(4, kArrives);
  ASSERT_TRUE(fourth);
  EXPECT_GE(ms_between(third->at, fourth->at), kAttempt[3].lo);
  run.send({socket::SocketCommand::Shutdown{}});
  auto ended = run.wait_ended(kArrives);
  ASSERT_TRUE(ended);
  EXPECT_EQ(sessions.calls(), 4u);
}

TEST(SocketThread, NewTokenFromASessionReconnectsAtOnceAndResetsTheCount) {
  ScriptedSessions sessions({lost("a", false), lost("b", false), End{End::NewToken{"t2"}}, lost("c", false)});
  Inbox inbox;
  SocketThreadRun run("t1", "h", 1, inbox.poster(), sessions.runner());

  std::vector<ScriptedSessions::Call> calls;
  for (std::size_t n = 1; n <= 5; ++n) {
    auto call = sessions.wait_call(n, kArrives);
    ASSERT_TRUE(call) << "session " << n;
    calls.push_back(*call);
  }
  EXPECT_LT(ms_between(calls[2].at, calls[3].at), kAtOnceMs);  // no wait after NewToken
  EXPECT_EQ(calls[3].token, "t2");
  EXPECT_EQ(calls[4].token, "t2");
  long long gap = ms_between(calls[3].at, calls[4].at);  // attempt 1 again, not 3
  EXPECT_GE(gap, kAttempt[1].lo);
  EXPECT_LE(gap, kAttempt[1].hi);
  // NewToken itself posts nothing.
  EXPECT_EQ(bodies(inbox), (std::vector<socket::SocketMessage::Body>{socket::SocketMessage::Disconnected{"a"},
                                                             socket::SocketMessage::Disconnected{"b"},
                                                             socket::SocketMessage::Disconnected{"c"}}));
}

TEST(SocketThread, AfterARefusedTokenItWaitsForSetToken) {
  ScriptedSessions sessions({End{End::AuthRejected{"invalid token"}}, lost("a", false)});
  Inbox inbox;
  SocketThreadRun run("bad", "h", 3, inbox.poster(), sessions.runner());

  ASSERT_TRUE(inbox.wait_for(is<socket::SocketMessage::AuthRejected>(), kArrives));
  run.send({socket::SocketCommand::Emit{"mark_read", nullptr}});
  std::this_thread::sleep_for(milliseconds(1200));  // longer than any first back-off
  EXPECT_EQ(sessions.calls(), 1u) << "no attempt may be made without a new token";

  auto asked = Clock::now();
  run.send({socket::SocketCommand::SetToken{"good"}});
  auto second = sessions.wait_call(2, kArrives);
  ASSERT_TRUE(second);
  EXPECT_LT(ms_between(asked, second->at), kAtOnceMs);
  EXPECT_EQ(second->token, "good");
  EXPECT_FALSE(second->command_waiting);
  // The count started over with the new token.
  auto third = sessions.wait_call(3, kArrives);
  ASSERT_TRUE(third);
  long long gap = ms_between(second->at, third->at);
  EXPECT_GE(gap, kAttempt[1].lo);
  EXPECT_LE(gap, kAttempt[1].hi);
  EXPECT_EQ(bodies(inbox), (std::vector<socket::SocketMessage::Body>{socket::SocketMessage::AuthRejected{"invalid token", "bad"},
                                                             socket::SocketMessage::Disconnected{"a"}}));
}

// Shutdown or a channel without senders ends the thread at once, both while it backs off and
// while it waits for a token. The back-off is the second one (975 ms or more), so that waiting
// it out shows beside a busy machine's slowness.
TEST(SocketThread, EndsAtOnceWhileWaiting) {
  struct Case {
    const char* what;
    std::deque<End> script;
    bool drop_sender;
  };
  const Case cases[] = {
      {"Shutdown during back-off", {lost("x", true), lost("y", false)}, false},
      {"last sender dropped during back-off", {lost("x", true), lost("y", false)}, true},
      {"Shutdown while waiting for a token", {End{End::AuthRejected{"jwt expired"}}}, false},
      {"last sender dropped while waiting for a token", {End{End::AuthRejected{"jwt expired"}}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedSessions sessions(c.script);
    Inbox inbox;
    SocketThreadRun run("t", "h", 1, inbox.poster(), sessions.runner());
    ASSERT_TRUE(inbox.wait_for([](const socket::SocketMessage&) { return true; }, kArrives, c.script.size() - 1));
    std::this_thread::sleep_for(milliseconds(50));
    auto asked = Clock::now();
    if (c.drop_sender) {
      run.drop_sender();
    } else {
      run.send({socket::SocketCommand::Shutdown{}});
    }
    auto ended = run.wait_ended(kArrives);
    ASSERT_TRUE(ended);
    EXPECT_LT(ms_between(asked, *ended), kAtOnceMs);
    EXPECT_EQ(sessions.calls(), c.script.size());
  }
}

// The owned thread: every thread it started is stopped and joined, a replaced one included;
// one that does not end within the limit is left running as a counted worker.
TEST(SocketThreadOwner, StopAndJoinEndsEveryThreadItStarted) {
  zz::test::clear_requested_threads();
  ScriptedSessions first({});
  ScriptedSessions second({});
  Inbox inbox;
  std::string thread_name;
  auto naming_runner = [&first, &thread_name](const std::string& a, const std::string& t, socket::SocketCommandReceiver& c,
                                              std::uint64_t g, const socket::SocketMessagePoster& p) {
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    thread_name = buf;
    return first.runner()(a, t, c, g, p);
  };
  socket::SocketThread owner;
  EXPECT_FALSE(owner.running());
  EXPECT_FALSE(owner.send({socket::SocketCommand::Shutdown{}}));
  ASSERT_TRUE(owner.start("token-1", "h", 1, inbox.poster(), naming_runner));
  ASSERT_TRUE(first.wait_call(1, kArrives));
  EXPECT_EQ(thread_name, "socket.io");
  const auto requested = zz::test::requested_threads();
  ASSERT_EQ(requested.size(), 1u);
  EXPECT_EQ(requested[0].stack_size, std::optional<std::size_t>(2u * 1024 * 1024));
  EXPECT_FALSE(requested[0].detached);
  EXPECT_TRUE(owner.running());
  EXPECT_TRUE(owner.send({socket::SocketCommand::Emit{"typing", {}}}));

  // A new session's thread replaces the running one, which is told to stop.
  auto [sender, receiver] = socket::make_socket_command_channel();
  ASSERT_TRUE(owner.start(std::move(receiver), "token-2", "h", 2, inbox.poster(), second.runner()));
  ASSERT_TRUE(second.wait_call(1, kArrives));
  EXPECT_EQ(second.wait_call(1, milliseconds(0))->token, "token-2");
  EXPECT_GE(owner.threads_not_joined(), 1u);

  // The caller still holds a sender of the second channel: the owner stops it all the same.
  const auto asked = Clock::now();
  EXPECT_TRUE(owner.stop_and_join(milliseconds(10000)));
  EXPECT_LT(ms_between(asked, Clock::now()), 5000);  // at once, not at the end of the limit
  EXPECT_FALSE(owner.running());
  EXPECT_EQ(owner.threads_not_joined(), 0u);
  EXPECT_FALSE(sender.send({socket::SocketCommand::Emit{"late", {}}})) << "the thread and its receiver are gone";
  EXPECT_EQ(zz::platform::running_workers(), 0u);
}

TEST(SocketThreadOwner, AThreadThatDoesNotEndInTimeIsLeftAsACountedWorker) {
  std::mutex mutex;
  std::condition_variable cv;
  bool release = false;
  bool entered = false;
  // A connection attempt that takes long and does not look at its commands.
  auto stuck = [&](const std::string&, const std::string&, socket::SocketCommandReceiver&, std::uint64_t,
                   const socket::SocketMessagePoster&) {
    std::unique_lock lock(mutex);
    entered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
    return End{End::Shutdown{}};
  };
  Inbox inbox;
  socket::SocketThread owner;
  ASSERT_TRUE(owner.start("t", "h", 1, inbox.poster(), stuck));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, kArrives, [&] { return entered; }));
  }
  EXPECT_FALSE(owner.stop_and_join(milliseconds(50)));
  EXPECT_EQ(owner.threads_not_joined(), 0u);
  EXPECT_EQ(zz::platform::running_workers(), 1u);
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  cv.notify_all();
  EXPECT_TRUE(zz::platform::wait_for_workers(kArrives));
}

}  // namespace
}  // namespace zz::test
