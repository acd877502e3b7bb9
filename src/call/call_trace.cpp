/*
 * Writes call steps as time-stamped lines to a log file, with call_trace_log checking the
 * environment switch on each call before it passes the text to append_call_trace.
 */
#include "call/call_trace.h"

#include <chrono>
#include <cstdlib>

#include "platform/folders.h"
#include "platform/startup_actions.h"

namespace zz::call {

std::filesystem::path call_trace_path() { return platform::log_dir() / "duvuvura-zazi-call.log"; }

bool append_call_trace(std::string_view text, const std::filesystem::path& path) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  // A system clock set before 1970 gives a negative count, which is written as 0.
  std::string line = std::to_string(ms < 0 ? 0 : ms);
  line += ' ';
  line += text;
  line += '\n';
  return platform::append_render_log(line, path);
}

void call_trace_log(std::string_view text) {
  if (std::getenv("DUVUVURA_ZAZI_TRACE") == nullptr) return;
  append_call_trace(text, call_trace_path());
}

}  // namespace zz::call
