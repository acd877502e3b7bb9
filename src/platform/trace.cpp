/*
 * Hands each trace line to one process-wide sink, which can be replaced at run time, or to a
 * default that writes to standard error.
 */
#include "platform/trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace zz::platform {
namespace {

std::mutex sink_mutex;
TraceSink& sink_slot() {
  static TraceSink sink;
  return sink;
}

void default_sink(const std::string& text) {
  if (std::getenv("DUVUVURA_ZAZI_TRACE") == nullptr) return;
  thread_local const auto start = std::chrono::steady_clock::now();
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "[zazi %7.1f ms] %s\n", ms, text.c_str());
}

}  // namespace

void set_trace_sink(TraceSink sink) {
  std::lock_guard lock(sink_mutex);
  sink_slot() = std::move(sink);
}

void trace(const std::string& text) {
  // Copied under the lock and called after its release, so a sink may itself call trace or
  // set_trace_sink without deadlocking.
  TraceSink sink;
  {
    std::lock_guard lock(sink_mutex);
    sink = sink_slot();
  }
  if (sink) {
    sink(text);
  } else {
    default_sink(text);
  }
}

}  // namespace zz::platform
