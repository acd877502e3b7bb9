// A benchmark run fails when one of its benchmarks reports its own check as failed.

#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <string>

#include "support/bench_run.h"

namespace {

void BM_ChecksPass(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(state.iterations());
}
BENCHMARK(BM_ChecksPass);

void BM_CheckFails(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(state.iterations());
  state.SkipWithError("the result is wrong");
}
BENCHMARK(BM_CheckFails);

void BM_CheckFailsBeforeTiming(benchmark::State& state) {
  state.SkipWithError("the fixture did not load");
  for (auto _ : state) benchmark::DoNotOptimize(state.iterations());
}
BENCHMARK(BM_CheckFailsBeforeTiming);

TEST(BenchRun, ExitCodeTellsWhetherEveryCheckPassed) {
  struct Case {
    const char* filter;
    int exit_code;
  };
  const Case cases[] = {
      {"^BM_ChecksPass$", 0},
      {"^BM_CheckFails$", 1},
      {"^BM_CheckFailsBeforeTiming$", 1},
      {"^BM_Check", 1},  // one failing benchmark among passing ones
  };
  // Short runs: the test looks at the outcome, not the figures.
  std::string name = "bench_run_test";
  std::string min_time = "--benchmark_min_time=0.001";
  char* argv[] = {name.data(), min_time.data(), nullptr};
  int argc = 2;
  benchmark::Initialize(&argc, argv);
  for (const Case& c : cases) EXPECT_EQ(zz::test::run_registered_benchmarks(c.filter), c.exit_code) << c.filter;
}

}  // namespace
