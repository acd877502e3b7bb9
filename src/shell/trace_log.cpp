/*
 * Writes trace lines to standard error, each stamped with the milliseconds since its own thread's
 * start point, so times of different threads do not share a zero.
 */
#include "shell/trace_log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace zz::shell {

namespace {

std::optional<std::chrono::steady_clock::time_point>& thread_clock() {
  thread_local std::optional<std::chrono::steady_clock::time_point> start;
  return start;
}

}  // namespace

void start_trace_clock() { thread_clock() = std::chrono::steady_clock::now(); }

std::string format_trace_line(double ms, std::string_view text) {
  char head[64];
  // Seven is a minimum width: 12.34 is written as "   12.3", while a longer number pushes the text
  // to the right.
  std::snprintf(head, sizeof head, "[zazi %7.1f ms] ", ms);
  std::string line(head);
  line.append(text);
  return line;
}

void trace_log(std::string_view text) {
  if (std::getenv("DUVUVURA_ZAZI_TRACE") == nullptr) return;
  auto& start = thread_clock();
  const auto now = std::chrono::steady_clock::now();
  // Without an earlier start_trace_clock, a thread's first line reads 0.0 ms.
  if (!start) start = now;
  const double ms = std::chrono::duration<double>(now - *start).count() * 1000.0;
  std::string line = format_trace_line(ms, text);
  line.push_back('\n');
  // One write per line, so lines of different threads do not interleave.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace zz::shell
