#pragma once

// The program's threads: one way to start them, with a 2 MiB stack and an optional name,
// either detached or joinable and owned (the socket thread). Requests off the UI thread run
// on the program's WorkerPool, whose threads are detached ones of the same kind. Detached
// workers and pool tasks are counted while their body runs, so that the exit path knows
// whether one may still be inside a library that the process's exit-time clean-up would
// tear down.
//
// No toolkit here: the logic modules (socket, shell) start their threads through this.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace zz::platform {

namespace detail {
struct ThreadShared;
struct PoolShared;
}

inline constexpr std::size_t kThreadStackSize = 2 * 1024 * 1024;

// Starts a detached thread with a 2 MiB stack that owns its body. name (at most 15
// characters are kept) names the thread; nullptr leaves it with the name it inherits. The
// thread counts as a running worker from here until its body has returned. False (and
// nothing counted) when the thread could not be started, with errno telling why.
bool start_detached_thread(const char* name, std::function<void()> body);

// Detached workers whose body has not returned yet (also joinable threads given up by
// JoinableThread::detach while they run), and pool tasks submitted and not yet returned.
std::size_t running_workers();

// Waits up to `limit` until no worker runs; true when none does.
bool wait_for_workers(std::chrono::milliseconds limit);

// The end of the process after the program's own shutdown: waits up to `limit` for the
// running workers. When none is left it returns `code`, and the caller returns it from main
// as usual. When some still run, the standard streams are flushed and the process ends at
// once with `code` (std::quick_exit): the exit-time clean-up of static objects and of the
// libraries (the TLS library, the HTTP client) would free what those workers are using.
int finish_process(int code, std::chrono::milliseconds limit);

// Detached threads (2 MiB stacks, as above) that run the tasks handed to them, started on
// demand: a task finds an idle thread or starts one while fewer than `max_threads` are alive,
// and waits its turn beyond that. One slow task (a long download) then holds up no other while
// the pool is below its cap, and a burst of requests does not start a thread each. A thread
// with nothing to run for `idle_end` ends, so a program at rest keeps none and is not woken
// by them. A task counts with running_workers() from its submission until it has returned and
// what it captured is gone, so finish_process waits for queued and running tasks alike.
class WorkerPool {
 public:
  struct Limits {
    std::size_t max_threads = 16;
    std::chrono::milliseconds idle_end = std::chrono::seconds(5);
  };

  explicit WorkerPool(Limits limits);
  // Tasks already submitted still run; each thread ends once the queue is empty.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Any thread, tasks included. name (at most 15 characters are kept) names the thread while
  // the task runs; nullptr runs it under the name the thread inherited from the thread that
  // started the pool's thread (a pool thread passes on its own inherited name). False (the
  // task dropped, nothing counted) when no thread of the pool is alive and none could start.
  bool submit(const char* name, std::function<void()> task);

  // The pool's threads alive now, running a task or idle.
  std::size_t threads() const;
  // Waits up to `limit` until none of the pool's threads is alive; true when none is.
  bool wait_for_no_threads(std::chrono::milliseconds limit) const;

  // The program's pool (default limits), made on first use and never destroyed: a task may
  // still run while the process ends.
  static WorkerPool& program();

 private:
  std::shared_ptr<detail::PoolShared> shared_;
};

// A joinable thread with the same stack and naming, owned by this object. Destroying a
// thread that still runs joins it; use join_for or detach to bound that wait.
class JoinableThread {
 public:
  JoinableThread();
  ~JoinableThread();
  JoinableThread(JoinableThread&& other) noexcept;
  JoinableThread& operator=(JoinableThread&& other) noexcept;
  JoinableThread(const JoinableThread&) = delete;
  JoinableThread& operator=(const JoinableThread&) = delete;

  // Starts the body; false when a thread is still owned or it could not start.
  bool start(const char* name, std::function<void()> body);

  // A thread is owned (started, neither joined nor detached).
  bool joinable() const;
  // The owned thread's body has returned (false when nothing is owned).
  bool finished() const;

  // Waits up to `limit` for the body to return and joins the thread. True when nothing is
  // owned any more; false when the body still runs (the thread stays owned).
  bool join_for(std::chrono::milliseconds limit);
  void join();
  // Lets the owned thread run on by itself; until its body returns it counts with
  // running_workers().
  void detach();

 private:
  std::shared_ptr<detail::ThreadShared> shared_;
};

}  // namespace zz::platform
