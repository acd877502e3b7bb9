// Windows builds only: the delay-load failure hook itself. It answers from
// delay_load_answer, which every platform tests.
#ifdef _WIN32
#include <windows.h>
#include <delayimp.h>

#include "platform/win7_shims.h"

namespace {

// The result is read according to the notification: a module handle for dli_fail_load_lib, a
// function address for dli_fail_get_proc. Both leave through FARPROC, hence the casts. Null leaves
// the failure to the delay-load routine.
FARPROC WINAPI win7_delay_load_hook(unsigned notification, PDelayLoadInfo info) {
  if (info == nullptr) return nullptr;
  zz::platform::DelayLoadRecord record;
  if (info->szDll != nullptr) record.module = info->szDll;
  record.import_by_name = info->dlp.fImportByName != 0;
  // szProcName shares its storage with the ordinal, so it is a readable name only when the import
  // is by name; the flag has to be tested before the pointer.
  if (record.import_by_name && info->dlp.szProcName != nullptr) record.function = info->dlp.szProcName;
  switch (zz::platform::delay_load_answer(static_cast<int>(notification), record)) {
    case zz::platform::DelayLoadAnswer::ole32_module:
      return reinterpret_cast<FARPROC>(LoadLibraryA("ole32.dll"));
    case zz::platform::DelayLoadAnswer::own_module:
      return reinterpret_cast<FARPROC>(GetModuleHandleW(nullptr));
    case zz::platform::DelayLoadAnswer::ole32_function: {
      HMODULE ole32 = LoadLibraryA("ole32.dll");
      return ole32 != nullptr ? GetProcAddress(ole32, "CoCreateFreeThreadedMarshaler") : nullptr;
    }
    case zz::platform::DelayLoadAnswer::ro_error_stub:
      return reinterpret_cast<FARPROC>(&zz::platform::ro_originate_error_stub);
    case zz::platform::DelayLoadAnswer::none:
      break;
  }
  return nullptr;
}

}  // namespace

// The delay-load helper finds the hook by this exact C name. extern "C" also gives the const
// variable external linkage, which a namespace-scope const otherwise lacks.
extern "C" const PfnDliHook __pfnDliFailureHook2 = win7_delay_load_hook;

namespace zz::platform {
void attach_parent_console() { AttachConsole(ATTACH_PARENT_PROCESS); }
const void* installed_delay_load_hook() { return reinterpret_cast<const void*>(__pfnDliFailureHook2); }
}  // namespace zz::platform
#endif
