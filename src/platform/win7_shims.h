#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

// Windows 7 compatibility: the delay-load failure hook maps a missing "combase.dll" to
// "ole32.dll" and answers RoOriginateErrorW with a stub. The decision is a plain function
// that every platform builds and tests; the hook that acts on it is installed only in
// Windows builds (win7_shims_win32.cpp). "--selftest-win7-shims" checks it.
namespace zz::platform {

// The delay-load routine's notification codes that the hook answers.
inline constexpr int dli_fail_load_lib = 3;
inline constexpr int dli_fail_get_proc = 4;

enum class DelayLoadAnswer {
  none,             // not handled: the routine raises its usual failure
  ole32_module,     // LoadLibraryA("ole32.dll")
  own_module,       // the program's own module
  ole32_function,   // GetProcAddress(ole32, the function name)
  ro_error_stub,    // ro_originate_error_stub
};

struct DelayLoadRecord {
  std::optional<std::string_view> module;    // missing record: both nullopt
  bool import_by_name = false;
  std::optional<std::string_view> function;
};

// What the hook answers. `record` nullopt stands for a missing information record.
DelayLoadAnswer delay_load_answer(int notification, const std::optional<DelayLoadRecord>& record);

// Does nothing and answers 0, with the signature of RoOriginateErrorW.
int ro_originate_error_stub(long error, unsigned length, const char16_t* message);

using DelayLoadDecision =
    std::function<DelayLoadAnswer(int, const std::optional<DelayLoadRecord>&)>;

// Asks `decide` what the hook answers for the two records the Windows self-test fills and
// prints, one line each: the combase module and function, the winrt module and the
// RoOriginateErrorW stub, the installed hook, then "SELFTEST OK" or "SELFTEST FAILED". Each
// answer prints as the address it stands for (on Windows the real module and function; here
// stand-ins of this program). Answers the exit code 0 or 1.
int win7_shims_selftest(std::ostream& out, const DelayLoadDecision& decide = delay_load_answer);

// "0x" and lowercase hexadecimal digits without leading zeros; "0x0" for null.
std::string selftest_address_text(const void* address);

// The address the report gives for "__pfnDliFailureHook2": the installed hook on Windows,
// the decision it acts on elsewhere.
const void* installed_delay_load_hook();

// AttachConsole(ATTACH_PARENT_PROCESS) on Windows; nothing elsewhere (standard output
// already is the starting terminal's).
void attach_parent_console();

// True when an argument is exactly "--selftest-win7-shims".
bool selftest_requested(int argc, const char* const* argv);

}  // namespace zz::platform
