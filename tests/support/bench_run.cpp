/*
 * Runs the registered Google Benchmark benchmarks through a reporter that passes output on to the
 * display and collects errors, from which the exit code is made. The goals mode sits in a
 * file-wide variable, set before a run starts and read by goal_missed while benchmarks execute.
 */
#include "support/bench_run.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace zz::test {

namespace {

// Prints through the reporter the flags chose and keeps the names of runs that reported an
// error.
class ErrorKeepingReporter : public benchmark::BenchmarkReporter {
 public:
  explicit ErrorKeepingReporter(benchmark::BenchmarkReporter* display) : display_(display) {}

  // The display's answer is passed on because false tells the library not to run the benchmarks.
  bool ReportContext(const Context& context) override { return display_->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& report) override {
    for (const Run& run : report)
      if (run.error_occurred) failed_.push_back(run.benchmark_name() + ": " + run.error_message);
    display_->ReportRuns(report);
  }
  void Finalize() override { display_->Finalize(); }

  const std::vector<std::string>& failed() const { return failed_; }

 private:
  benchmark::BenchmarkReporter* display_;
  std::vector<std::string> failed_;
};

// The goals of the run in progress.
Goals g_goals = Goals::judged;

constexpr const char* kSmokeFlag = "--smoke";

// Given to Initialize in place of the library's own help printer, so it has to print the default
// help itself first.
void print_help() {
  benchmark::PrintDefaultHelp();
  std::fprintf(stdout,
               "          [--smoke]\n"
               "  --smoke: a smoke run (as CTest's): wrong results fail the run, figures that miss\n"
               "           their goals are printed and fail nothing. Without it a missed goal fails.\n");
}

}  // namespace

int run_registered_benchmarks(const std::string& filter, Goals goals) {
  g_goals = goals;
  // The library keeps the one display reporter (the flags' format) for the process.
  ErrorKeepingReporter reporter(benchmark::CreateDefaultDisplayReporter());
  if (filter.empty())
    benchmark::RunSpecifiedBenchmarks(&reporter);
  else
    benchmark::RunSpecifiedBenchmarks(&reporter, filter);
  for (const std::string& failure : reporter.failed()) std::cerr << "benchmark check failed: " << failure << '\n';
  return reporter.failed().empty() ? 0 : 1;
}

void goal_missed(benchmark::State& state, const std::string& what) {
  if (g_goals == Goals::judged) {
    // An error already reported keeps its message: after "the result is wrong", a missed goal adds
    // nothing.
    if (!state.error_occurred()) state.SkipWithError(("goal missed: " + what).c_str());
    return;
  }
  std::cerr << "goal missed (a smoke run reports it, judges nothing): " << what << '\n';
}

// Compacts argv in place; `kept` never passes `i`, so no unread entry is overwritten. With bench,
// --smoke and one filter flag, the filter moves to index 1 and argc becomes 2.
Goals take_smoke_flag(int& argc, char** argv) {
  Goals goals = Goals::judged;
  int kept = 0;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strcmp(argv[i], kSmokeFlag) == 0)
      goals = Goals::reported;
    else
      argv[kept++] = argv[i];
  }
  // Without the flag this writes at argv[argc], so the array needs room for that terminator.
  argv[kept] = nullptr;
  argc = kept;
  return goals;
}

int run_benchmarks(int argc, char** argv) {
  // Must come before Initialize and the check for unrecognized arguments, which would refuse
  // --smoke.
  const Goals goals = take_smoke_flag(argc, argv);
  benchmark::Initialize(&argc, argv, print_help);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const int result = run_registered_benchmarks({}, goals);
  benchmark::Shutdown();
  return result;
}

// Sorts its own copy, leaving the caller's order alone. For 4, 1, 3, 2 the sorted index 4 / 2 = 2
// gives 3.
double median(std::vector<double> figures) {
  if (figures.empty()) return 0.0;
  std::sort(figures.begin(), figures.end());
  return figures[figures.size() / 2];
}

// The second field of statm counts resident pages: 25600 pages of 4096 bytes give 100. A failed
// read leaves `resident` at 0.
double resident_mb() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0;
  long long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

}  // namespace zz::test
