#include "platform/threads.h"

#include <pthread.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <utility>

namespace zz::platform {

namespace {

// The running-worker count, with a condition the exit path waits on.
struct WorkerCount {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t running = 0;
};

WorkerCount& workers() {
  // Never destroyed: a worker may still end after static objects are gone.
  static auto* count = new WorkerCount;
  return *count;
}

void worker_started() {
  std::lock_guard lock(workers().mutex);
  ++workers().running;
}

void worker_ended() {
  WorkerCount& w = workers();
  {
    std::lock_guard lock(w.mutex);
    --w.running;
  }
  w.changed.notify_all();
}

}  // namespace

namespace detail {

struct ThreadShared {
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
  bool detached = false;
  pthread_t thread{};
};

}  // namespace detail

namespace {

struct Start {
  std::string name;
  std::function<void()> body;
  // Empty for a detached worker.
  std::shared_ptr<detail::ThreadShared> shared;
};

void* thread_entry(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  if (!start->name.empty()) pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  start->body();
  // What the body captured goes before the thread counts as ended.
  start->body = nullptr;
  if (!start->shared) {
    worker_ended();
    return nullptr;
  }
  detail::ThreadShared& shared = *start->shared;
  bool detached = false;
  {
    std::lock_guard lock(shared.mutex);
    shared.done = true;
    detached = shared.detached;
  }
  shared.done_changed.notify_all();
  if (detached) worker_ended();
  return nullptr;
}

// Creates a thread with the program's stack size running entry(arg); false when it could not,
// with errno telling why (pthread_create answers its reason instead of setting errno).
bool create_raw_thread(void* (*entry)(void*), void* arg, bool detached, pthread_t& thread) {
  pthread_attr_t attr;
  if (const int rc = pthread_attr_init(&attr); rc != 0) {
    errno = rc;
    return false;
  }
  pthread_attr_setstacksize(&attr, kThreadStackSize);
  pthread_attr_setdetachstate(&attr, detached ? PTHREAD_CREATE_DETACHED : PTHREAD_CREATE_JOINABLE);
  const int rc = pthread_create(&thread, &attr, entry, arg);
  pthread_attr_destroy(&attr);
  if (rc != 0) errno = rc;
  return rc == 0;
}

// The entry owns `start` once this answers true.
bool create_thread(std::unique_ptr<Start>& start, bool detached, pthread_t& thread) {
  if (!create_raw_thread(&thread_entry, start.get(), detached, thread)) return false;
  start.release();
  return true;
}

}  // namespace

bool start_detached_thread(const char* name, std::function<void()> body) {
  auto start = std::make_unique<Start>(Start{name ? name : "", std::move(body), nullptr});
  worker_started();
  pthread_t thread;
  if (!create_thread(start, true, thread)) {
    const int err = errno;
    worker_ended();
    errno = err;
    return false;
  }
  return true;
}

std::size_t running_workers() {
  std::lock_guard lock(workers().mutex);
  return workers().running;
}

bool wait_for_workers(std::chrono::milliseconds limit) {
  WorkerCount& w = workers();
  std::unique_lock lock(w.mutex);
  return w.changed.wait_for(lock, limit, [&w] { return w.running == 0; });
}

int finish_process(int code, std::chrono::milliseconds limit) {
  if (wait_for_workers(limit)) return code;
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::quick_exit(code);
}

namespace detail {

struct PoolTask {
  std::uint64_t id = 0;
  std::string name;
  std::function<void()> body;
};

struct PoolShared {
  explicit PoolShared(WorkerPool::Limits l) : limits(l) {}
  const WorkerPool::Limits limits;
  std::mutex mutex;
  std::condition_variable work_changed;     // a task queued, or the pool closing
  std::condition_variable threads_changed;  // a thread ended
  std::deque<PoolTask> queue;
  std::size_t threads = 0;  // alive, counted from the request to start one
  std::size_t idle = 0;     // waiting for a task
  std::uint64_t next_id = 0;
  bool closing = false;
};

}  // namespace detail

namespace {

// A pool thread's inherited name, which unnamed tasks run under and which threads it starts
// inherit in turn (rather than the name of the task it is running). Empty elsewhere.
thread_local std::string pool_thread_base_name;
thread_local bool on_pool_thread = false;

std::string current_thread_name() {
  if (on_pool_thread) return pool_thread_base_name;
  char buf[32] = {};
  pthread_getname_np(pthread_self(), buf, sizeof buf);
  return buf;
}

void set_thread_name(const std::string& name) { pthread_setname_np(pthread_self(), name.substr(0, 15).c_str()); }

struct PoolStart {
  std::shared_ptr<detail::PoolShared> shared;
  std::string base_name;
};

void run_pool_thread(detail::PoolShared& s) {
  std::unique_lock lock(s.mutex);
  for (;;) {
    if (s.queue.empty()) {
      if (s.closing) return;
      ++s.idle;
      const bool woken =
          s.work_changed.wait_for(lock, s.limits.idle_end, [&s] { return !s.queue.empty() || s.closing; });
      --s.idle;
      if (!woken) return;
      continue;
    }
    detail::PoolTask task = std::move(s.queue.front());
    s.queue.pop_front();
    lock.unlock();
    if (!task.name.empty()) set_thread_name(task.name);
    task.body();
    // What the task captured goes before it counts as ended.
    task.body = nullptr;
    // Back to the inherited name at once: the name says what the thread is doing now.
    if (!task.name.empty()) set_thread_name(pool_thread_base_name);
    worker_ended();
    lock.lock();
  }
}

void* pool_thread_entry(void* arg) {
  std::unique_ptr<PoolStart> start(static_cast<PoolStart*>(arg));
  on_pool_thread = true;
  pool_thread_base_name = start->base_name;
  detail::PoolShared& s = *start->shared;
  run_pool_thread(s);
  {
    std::lock_guard lock(s.mutex);
    --s.threads;
  }
  s.threads_changed.notify_all();
  return nullptr;
}

}  // namespace

WorkerPool::WorkerPool(Limits limits) : shared_(std::make_shared<detail::PoolShared>(limits)) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->closing = true;
  }
  shared_->work_changed.notify_all();
}

