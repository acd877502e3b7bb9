#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace zz::call {

// The jobs of one session's thread: commands of the UI thread and copies of webrtcbin's
// callbacks, run in order there. Closed when the UI thread lets the session go.
struct JobQueue {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::function<void()>> jobs;
  bool closed = false;

  void post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex);
      jobs.push_back(std::move(job));
    }
    cv.notify_one();
  }
  void close() {
    {
      std::lock_guard lock(mutex);
      closed = true;
    }
    cv.notify_one();
  }
};

}  // namespace zz::call
