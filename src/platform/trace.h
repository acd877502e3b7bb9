#pragma once

#include <functional>
#include <string>

// Trace lines of the platform layer. The program routes them into its own trace log
// with set_trace_sink; until then they go to standard error in the program's trace form
// when "DUVUVURA_ZAZI_TRACE" is set.
namespace zz::platform {

using TraceSink = std::function<void(const std::string&)>;

// Replaces the sink; an empty function restores the default.
void set_trace_sink(TraceSink sink);

void trace(const std::string& text);

}  // namespace zz::platform
