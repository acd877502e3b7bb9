/*
 * Keeps one process-wide list of thread requests: the wrapper reads a call's attributes, appends a
 * record under the mutex and passes the call on unchanged, while the readers copy or empty the
 * list under the same mutex.
 */
#include "support/pthread_create_spy.h"

#include <pthread.h>

#include <mutex>

namespace zz::test {

namespace {

std::mutex& spy_mutex() {
  // A function-local static is built on first use, so a thread started during static
  // initialisation finds it ready.
  static std::mutex m;
  return m;
}

std::vector<RequestedThread>& requests() {
  static std::vector<RequestedThread> r;
  return r;
}

}  // namespace

std::vector<RequestedThread> requested_threads() {
  std::lock_guard lock(spy_mutex());
  return requests();
}

void clear_requested_threads() {
  std::lock_guard lock(spy_mutex());
  requests().clear();
}

}  // namespace zz::test

// The linker sends calls to pthread_create here (-Wl,--wrap=pthread_create).
extern "C" int __real_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

extern "C" int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                                     void* arg) {
  zz::test::RequestedThread seen;
  if (attr) {
    std::size_t size = 0;
    if (pthread_attr_getstacksize(attr, &size) == 0) seen.stack_size = size;
    int state = PTHREAD_CREATE_JOINABLE;
    pthread_attr_getdetachstate(attr, &state);
    seen.detached = state == PTHREAD_CREATE_DETACHED;
  }
  {
    // The lock ends with this block, before the real call runs.
    std::lock_guard lock(zz::test::spy_mutex());
    zz::test::requests().push_back(seen);
  }
  return __real_pthread_create(thread, attr, start, arg);
}
