/*
 * Decides what a failed delay-load gets in place of the missing library or function, and checks
 * those decisions in a self-test. delay_load_answer makes the choice as a plain enum value;
 * answer_address turns it into an address the report can print. The self-test passes two fixed
 * records to the decision function it is given, first for the module and then for the function,
 * and reduces the results to one verdict line and a 0 or 1.
 */
#include "platform/win7_shims.h"

#include <cstdint>
#include <string>

namespace zz::platform {
namespace {

std::string hex_address(const void* p) {
  static const char digits[] = "0123456789abcdef";
  auto v = reinterpret_cast<std::uintptr_t>(p);
  // The loop below yields no digit for zero, so null gets its own text.
  if (v == 0) return "0x0";
  std::string s;
  while (v != 0) {
    // Lowest digit first, each put in front: 0x1f gives "f", then "1f".
    s.insert(s.begin(), digits[v & 0xf]);
    v >>= 4;
  }
  return "0x" + s;
}

// What the Windows hook hands back for each answer, on this platform: stand-ins with
// addresses of their own, so the report shows the same kind of lines everywhere.
const char kOle32ModuleStandIn[] = "ole32.dll";
const char kOwnModuleStandIn[] = "own module";
long co_create_free_threaded_marshaler_stand_in(const void*, void**) { return static_cast<long>(0x80004001L); }

const void* answer_address(DelayLoadAnswer a) {
  switch (a) {
    case DelayLoadAnswer::ole32_module: return kOle32ModuleStandIn;
    case DelayLoadAnswer::own_module: return kOwnModuleStandIn;
    case DelayLoadAnswer::ole32_function:
      return reinterpret_cast<const void*>(&co_create_free_threaded_marshaler_stand_in);
    case DelayLoadAnswer::ro_error_stub: return reinterpret_cast<const void*>(&ro_originate_error_stub);
    case DelayLoadAnswer::none: break;
  }
  return nullptr;
}

}  // namespace

// A library that failed to load is answered with ole32 for combase.dll and with the program's own
// module for any other or unnamed one; a missing function is answered only for the two names
// below.
DelayLoadAnswer delay_load_answer(int notification, const std::optional<DelayLoadRecord>& record) {
  if (!record) return DelayLoadAnswer::none;
  if (notification == dli_fail_load_lib) {
    if (!record->module) return DelayLoadAnswer::own_module;
    return *record->module == "combase.dll" ? DelayLoadAnswer::ole32_module
                                            : DelayLoadAnswer::own_module;
  }
  if (notification == dli_fail_get_proc) {
    // An import by ordinal carries no name to compare.
    if (!record->import_by_name || !record->function) return DelayLoadAnswer::none;
    if (*record->function == "CoCreateFreeThreadedMarshaler") return DelayLoadAnswer::ole32_function;
    if (*record->function == "RoOriginateErrorW") return DelayLoadAnswer::ro_error_stub;
  }
  return DelayLoadAnswer::none;
}

int ro_originate_error_stub(long, unsigned, const char16_t*) { return 0; }

std::string selftest_address_text(const void* address) { return hex_address(address); }

int win7_shims_selftest(std::ostream& out, const DelayLoadDecision& decide) {
  // The combase record: the module, then (only when one came back) the function in it.
  const DelayLoadRecord combase{"combase.dll", true, "CoCreateFreeThreadedMarshaler"};
  const void* m = answer_address(decide(dli_fail_load_lib, combase));
  const void* f = m != nullptr ? answer_address(decide(dli_fail_get_proc, combase)) : nullptr;
  out << "combase.dll → ole32.dll: module=" << hex_address(m) << ", CoCreateFreeThreadedMarshaler=" << hex_address(f)
      << "\n";

  const DelayLoadRecord winrt{"api-ms-win-core-winrt-error-l1-1-0.dll", true, "RoOriginateErrorW"};
  const void* o = answer_address(decide(dli_fail_load_lib, winrt));
  const void* stub = answer_address(decide(dli_fail_get_proc, winrt));
  out << "winrt-error → own module=" << hex_address(o) << ", RoOriginateErrorW stub=" << hex_address(stub) << "\n";

  const void* own_stub = reinterpret_cast<const void*>(&ro_originate_error_stub);
  // Stays -1 unless the decision led to the program's own stub, so a wrong address is never called
  // and the verdict fails.
  int stub_result = -1;
  if (stub == own_stub) stub_result = ro_originate_error_stub(static_cast<long>(0x80004005L), 0, nullptr);

  out << "__pfnDliFailureHook2=" << hex_address(installed_delay_load_hook()) << "\n";

  // The hook address printed above does not count towards the verdict.
  const bool ok = m != nullptr && f != nullptr && stub == own_stub && o != nullptr && stub_result == 0;
  out << (ok ? "SELFTEST OK" : "SELFTEST FAILED") << "\n";
  out.flush();
  return ok ? 0 : 1;
}

#ifndef _WIN32
void attach_parent_console() {}
// No delay-load routine here: the decision the Windows hook acts on stands in for it.
const void* installed_delay_load_hook() { return reinterpret_cast<const void*>(&delay_load_answer); }
#endif

bool selftest_requested(int argc, const char* const* argv) {
  // Starts after the program name; the null check comes first because a string_view cannot be
  // built from null.
  for (int i = 0; i < argc; ++i)
    if (argv[i] != nullptr && std::string_view(argv[i]) == "--selftest-win7-shims") return true;
  return false;
}

}  // namespace zz::platform
