#include "platform/threads.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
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

// Creates the thread with the program's stack size; the entry owns `start` once this
// answers true.
bool create_thread(std::unique_ptr<Start>& start, bool detached, pthread_t& thread) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, kThreadStackSize);
  pthread_attr_setdetachstate(&attr, detached ? PTHREAD_CREATE_DETACHED : PTHREAD_CREATE_JOINABLE);
  const int rc = pthread_create(&thread, &attr, &thread_entry, start.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return false;
  start.release();
  return true;
}

}  // namespace

bool start_detached_thread(const char* name, std::function<void()> body) {
  auto start = std::make_unique<Start>(Start{name ? name : "", std::move(body), nullptr});
  worker_started();
  pthread_t thread;
  if (!create_thread(start, true, thread)) {
    worker_ended();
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
