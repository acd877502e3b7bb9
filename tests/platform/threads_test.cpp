#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/threads.h"
#include "support/pthread_create_spy.h"
#include "support/service_double.h"

namespace {

using namespace std::chrono_literals;
using zz::platform::JoinableThread;

// Holds workers inside their body until opened.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    opened_changed_.wait(lock, [this] { return open_; });
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_changed_;
  bool open_ = false;
};

std::string thread_name() {
  char buf[32] = {};
  pthread_getname_np(pthread_self(), buf, sizeof buf);
  return buf;
}

// The stack size and detach state are read from the request to pthread_create: the stack a
// thread gets may be a larger one that the C library kept from an ended thread.
TEST(Threads, StartRequestsTheStackTheModeAndTheName) {
  struct Case {
    const char* what;
    bool detached;
    const char* name;
    std::string expected_name;
  };
  const std::string inherited = thread_name();
  const Case cases[] = {
      {"detached, named", true, "socket.io", "socket.io"},
      {"detached, unnamed", true, nullptr, inherited},
      {"joinable, named", false, "socket.io", "socket.io"},
      {"name cut to 15 characters", false, "a-very-long-thread-name", "a-very-long-thr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zz::test::clear_requested_threads();
    std::string seen;
    Gate ended;
    auto body = [&] {
      seen = thread_name();
      ended.open();
    };
    JoinableThread joinable;
    if (c.detached) {
      ASSERT_TRUE(zz::platform::start_detached_thread(c.name, body));
    } else {
      ASSERT_TRUE(joinable.start(c.name, body));
    }
    ended.wait();
    joinable.join();
    // A detached body may still be inside open() after the wait: the gate goes with this
    // round only once the body has returned.
    ASSERT_TRUE(zz::platform::wait_for_workers(2s));
    const auto requested = zz::test::requested_threads();
    ASSERT_EQ(requested.size(), 1u);
    EXPECT_EQ(requested[0].stack_size, std::optional<std::size_t>(2u * 1024 * 1024));
    EXPECT_EQ(requested[0].detached, c.detached);
    EXPECT_EQ(seen, c.expected_name);
  }
  ASSERT_TRUE(zz::platform::wait_for_workers(2s));
}

TEST(Threads, DetachedWorkersAreCountedWhileTheirBodyRuns) {
  ASSERT_TRUE(zz::platform::wait_for_workers(2s));
  Gate gate;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(zz::platform::start_detached_thread(nullptr, [&gate] { gate.wait(); }));
  EXPECT_EQ(zz::platform::running_workers(), 3u);
  EXPECT_FALSE(zz::platform::wait_for_workers(30ms));
  gate.open();
  EXPECT_TRUE(zz::platform::wait_for_workers(5s));
  EXPECT_EQ(zz::platform::running_workers(), 0u);
}

TEST(Threads, JoinableThreadJoinsWithinALimitOrIsLeftToRun) {
  ASSERT_TRUE(zz::platform::wait_for_workers(2s));
  Gate gate;
  JoinableThread thread;
  ASSERT_TRUE(thread.start("joinable", [&gate] { gate.wait(); }));
  EXPECT_FALSE(thread.start("second", [] {})) << "one thread per object";
  EXPECT_FALSE(thread.join_for(30ms));
  EXPECT_TRUE(thread.joinable());
  EXPECT_FALSE(thread.finished());
  EXPECT_EQ(zz::platform::running_workers(), 0u) << "an owned thread is no detached worker";
  gate.open();
  EXPECT_TRUE(thread.join_for(5s));
  EXPECT_FALSE(thread.joinable());

  // Given up while it runs, it counts with the workers until its body returns.
  Gate second_gate;
  ASSERT_TRUE(thread.start("joinable", [&second_gate] { second_gate.wait(); }));
  thread.detach();
  EXPECT_FALSE(thread.joinable());
  EXPECT_EQ(zz::platform::running_workers(), 1u);
  second_gate.open();
  EXPECT_TRUE(zz::platform::wait_for_workers(5s));

  // Given up after its body returned, it is not counted at all.
  ASSERT_TRUE(thread.start("joinable", [] {}));
  for (int i = 0; i < 10000 && !thread.finished(); ++i) std::this_thread::sleep_for(2ms);
  ASSERT_TRUE(thread.finished());
  thread.detach();
  EXPECT_EQ(zz::platform::running_workers(), 0u);
}

struct ProbeRun {
  int status = -1;
  std::string output;
  std::chrono::milliseconds took{};
};

ProbeRun run_exit_probe(const std::string& arguments) {
  ProbeRun run;
  const auto began = std::chrono::steady_clock::now();
  FILE* out = ::popen((std::string(ZZ_EXIT_PROBE) + " " + arguments + " 2>&1").c_str(), "r");
  if (!out) return run;
  std::array<char, 512> buf{};
  while (std::fgets(buf.data(), buf.size(), out)) run.output += buf.data();
  run.status = ::pclose(out);
  run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  return run;
}

// The process ends with its code and without a crash whether or not workers (threads of their
// own or pool tasks) are still inside the HTTP and TLS libraries; it does not wait for their
// requests to end, but waits for workers that end in time.
TEST(Threads, ProcessEndsCleanlyWithWorkersStillRunning) {
  auto service = zz::test::ServiceDouble::start();
  ASSERT_NE(service, nullptr);
  struct Case {
    const char* what;
    std::string arguments;
    int code;
    std::string output;
    int runs = 1;
  };
  const Case cases[] = {
      {"three requests and a sleep still running", "slow-requests " + service->host() + " " + service->ca_file(), 0,
       "workers running: 4\n"},
      {"workers that end within the wait", "finished", 3, "workers running: 3\n"},
      // More tasks than the pool has threads: the queued ones count, and all have run when
      // the wait ends.
      {"pool tasks that end within the wait", "pool-finished", 3, "workers running: 20\ntasks run: 20\n"},
      {"a pool task that never returns", "pool-stuck", 0, "workers running: 1\n"},
      // The exit-time clean-up of the crypto library under a certificate still being made
      // ended such processes with SIGSEGV now and then: a few runs.
      {"the call certificate still being made", "call-certificate", 0, "workers running: 1\n", 3},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < c.runs; ++i) {
      SCOPED_TRACE(std::string(c.what) + ", run " + std::to_string(i + 1));
      const ProbeRun run = run_exit_probe(c.arguments);
      ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status << "\n" << run.output;
      EXPECT_EQ(WEXITSTATUS(run.status), c.code) << run.output;
      EXPECT_EQ(run.output, c.output);
      // The slow requests answer after 20 s; the sleep ends after 20 s.
      EXPECT_LT(run.took, 10s);
    }
  }
  // The requests had reached the service: the workers were waiting inside them at the end.
  int slow = 0;
  for (const auto& r : service->requests())
    if (r.value("path", "").rfind("/api/test/slow", 0) == 0) ++slow;
  EXPECT_EQ(slow, 3);
}

}  // namespace

namespace {

// In a child whose address space has no room left for another thread's stack: what
// start_detached_thread answered and the errno it left ("started", or the errno's number).
std::string start_without_room() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child's size now, plus less than one stack: the next stack cannot be mapped.
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    if (pages <= 0) ::_exit(100);
    const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    const rlimit limit{now + 512 * 1024, now + 512 * 1024};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(101);
    errno = 0;
    const bool started = zz::platform::start_detached_thread("no-room", [] {});
    ::_exit(started ? 0 : (errno > 0 && errno < 99 ? errno : 99));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "child failed";
  const int code = WEXITSTATUS(status);
  return code == 0 ? "started" : std::to_string(code);
}

}  // namespace

// A thread the system refuses leaves its reason in errno, for the caller to tell.
TEST(Threads, ARefusedThreadTellsTheSystemsReason) { EXPECT_EQ(start_without_room(), std::to_string(EAGAIN)); }