bool WorkerPool::submit(const char* name, std::function<void()> task) {
  if (!task) return false;
  detail::PoolShared& s = *shared_;
  worker_started();
  std::unique_lock lock(s.mutex);
  const std::uint64_t id = ++s.next_id;
  s.queue.push_back({id, name ? name : "", std::move(task)});
  if (s.idle >= s.queue.size()) {
    lock.unlock();
    s.work_changed.notify_one();
    return true;
  }
  // Every thread alive is busy: the task waits for one of them at the cap, else gets its own.
  if (s.threads >= s.limits.max_threads) return true;
  ++s.threads;
  lock.unlock();
  auto start = std::make_unique<PoolStart>(PoolStart{shared_, current_thread_name()});
  pthread_t thread;
  if (create_raw_thread(&pool_thread_entry, start.get(), true, thread)) {
    start.release();
    return true;
  }
  lock.lock();
  --s.threads;
  // Threads still alive take the task in turn; with none, it is taken back, unless a thread
  // that has ended since ran it already.
  if (s.threads > 0) return true;
  std::function<void()> dropped;
  for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
    if (it->id != id) continue;
    dropped = std::move(it->body);
    s.queue.erase(it);
    break;
  }
  lock.unlock();
  if (!dropped) return true;
  dropped = nullptr;
  worker_ended();
  return false;
}

std::size_t WorkerPool::threads() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->threads;
}

bool WorkerPool::wait_for_no_threads(std::chrono::milliseconds limit) const {
  detail::PoolShared& s = *shared_;
  std::unique_lock lock(s.mutex);
  return s.threads_changed.wait_for(lock, limit, [&s] { return s.threads == 0; });
}

WorkerPool& WorkerPool::program() {
  // Never destroyed: its threads may still run a task after static objects are gone.
  static auto* pool = new WorkerPool(Limits{});
  return *pool;
}

JoinableThread::JoinableThread() = default;

JoinableThread::~JoinableThread() { join(); }

JoinableThread::JoinableThread(JoinableThread&& other) noexcept : shared_(std::move(other.shared_)) {}

JoinableThread& JoinableThread::operator=(JoinableThread&& other) noexcept {
  if (this != &other) {
    join();
    shared_ = std::move(other.shared_);
  }
  return *this;
}

bool JoinableThread::start(const char* name, std::function<void()> body) {
  if (shared_) return false;
  auto shared = std::make_shared<detail::ThreadShared>();
  auto start = std::make_unique<Start>(Start{name ? name : "", std::move(body), shared});
  if (!create_thread(start, false, shared->thread)) return false;
  shared_ = std::move(shared);
  return true;
}

bool JoinableThread::joinable() const { return static_cast<bool>(shared_); }

bool JoinableThread::finished() const {
  if (!shared_) return false;
  std::lock_guard lock(shared_->mutex);
  return shared_->done;
}

bool JoinableThread::join_for(std::chrono::milliseconds limit) {
  if (!shared_) return true;
  {
    std::unique_lock lock(shared_->mutex);
    if (!shared_->done_changed.wait_for(lock, limit, [this] { return shared_->done; })) return false;
  }
  // The body has returned; the thread is only leaving its entry function.
  pthread_join(shared_->thread, nullptr);
  shared_.reset();
  return true;
}

void JoinableThread::join() {
  if (!shared_) return;
  pthread_join(shared_->thread, nullptr);
  shared_.reset();
}

void JoinableThread::detach() {
  if (!shared_) return;
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->done) {
      shared_->detached = true;
      worker_started();
    }
  }
  pthread_detach(shared_->thread);
  shared_.reset();
}

}  // namespace zz::platform
