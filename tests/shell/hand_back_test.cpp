#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "platform/threads.h"
#include "shell/app_state.h"
#include "shell/trace_log.h"
#include "shell/ui_thread.h"
#include "shell/shell_fakes.h"
#include "support/pthread_create_spy.h"

namespace {

using namespace std::chrono_literals;
using zz::shell::AppState;

// Something a posted callable owns; tells whether it was released.
struct Owned {
  std::shared_ptr<int> token = std::make_shared<int>(0);
  std::weak_ptr<int> watch() const { return token; }
};

TEST(HandBack, DroppedWhileTheProxyIsNotReadyAndReleased) {
  zz::shell::withdraw_ui_loop();
  ASSERT_EQ(zz::shell::ui_proxy_state(), zz::shell::UiProxyState::NotSet);
  auto state = std::make_unique<AppState>();
  zz::shell::install_app_state(std::move(state));
  Owned owned;
  auto watch = owned.watch();
  bool ran = false;
  zz::shell::post_to_ui([&ran, t = std::move(owned.token)](AppState&) { ran = true; });
  EXPECT_TRUE(watch.expired()) << "a dropped result must release what it owns";

  // Installing the loop later does not bring the dropped result back.
  auto loop = std::make_shared<zz::test::ManualLoop>();
  zz::shell::install_ui_loop(loop);
  EXPECT_TRUE(zz::shell::ui_proxy_ready());
  loop->run_posted();
  EXPECT_FALSE(ran);
  zz::shell::take_app_state();
  zz::shell::withdraw_ui_loop();
}

TEST(HandBack, RunsOnlyWithAnInstalledState) {
  auto loop = std::make_shared<zz::test::ManualLoop>();
  zz::shell::install_ui_loop(loop);
  int runs = 0;
  Owned owned;
  auto watch = owned.watch();
  zz::shell::post_to_ui([&runs, t = std::move(owned.token)](AppState&) { ++runs; });
  loop->run_posted();  // no state in the slot: nothing runs
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(watch.expired());

  zz::shell::install_app_state(std::make_unique<AppState>());
  zz::shell::post_to_ui([&runs](AppState&) { ++runs; });
  EXPECT_EQ(runs, 0) << "posting never runs the callable on the spot";
  loop->run_posted();
  EXPECT_EQ(runs, 1);
  zz::shell::take_app_state();
  zz::shell::withdraw_ui_loop();
}

// A handler that makes the toolkit call back at once (a property change running bindings)
// must not run the second action inside the first: it runs on the next turn.
TEST(HandBack, ReentryIsDeferredToTheNextTurn) {
  zz::test::ShellFixture f;
  std::vector<std::string> order;
  f.on_state([&](AppState&) {
    order.push_back("outer begins");
    EXPECT_FALSE(zz::shell::with_app_state([&](AppState&) { order.push_back("inner"); }));
    order.push_back("outer ends");
  });
  EXPECT_EQ(order, (std::vector<std::string>{"outer begins", "outer ends"}));
  f.loop->run_posted();
  EXPECT_EQ(order, (std::vector<std::string>{"outer begins", "outer ends", "inner"}));
}

TEST(HandBack, SingleShotBorrowsTheStateWhenItFires) {
  zz::test::ShellFixture f;
  std::vector<int> fired;
  zz::shell::ui_single_shot(1500ms, [&](AppState&) { fired.push_back(1500); });
  zz::shell::ui_single_shot(0ms, [&](AppState&) { fired.push_back(0); });
  f.loop->advance(1499ms);
  EXPECT_EQ(fired, std::vector<int>{0});
  f.loop->advance(1ms);
  EXPECT_EQ(fired, (std::vector<int>{0, 1500}));
}

// The program keeps its ticks at the end of every action that borrowed the state: each action
// is followed by one check; entries that do not run are not.
TEST(HandBack, EachActionIsFollowedByOneCheck) {
  zz::test::ShellFixture f;
  std::vector<std::string> order;
  zz::shell::set_after_each_action([&](AppState&) { order.push_back("check"); });
  f.on_state([&](AppState&) {
    order.push_back("outer");
    zz::shell::with_app_state([&](AppState&) { order.push_back("nested"); });
  });
  zz::shell::post_to_ui([&](AppState&) { order.push_back("posted"); });
  zz::shell::ui_single_shot(10ms, [&](AppState&) { order.push_back("timer"); });
  f.loop->run_posted();
  f.loop->advance(10ms);
  EXPECT_EQ(order, (std::vector<std::string>{"outer", "check", "nested", "check", "posted", "check", "timer", "check"}));

  order.clear();
  zz::shell::set_after_each_action({});
  f.on_state([&](AppState&) { order.push_back("alone"); });
  EXPECT_EQ(order, std::vector<std::string>{"alone"});

  // No state, no action and no check.
  zz::shell::set_after_each_action([&](AppState&) { order.push_back("check"); });
  auto state = zz::shell::take_app_state();
  EXPECT_FALSE(zz::shell::with_app_state([&](AppState&) { order.push_back("stateless"); }));
  EXPECT_EQ(order, std::vector<std::string>{"alone"});
  zz::shell::install_app_state(std::move(state));
  zz::shell::set_after_each_action({});
}

TEST(Trace, LineFormat) {
  struct Case {
    double ms;
    const char* text;
    const char* line;
  };
  const Case cases[] = {
      {0.0, "system dpi 96", "[zazi     0.0 ms] system dpi 96"},
      {3.14159, "window created", "[zazi     3.1 ms] window created"},
      {12345.66, "x", "[zazi 12345.7 ms] x"},
      {99999.94, "", "[zazi 99999.9 ms] "},
      {1234567.8, "long run", "[zazi 1234567.8 ms] long run"},
  };
  for (const Case& c : cases) EXPECT_EQ(zz::shell::format_trace_line(c.ms, c.text), c.line);
}

TEST(Trace, WrittenOnlyWhileTheVariableIsPresent) {
  ::unsetenv("DUVUVURA_ZAZI_TRACE");
  zz::shell::start_trace_clock();
  testing::internal::CaptureStderr();
  zz::shell::trace_log("hidden");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  ::setenv("DUVUVURA_ZAZI_TRACE", "", 1);  // an empty value counts as present
  testing::internal::CaptureStderr();
  zz::shell::trace_log("shown");
  std::this_thread::sleep_for(20ms);
  zz::shell::trace_log("later");
  const std::string out = testing::internal::GetCapturedStderr();
  std::smatch m;
  const std::regex line(R"(\[zazi +([0-9]+\.[0-9]) ms\] shown\n\[zazi +([0-9]+\.[0-9]) ms\] later\n)");
  ASSERT_TRUE(std::regex_match(out, m, line)) << out;
  EXPECT_LT(std::stod(m[1]), 1000.0);  // from the clock's start, late only by a busy machine
  EXPECT_GE(std::stod(m[2]) - std::stod(m[1]), 19.0);

  // Another thread counts from its own first line, not from the UI thread's start.
  std::this_thread::sleep_for(50ms);
  testing::internal::CaptureStderr();
  std::thread([] { zz::shell::trace_log("worker"); }).join();
  const std::string worker = testing::internal::GetCapturedStderr();
  EXPECT_EQ(worker, "[zazi     0.0 ms] worker\n");
  ::unsetenv("DUVUVURA_ZAZI_TRACE");
}

// The stack size is checked as requested from pthread_create: the stack a thread gets may be
// a larger one the C library kept from an ended thread. The named work is still running when
// the unnamed one comes, so the pool starts a thread for each.
TEST(Threads, WorkersWithTwoMebibyteStackAndOptionalName) {
  zz::test::clear_requested_threads();
  std::mutex mutex;
  std::condition_variable changed;
  std::string named_seen, unnamed_seen;
  bool named_began = false, unnamed_done = false, release = false, named_done = false;
  auto own_name = [] {
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    return std::string(buf);
  };
  ASSERT_TRUE(zz::shell::run_on_worker("socket.io", [&] {
    std::unique_lock lock(mutex);
    named_seen = own_name();
    named_began = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
    named_done = true;
    changed.notify_all();
  }));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return named_began; }));
  }
  ASSERT_TRUE(zz::shell::run_on_worker(nullptr, [&] {
    std::lock_guard lock(mutex);
    unnamed_seen = own_name();
    unnamed_done = true;
    changed.notify_all();
  }));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return unnamed_done; }));
    release = true;
    changed.notify_all();
    ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return named_done; }));
  }
  ASSERT_TRUE(zz::platform::wait_for_workers(20s));
  const auto requested = zz::test::requested_threads();
  ASSERT_EQ(requested.size(), 2u);
  for (const auto& r : requested) {
    EXPECT_EQ(r.stack_size, std::optional<std::size_t>(2u * 1024 * 1024));
    EXPECT_TRUE(r.detached);
  }
  EXPECT_EQ(named_seen, "socket.io");
  // An unnamed worker keeps the name it inherits from the process, not a name of its own.
  EXPECT_EQ(unnamed_seen, own_name());
}

