#pragma once

// The program's threads: one way to start them, with a 2 MiB stack and an optional name,
// either detached (request workers) or joinable and owned (the socket thread). Detached
// workers are counted while their body runs, so that the exit path knows whether one may
// still be inside a library that the process's exit-time clean-up would tear down.
//
// No toolkit here: the logic modules (socket, shell) start their threads through this.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace zz::platform {

namespace detail {
struct ThreadShared;
}

inline constexpr std::size_t kThreadStackSize = 2 * 1024 * 1024;

// Starts a detached thread with a 2 MiB stack that owns its body. name (at most 15
// characters are kept) names the thread; nullptr leaves it with the name it inherits. The
// thread counts as a running worker from here until its body has returned. False (and
// nothing counted) when the thread could not be started.
bool start_detached_thread(const char* name, std::function<void()> body);

// Detached workers whose body has not returned yet (also joinable threads given up by
// JoinableThread::detach while they run).
std::size_t running_workers();

// Waits up to `limit` until no worker runs; true when none does.
bool wait_for_workers(std::chrono::milliseconds limit);

// The end of the process after the program's own shutdown: waits up to `limit` for the
// running workers. When none is left it returns `code`, and the caller returns it from main
// as usual. When some still run, the standard streams are flushed and the process ends at
// once with `code` (std::quick_exit): the exit-time clean-up of static objects and of the
// libraries (the TLS library, the HTTP client) would free what those workers are using.
int finish_process(int code, std::chrono::milliseconds limit);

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
