#include "platform/win7_shims.h"

#include <cstdint>
#include <string>

namespace zz::platform {
namespace {

std::string hex_address(const void* p) {
  static const char digits[] = "0123456789abcdef";
  auto v = reinterpret_cast<std::uintptr_t>(p);
  if (v == 0) return "0x0";
  std::string s;
  while (v != 0) {
    s.insert(s.begin(), digits[v & 0xf]);
    v >>= 4;
  }
  return "0x" + s;
}

const char* answer_name(DelayLoadAnswer a) {
  switch (a) {
    case DelayLoadAnswer::ole32_module: return "ole32.dll";
    case DelayLoadAnswer::own_module: return "own module";
    case DelayLoadAnswer::ole32_function: return "ole32.dll export";
    case DelayLoadAnswer::ro_error_stub: return "stub";
    case DelayLoadAnswer::none: break;
  }
  return "none";
}

}  // namespace

DelayLoadAnswer delay_load_answer(int notification, const std::optional<DelayLoadRecord>& record) {
  if (!record) return DelayLoadAnswer::none;
  if (notification == dli_fail_load_lib) {
    if (!record->module) return DelayLoadAnswer::own_module;
    return *record->module == "combase.dll" ? DelayLoadAnswer::ole32_module
                                            : DelayLoadAnswer::own_module;
  }
  if (notification == dli_fail_get_proc) {
    if (!record->import_by_name || !record->function) return DelayLoadAnswer::none;
    if (*record->function == "CoCreateFreeThreadedMarshaler") return DelayLoadAnswer::ole32_function;
    if (*record->function == "RoOriginateErrorW") return DelayLoadAnswer::ro_error_stub;
  }
  return DelayLoadAnswer::none;
}

int ro_originate_error_stub(long, unsigned, const char16_t*) { return 0; }

int win7_shims_selftest(std::ostream& out, const DelayLoadDecision& decide) {
  bool ok = true;

  // The two records the Windows self-test fills, asked in the same order.
  DelayLoadRecord combase{"combase.dll", true, "CoCreateFreeThreadedMarshaler"};
  DelayLoadAnswer m = decide(dli_fail_load_lib, combase);
  DelayLoadAnswer f = m == DelayLoadAnswer::none ? DelayLoadAnswer::none
                                                 : decide(dli_fail_get_proc, combase);
  out << "combase.dll → ole32.dll: module=" << answer_name(m)
      << ", CoCreateFreeThreadedMarshaler=" << answer_name(f) << "\n";
  ok = ok && m == DelayLoadAnswer::ole32_module && f == DelayLoadAnswer::ole32_function;

  DelayLoadRecord winrt{"api-ms-win-core-winrt-error-l1-1-0.dll", true, "RoOriginateErrorW"};
  DelayLoadAnswer o = decide(dli_fail_load_lib, winrt);
  DelayLoadAnswer s = decide(dli_fail_get_proc, winrt);
  const void* stub = s == DelayLoadAnswer::ro_error_stub
                         ? reinterpret_cast<const void*>(&ro_originate_error_stub)
                         : nullptr;
  out << "winrt-error → own module=" << answer_name(o) << ", RoOriginateErrorW stub="
      << hex_address(stub) << "\n";
  int stub_result = -1;
  if (stub != nullptr) stub_result = ro_originate_error_stub(static_cast<long>(0x80004005L), 0, nullptr);
  ok = ok && o == DelayLoadAnswer::own_module && s == DelayLoadAnswer::ro_error_stub &&
       stub_result == 0;

  // Names that must not be mapped: exact, case-sensitive matches only.
  struct Negative {
    int notification;
    DelayLoadRecord record;
    DelayLoadAnswer expected;
  };
  const Negative negatives[] = {
      {dli_fail_load_lib, {"COMBASE.DLL", true, "CoCreateFreeThreadedMarshaler"},
       DelayLoadAnswer::own_module},
      {dli_fail_get_proc, {"x.dll", true, "RoOriginateError"}, DelayLoadAnswer::none},
      {dli_fail_get_proc, {"x.dll", true, "RoOriginateErrorWx"}, DelayLoadAnswer::none},
      {dli_fail_get_proc, {"x.dll", false, "RoOriginateErrorW"}, DelayLoadAnswer::none},
      {1, {"combase.dll", true, "CoCreateFreeThreadedMarshaler"}, DelayLoadAnswer::none},
  };
  int mismatches = 0;
  for (const Negative& n : negatives)
    if (decide(n.notification, n.record) != n.expected) ++mismatches;
  if (decide(dli_fail_load_lib, std::nullopt) != DelayLoadAnswer::none) ++mismatches;
  out << "unmapped names answered as expected: " << (mismatches == 0 ? "yes" : "no") << "\n";
  ok = ok && mismatches == 0;

#ifdef _WIN32
  out << "delay-load hook installed\n";
#else
  out << "delay-load hook: acts only in Windows builds\n";
#endif
  out << (ok ? "SELFTEST OK" : "SELFTEST FAILED") << "\n";
  out.flush();
  return ok ? 0 : 1;
}

#ifndef _WIN32
void attach_parent_console() {}
#endif

bool selftest_requested(int argc, const char* const* argv) {
  for (int i = 0; i < argc; ++i)
    if (argv[i] != nullptr && std::string_view(argv[i]) == "--selftest-win7-shims") return true;
  return false;
}

}  // namespace zz::platform
