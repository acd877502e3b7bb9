#include "support/bench_run.h"

#include <benchmark/benchmark.h>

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

}  // namespace

int run_registered_benchmarks(const std::string& filter) {
  // The library keeps the one display reporter (the flags' format) for the process.
  ErrorKeepingReporter reporter(benchmark::CreateDefaultDisplayReporter());
  if (filter.empty())
    benchmark::RunSpecifiedBenchmarks(&reporter);
  else
    benchmark::RunSpecifiedBenchmarks(&reporter, filter);
  for (const std::string& failure : reporter.failed()) std::cerr << "benchmark check failed: " << failure << '\n';
  return reporter.failed().empty() ? 0 : 1;
}

int run_benchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const int result = run_registered_benchmarks();
  benchmark::Shutdown();
  return result;
}

}  // namespace zz::test
