// The worker pool: a bounded number of 2 MiB threads under a burst, every task run once, a
// blocked task holding up no other below the cap, threads that end when idle, names per task.
// Tasks are sequenced with a shared condition; the limits given to waits only bound a
// failing run.

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/owner_results.h"
#include "platform/threads.h"
#include "support/pthread_create_spy.h"

namespace {

using namespace std::chrono_literals;
using zz::platform::WorkerPool;

constexpr auto kBound = 30s;

// What the tasks and the test wait on together.
class Board {
 public:
  // Runs fn under the lock and wakes every waiter.
  void change(const std::function<void()>& fn) {
    {
      std::lock_guard lock(mutex_);
      fn();
    }
    changed_.notify_all();
  }
  bool wait(const std::function<bool()>& ready) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kBound, ready);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

std::string own_thread_name() {
  char buf[32] = {};
  pthread_getname_np(pthread_self(), buf, sizeof buf);
  return buf;
}

WorkerPool::Limits limits(std::size_t max_threads, std::chrono::milliseconds idle_end) {
  WorkerPool::Limits l;
  l.max_threads = max_threads;
  l.idle_end = idle_end;
  return l;
}

// 100 tasks held inside their body: the pool starts exactly its cap of threads (each asked for
// with a 2 MiB stack, detached), the rest wait; once let go, every task has run exactly once.
TEST(WorkerPool, BurstStartsAtMostTheCapAndRunsEveryTaskOnce) {
  ASSERT_TRUE(zz::platform::wait_for_workers(kBound));
  zz::test::clear_requested_threads();
  constexpr std::size_t kCap = 8;
  constexpr int kTasks = 100;
  std::vector<std::atomic<int>> runs(kTasks);
  Board board;
  int inside = 0;
  bool go = false;
  {
    WorkerPool pool(limits(kCap, 10min));
    for (int i = 0; i < kTasks; ++i) {
      ASSERT_TRUE(pool.submit(nullptr, [&, i] {
        board.change([&] { ++inside; });
        board.wait([&] { return go; });
        ++runs[i];
      }));
    }
    EXPECT_EQ(pool.threads(), kCap);
    ASSERT_TRUE(board.wait([&] { return inside == static_cast<int>(kCap); }));
    EXPECT_EQ(zz::platform::running_workers(), static_cast<std::size_t>(kTasks)) << "queued tasks count too";
    board.change([&] { go = true; });
    ASSERT_TRUE(zz::platform::wait_for_workers(kBound));
    EXPECT_EQ(pool.threads(), kCap) << "idle threads stay until their idle time is over";
  }
  for (int i = 0; i < kTasks; ++i) EXPECT_EQ(runs[i].load(), 1) << "task " << i;
  const auto requested = zz::test::requested_threads();
  EXPECT_EQ(requested.size(), kCap);
  for (const auto& r : requested) {
    EXPECT_EQ(r.stack_size, std::optional<std::size_t>(2u * 1024 * 1024));
    EXPECT_TRUE(r.detached);
  }
}

// A task that does not return (a long download) leaves the others to further threads; at the
// cap, the next task waits for a thread to come free instead.
TEST(WorkerPool, BlockedTasksHoldUpOthersOnlyAtTheCap) {
  Board board;
  int blocked = 0;
  bool release = false;
  bool quick_ran = false;
  WorkerPool pool(limits(2, 10min));
  auto block = [&] {
    board.change([&] { ++blocked; });
    board.wait([&] { return release; });
  };
  ASSERT_TRUE(pool.submit(nullptr, block));
  ASSERT_TRUE(board.wait([&] { return blocked == 1; }));
  ASSERT_TRUE(pool.submit(nullptr, [&] { board.change([&] { quick_ran = true; }); }));
  EXPECT_TRUE(board.wait([&] { return quick_ran; })) << "below the cap a blocked task holds up nothing";

  ASSERT_TRUE(pool.submit(nullptr, block));
  ASSERT_TRUE(board.wait([&] { return blocked == 2; }));
  board.change([&] { quick_ran = false; });
  ASSERT_TRUE(pool.submit(nullptr, [&] { board.change([&] { quick_ran = true; }); }));
  EXPECT_EQ(pool.threads(), 2u);
  board.change([&] { release = true; });
  EXPECT_TRUE(board.wait([&] { return quick_ran; })) << "the waiting task runs once a thread is free";
  EXPECT_TRUE(zz::platform::wait_for_workers(kBound));
}

// A thread with nothing to run ends by itself, tasks submitted from a task included; a task
// submitted after that starts a thread again.
TEST(WorkerPool, IdleThreadsEnd) {
  WorkerPool pool(limits(4, 20ms));
  Board board;
  int ran = 0;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(pool.submit(nullptr, [&] {
      pool.submit(nullptr, [&] { board.change([&] { ++ran; }); });
      board.change([&] { ++ran; });
    }));
    ASSERT_TRUE(board.wait([&] { return ran == 2 * round; }));
    EXPECT_TRUE(pool.wait_for_no_threads(kBound));
    EXPECT_EQ(pool.threads(), 0u);
  }
  EXPECT_TRUE(zz::platform::wait_for_workers(kBound));
}

