#pragma once

// Trace lines on standard error while "DUVUVURA_ZAZI_TRACE" is present (any value).

#include <string>
#include <string_view>

namespace zz::shell {

// Starts (or restarts) the calling thread's trace clock. Start-up calls it first thing on
// the UI thread; any other thread's clock starts with its first trace line.
void start_trace_clock();

// One line "[zazi {:>7.1} ms] {}": milliseconds since the calling thread's trace start,
// right-aligned in seven characters with one decimal, then the text. The variable is
// looked up on every call, so tracing can be switched while the program runs.
void trace_log(std::string_view text);

// The line trace_log writes, without the final line break.
std::string format_trace_line(double ms, std::string_view text);

}  // namespace zz::shell
