/*
 * Checks the answers to failed delayed loads on three levels: the decision for a single failure,
 * the self-test report built from such decisions, and the exit code and output of a separate probe
 * process. The report test passes its own decision functions into the self-test, so one answer at
 * a time can be spoiled and the verdict watched. Addresses differ between runs, so reports are
 * matched by pattern, and exact addresses are compared only within this process.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/win7_shims.h"

namespace {

using namespace zz::platform;

TEST(Win7Shims, DelayLoadAnswers) {
  struct Case {
    const char* what;
    int notification;
    // An empty optional means that no record came at all; a record that did come can still lack
    // its function name, which is a separate row below.
    std::optional<DelayLoadRecord> record;
    DelayLoadAnswer expected;
  };
  // The near misses change one thing at a time. They pin that names are compared whole and with
  // their case: "COMBASE.DLL" and "combase.dll2" get the own module, not ole32. For
  // RoOriginateErrorW the function name decides, as the module there is just "x.dll".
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
  // The stub answers 0 even when it is handed an error code and a null pointer.
  EXPECT_EQ(ro_originate_error_stub(static_cast<long>(0x80004005L), 0, nullptr), 0);
}

// The report's lines, split at the newlines (each line ends with one).
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  // `from` is the start of the line not yet taken. For "a\nb\n" it goes 0, 2, 4 and ends at the
  // text's size; for "a\nb" it stops at 2 of 3, so "b" is not returned and the check below fails.
  for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
    lines.push_back(text.substr(from, nl - from));
  EXPECT_EQ(from, text.size()) << "text after the last newline";
  return lines;
}

// Stricter than the report patterns below, which would also take "0x00". Such a spelling of null
// would differ from "0x0" and so pass for a real address.
const std::regex kAddress("0x(0|[1-9a-f][0-9a-f]*)");

TEST(Win7Shims, AddressesAreLowercaseHexWithoutLeadingZeros) {
  // Null has to read "0x0", since the report test tells missing addresses by that text. 0x10 shows
  // that a zero at the end stays.
  const std::pair<std::uintptr_t, const char*> cases[] = {
      {0, "0x0"}, {1, "0x1"}, {0xabc, "0xabc"}, {0x10, "0x10"}, {0xDEADBEEF, "0xdeadbeef"},
  };
  for (const auto& [value, text] : cases)
    EXPECT_EQ(selftest_address_text(reinterpret_cast<const void*>(value)), text) << text;
}

// The report: four lines with the addresses each answer stands for, then the verdict, which
// needs the module and function of the combase record, a module for the winrt record, and the
// stub (which answers 0) for RoOriginateErrorW.
TEST(Win7Shims, SelftestReportAndVerdicts) {
  using Decide = DelayLoadDecision;
  // Wraps the real decision and turns one of its answers into none, leaving the others as they
  // are. The inner lambda copies `dropped` because it is called after this one has returned.
  auto without = [](DelayLoadAnswer dropped) -> Decide {
    return [dropped](int n, const std::optional<DelayLoadRecord>& r) {
      const DelayLoadAnswer a = delay_load_answer(n, r);
      return a == dropped ? DelayLoadAnswer::none : a;
    };
  };
  struct Case {
    const char* what;
    Decide decide;
    int code;
    bool module, function, own_module, stub;  // which addresses are not null
  };
  // Dropping the ole32 module clears two addresses, as the function is looked up in that module.
  // In the last row no address is null and the code is still 1, so the verdict must depend on
  // which address stands for the stub, not merely on there being one.
  const Case cases[] = {
      {"the real hook", delay_load_answer, 0, true, true, true, true},
      {"a hook that answers nothing", [](int, const std::optional<DelayLoadRecord>&) { return DelayLoadAnswer::none; },
       1, false, false, false, false},
      {"no ole32 module: the function is not looked up", without(DelayLoadAnswer::ole32_module), 1, false, false,
       true, true},
      {"no ole32 function", without(DelayLoadAnswer::ole32_function), 1, true, false, true, true},
      {"no own module", without(DelayLoadAnswer::own_module), 1, true, true, false, true},
      {"no RoOriginateErrorW stub", without(DelayLoadAnswer::ro_error_stub), 1, true, true, true, false},
      {"the own module where the stub belongs",
       [](int n, const std::optional<DelayLoadRecord>& r) {
         const DelayLoadAnswer a = delay_load_answer(n, r);
         return a == DelayLoadAnswer::ro_error_stub ? DelayLoadAnswer::own_module : a;
       },
       1, true, true, true, true},
  };
  const std::string stub_address = selftest_address_text(reinterpret_cast<const void*>(&ro_originate_error_stub));
  // Taken once for all rows: the report names the installed hook, whichever decision function it
  // is given.
  const std::string hook_address = selftest_address_text(installed_delay_load_hook());
  EXPECT_NE(hook_address, "0x0");
  for (const Case& c : cases) {
    std::ostringstream out;
    EXPECT_EQ(win7_shims_selftest(out, c.decide), c.code) << c.what;
    const std::vector<std::string> lines = lines_of(out.str());
    ASSERT_EQ(lines.size(), 4u) << c.what << "\n" << out.str();
    std::smatch m;
    // `m` points into the matched string, so `lines` must outlive its use. The next match
    // overwrites it, hence both groups are checked before that.
    ASSERT_TRUE(std::regex_match(lines[0], m,
                                 std::regex("combase\\.dll → ole32\\.dll: module=(0x[0-9a-f]+), "
                                            "CoCreateFreeThreadedMarshaler=(0x[0-9a-f]+)")))
        << c.what << ": " << lines[0];
    EXPECT_TRUE(std::regex_match(m[1].str(), kAddress)) << lines[0];
    EXPECT_EQ(m[1] != "0x0", c.module) << c.what;
    EXPECT_EQ(m[2] != "0x0", c.function) << c.what;
    ASSERT_TRUE(std::regex_match(
        lines[1], m, std::regex("winrt-error → own module=(0x[0-9a-f]+), RoOriginateErrorW stub=(0x[0-9a-f]+)")))
        << c.what << ": " << lines[1];
    EXPECT_EQ(m[1] != "0x0", c.own_module) << c.what;
    EXPECT_EQ(m[2] != "0x0", c.stub) << c.what;
    // Failing rows are left out because their stub column may be null or, as in the last row, hold
    // some other address.
    if (c.code == 0) {
      EXPECT_EQ(m[2], stub_address) << c.what;
    }
    EXPECT_EQ(lines[2], "__pfnDliFailureHook2=" + hook_address) << c.what;
    EXPECT_EQ(lines[3], c.code == 0 ? "SELFTEST OK" : "SELFTEST FAILED") << c.what;
  }
}

// Runs the probe program with arguments; answers its exit code and standard output.
std::pair<int, std::string> run_probe(const std::string& args) {
  // The command goes through a shell, which splits `args` at the spaces; that is how one string
  // gives the probe several arguments.
  std::string cmd = std::string(ZZ_SELFTEST_PROBE) + " " + args;
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 256> buf{};
  while (p != nullptr && std::fgets(buf.data(), buf.size(), p) != nullptr) out += buf.data();
  // Closing waits for the probe and gives its wait status, so the output is read to its end first.
  // If the pipe could not be opened, the status -1 does not count as a normal exit and the caller
  // gets -1, as it does after a death by signal.
  int status = p != nullptr ? ::pclose(p) : -1;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(Win7Shims, SwitchRunsOnlyTheSelftestInAProcess) {
  struct Case {
    const char* args;
    int code;
    const char* last_line;
  };
  // Both kinds of start end with 0 here, so the exit code cannot tell them apart; the last line of
  // the output does.
  const Case cases[] = {
      {"--selftest-win7-shims", 0, "SELFTEST OK\n"},
      {"--background --selftest-win7-shims --updated", 0, "SELFTEST OK\n"},
      {"--selftest-win7-shims=1", 0, "normal start\n"},   // matched as a whole argument only
      {"--SELFTEST-WIN7-SHIMS", 0, "normal start\n"},
      {"", 0, "normal start\n"},
  };
  for (const Case& c : cases) {
    auto [code, out] = run_probe(c.args);
    // Made a string so that the texts are compared, not the pointers.
    if (std::string(c.last_line) == "SELFTEST OK\n") {
      // The process prints the same four lines as the function, with addresses of its own.
      const std::regex report(
          "combase\\.dll → ole32\\.dll: module=0x[1-9a-f][0-9a-f]*, CoCreateFreeThreadedMarshaler=0x[1-9a-f][0-9a-f]*\n"
          "winrt-error → own module=0x[1-9a-f][0-9a-f]*, RoOriginateErrorW stub=0x[1-9a-f][0-9a-f]*\n"
          "__pfnDliFailureHook2=0x[1-9a-f][0-9a-f]*\n"
          "SELFTEST OK\n");
      EXPECT_TRUE(std::regex_match(out, report)) << c.args << "\n" << out;
    }
    EXPECT_EQ(code, c.code) << c.args;
    const std::string last = c.last_line;
    // Guards the subtraction below: with empty output, 0 - 12 would wrap around and substr would
    // throw.
    ASSERT_GE(out.size(), last.size()) << c.args;
    EXPECT_EQ(out.substr(out.size() - last.size()), last) << c.args;
    // Checked in both directions: a self-test run must not go on to the normal start, even if its
    // report is complete.
    EXPECT_EQ(out.find("normal start") != std::string::npos, last == "normal start\n") << c.args;
  }
}

}  // namespace