// A task runs under its own name and gives it back when it returns: the next unnamed task on
// the same thread runs under the name the thread inherited, not the previous task's.
TEST(WorkerPool, TasksRunUnderTheirNames) {
  struct Case {
    const char* name;
    std::string expected;
  };
  const std::string inherited = own_thread_name();
  const Case cases[] = {
      {"pool.named", "pool.named"},
      {nullptr, inherited},
      {"a-very-long-thread-name", "a-very-long-thr"},
      {nullptr, inherited},
  };
  zz::test::clear_requested_threads();
  WorkerPool pool(limits(1, 10min));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "unnamed");
    Board board;
    std::string seen;
    bool done = false;
    ASSERT_TRUE(pool.submit(c.name, [&] {
      const std::string name = own_thread_name();
      board.change([&] {
        seen = name;
        done = true;
      });
    }));
    ASSERT_TRUE(board.wait([&] { return done; }));
    ASSERT_TRUE(zz::platform::wait_for_workers(kBound));
    EXPECT_EQ(seen, c.expected);
  }
  EXPECT_EQ(zz::test::requested_threads().size(), 1u) << "one thread, reused by each task in turn";
}

// A result reaches its owner on the UI thread only while the owner exists: the owner going
// before the work ends, or between the work's end and the posted result, drops it (with what
// it owns) instead of running it on the owner that is gone.
TEST(OwnerResults, ResultsReachOnlyALivingOwner) {
  enum class Gone { never, before_work, before_result };
  struct Case {
    const char* what;
    Gone gone;
    bool applied;
  };
  const Case cases[] = {
      {"owner alive", Gone::never, true},
      {"owner gone while the work runs", Gone::before_work, false},
      {"owner gone after the work, before its result", Gone::before_result, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::deque<std::function<void()>> worker, ui;
    zz::platform::RunOnWorker run = [&](std::function<void()> f) { worker.push_back(std::move(f)); };
    zz::platform::PostToUi post = [&](std::function<void()> f) { ui.push_back(std::move(f)); };
    auto owner = std::make_unique<zz::platform::OwnerLife>();
    auto freed = std::make_shared<int>(0);
    std::weak_ptr<int> result_data = freed;
    std::optional<int> applied;
    ASSERT_TRUE(zz::platform::run_then_apply(
        run, post, *owner,
        [freed = std::move(freed)]() mutable { return std::make_unique<int>(42 + *freed); },
        [&applied](std::unique_ptr<int> value) { applied = *value; }));
    ASSERT_EQ(worker.size(), 1u);
    if (c.gone == Gone::before_work) owner.reset();
    worker.front()();
    worker.clear();
    if (c.gone == Gone::before_result) owner.reset();
    ASSERT_EQ(ui.size(), 1u) << "the work's result is always handed to the UI thread";
    ui.front()();
    ui.clear();
    EXPECT_EQ(applied.has_value(), c.applied);
    if (c.applied) {
      EXPECT_EQ(applied, 42);
    }
    EXPECT_TRUE(result_data.expired()) << "what the work captured is released either way";
  }
  // Nothing to run the work on: it is not taken.
  zz::platform::OwnerLife owner;
  EXPECT_FALSE(zz::platform::run_then_apply({}, {}, owner, [] {}, [] {}));
}

}  // namespace
