// Defaults for the sanitizer build of the model tests: a stack trace with every report.
// The environment (ASAN_OPTIONS, UBSAN_OPTIONS) can still override them.

extern "C" const char* __asan_default_options() { return "detect_leaks=1:detect_stack_use_after_return=1"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
