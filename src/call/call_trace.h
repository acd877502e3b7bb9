#pragma once

// The call trace: with "DUVUVURA_ZAZI_TRACE" set (even empty), one line per call step
// ("ice servers: …", "local candidate: …", "peer connection: …", "signal out: …") appended
// to the user's own log folder as "<ms since 1970> <text>\n". The file is opened per line
// without following links and created 0600, so another user cannot redirect or read it.

#include <filesystem>
#include <string>
#include <string_view>

namespace zz::call {

// log_dir()/"duvuvura-zazi-call.log".
std::filesystem::path call_trace_path();

// Any thread; failures lose the line silently.
void call_trace_log(std::string_view text);
// The same into a given file (tests).
bool append_call_trace(std::string_view text, const std::filesystem::path& path);

}  // namespace zz::call
