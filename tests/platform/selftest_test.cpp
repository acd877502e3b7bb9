#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>

#include "platform/win7_shims.h"

namespace {

using namespace zz::platform;

TEST(Win7Shims, DelayLoadAnswers) {
  struct Case {
    const char* what;
    int notification;
    std::optional<DelayLoadRecord> record;
    DelayLoadAnswer expected;
  };
  const Case cases[] = {
      {"no record", dli_fail_load_lib, std::nullopt, DelayLoadAnswer::none},
      {"combase load", dli_fail_load_lib, DelayLoadRecord{"combase.dll", true, "X"},
       DelayLoadAnswer::ole32_module},
      {"COMBASE.DLL is another module", dli_fail_load_lib, DelayLoadRecord{"COMBASE.DLL", true, "X"},
       DelayLoadAnswer::own_module},
      {"combase.dll with a suffix", dli_fail_load_lib, DelayLoadRecord{"combase.dll2", true, "X"},
       DelayLoadAnswer::own_module},
      {"winrt module", dli_fail_load_lib,
       DelayLoadRecord{"api-ms-win-core-winrt-error-l1-1-0.dll", true, "RoOriginateErrorW"},
       DelayLoadAnswer::own_module},
      {"marshaler", dli_fail_get_proc, DelayLoadRecord{"combase.dll", true, "CoCreateFreeThreadedMarshaler"},
       DelayLoadAnswer::ole32_function},
      {"RoOriginateErrorW", dli_fail_get_proc, DelayLoadRecord{"x.dll", true, "RoOriginateErrorW"},
       DelayLoadAnswer::ro_error_stub},
      {"without the W", dli_fail_get_proc, DelayLoadRecord{"x.dll", true, "RoOriginateError"},
       DelayLoadAnswer::none},
      {"one more character", dli_fail_get_proc, DelayLoadRecord{"x.dll", true, "RoOriginateErrorWW"},
       DelayLoadAnswer::none},
      {"by ordinal", dli_fail_get_proc, DelayLoadRecord{"x.dll", false, "RoOriginateErrorW"},
       DelayLoadAnswer::none},
      {"no function name", dli_fail_get_proc, DelayLoadRecord{"x.dll", true, std::nullopt},
       DelayLoadAnswer::none},
      {"other notification", 5, DelayLoadRecord{"combase.dll", true, "CoCreateFreeThreadedMarshaler"},
       DelayLoadAnswer::none},
  };
  for (const Case& c : cases) EXPECT_EQ(delay_load_answer(c.notification, c.record), c.expected) << c.what;
  EXPECT_EQ(ro_originate_error_stub(static_cast<long>(0x80004005L), 0, nullptr), 0);
}

TEST(Win7Shims, SelftestVerdicts) {
  struct Case {
    const char* what;
    DelayLoadDecision decide;
    int code;
  };
  const Case cases[] = {
      {"the real hook", delay_load_answer, 0},
      {"a hook that answers nothing",
       [](int, const std::optional<DelayLoadRecord>&) { return DelayLoadAnswer::none; }, 1},
      {"a hook that maps combase case-insensitively",
       [](int n, const std::optional<DelayLoadRecord>& r) {
         if (r && r->module && *r->module == "COMBASE.DLL" && n == dli_fail_load_lib)
           return DelayLoadAnswer::ole32_module;
         return delay_load_answer(n, r);
       },
       1},
      {"a hook without the RoOriginateErrorW stub",
       [](int n, const std::optional<DelayLoadRecord>& r) {
         auto a = delay_load_answer(n, r);
         return a == DelayLoadAnswer::ro_error_stub ? DelayLoadAnswer::none : a;
       },
       1},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    EXPECT_EQ(win7_shims_selftest(out, c.decide), c.code) << c.what;
    const std::string text = out.str();
    const std::string last = c.code == 0 ? "SELFTEST OK\n" : "SELFTEST FAILED\n";
    ASSERT_GE(text.size(), last.size()) << c.what;
    EXPECT_EQ(text.substr(text.size() - last.size()), last) << c.what;
    EXPECT_EQ(text.find(c.code == 0 ? "SELFTEST FAILED" : "SELFTEST OK"), std::string::npos) << c.what;
  }
}

// Runs the probe program with arguments; answers its exit code and standard output.
std::pair<int, std::string> run_probe(const std::string& args) {
  std::string cmd = std::string(ZZ_SELFTEST_PROBE) + " " + args;
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 256> buf{};
  while (p != nullptr && std::fgets(buf.data(), buf.size(), p) != nullptr) out += buf.data();
  int status = p != nullptr ? ::pclose(p) : -1;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(Win7Shims, SwitchRunsOnlyTheSelftestInAProcess) {
  struct Case {
    const char* args;
    int code;
    const char* last_line;
  };
  const Case cases[] = {
      {"--selftest-win7-shims", 0, "SELFTEST OK\n"},
      {"--background --selftest-win7-shims --updated", 0, "SELFTEST OK\n"},
      {"--selftest-win7-shims=1", 0, "normal start\n"},   // matched as a whole argument only
      {"--SELFTEST-WIN7-SHIMS", 0, "normal start\n"},
      {"", 0, "normal start\n"},
  };
  for (const Case& c : cases) {
    auto [code, out] = run_probe(c.args);
    EXPECT_EQ(code, c.code) << c.args;
    const std::string last = c.last_line;
    ASSERT_GE(out.size(), last.size()) << c.args;
    EXPECT_EQ(out.substr(out.size() - last.size()), last) << c.args;
    EXPECT_EQ(out.find("normal start") != std::string::npos, last == "normal start\n") << c.args;
  }
}

}  // namespace