// The state belongs to the thread that installed it; another thread is refused (and in a
// debug build stopped by the assertion) instead of reaching its own empty slot unnoticed.
TEST(HandBack, WithAppStateRefusesOtherThreads) {
  zz::test::ShellFixture f;
  bool ran_on_ui_thread = false;
  EXPECT_TRUE(zz::shell::with_app_state([&](AppState&) { ran_on_ui_thread = true; }));
  EXPECT_TRUE(ran_on_ui_thread);
#ifdef NDEBUG
  ::setenv("DUVUVURA_ZAZI_TRACE", "1", 1);
  testing::internal::CaptureStderr();
  bool answer = true;
  bool ran_off_thread = false;
  std::thread([&] { answer = zz::shell::with_app_state([&](AppState&) { ran_off_thread = true; }); }).join();
  const std::string trace = testing::internal::GetCapturedStderr();
  ::unsetenv("DUVUVURA_ZAZI_TRACE");
  EXPECT_FALSE(answer);
  EXPECT_FALSE(ran_off_thread);
  EXPECT_NE(trace.find("with_app_state called off the UI thread"), std::string::npos) << trace;
#else
  EXPECT_DEATH(std::thread([] { zz::shell::with_app_state([](AppState&) {}); }).join(), "off the UI thread");
#endif
  // The UI thread itself still borrows the state.
  EXPECT_TRUE(zz::shell::with_app_state([](AppState&) {}));
}

}  // namespace

