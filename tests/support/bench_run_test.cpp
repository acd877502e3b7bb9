// A benchmark run fails when one of its benchmarks reports its own check as failed, and when a
// figure misses its goal unless the run is a smoke run (--smoke), which judges no figure.

#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bench_run.h"

namespace {

using zz::test::Goals;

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

void BM_GoalMissed(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(state.iterations());
  zz::test::goal_missed(state, "a turn took 60 ms (goal: 50 ms)");
}
BENCHMARK(BM_GoalMissed);

// A wrong result fails the run even where its figure also missed the goal.
void BM_CheckFailsAndGoalMissed(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(state.iterations());
  state.SkipWithError("the result is wrong");
  zz::test::goal_missed(state, "a turn took 60 ms (goal: 50 ms)");
}
BENCHMARK(BM_CheckFailsAndGoalMissed);

TEST(BenchRun, ExitCodeTellsWhetherEveryCheckPassed) {
  struct Case {
    const char* filter;
    Goals goals;
    int exit_code;
  };
  const Case cases[] = {
      {"^BM_ChecksPass$", Goals::judged, 0},
      {"^BM_ChecksPass$", Goals::reported, 0},
      {"^BM_CheckFails$", Goals::judged, 1},
      {"^BM_CheckFails$", Goals::reported, 1},  // a smoke run still judges the results
      {"^BM_CheckFailsBeforeTiming$", Goals::judged, 1},
      {"^BM_CheckFailsBeforeTiming$", Goals::reported, 1},
      {"^BM_Check", Goals::judged, 1},  // one failing benchmark among passing ones
      {"^BM_GoalMissed$", Goals::judged, 1},
      {"^BM_GoalMissed$", Goals::reported, 0},  // a smoke run judges no figure
      {"^BM_CheckFailsAndGoalMissed$", Goals::reported, 1},
      {"^BM_(ChecksPass|GoalMissed)$", Goals::reported, 0},
  };
  // Short runs: the test looks at the outcome, not the figures.
  std::string name = "bench_run_test";
  std::string min_time = "--benchmark_min_time=0.001";
  char* argv[] = {name.data(), min_time.data(), nullptr};
  int argc = 2;
  benchmark::Initialize(&argc, argv);
  for (const Case& c : cases)
    EXPECT_EQ(zz::test::run_registered_benchmarks(c.filter, c.goals), c.exit_code)
        << c.filter << (c.goals == Goals::judged ? " judged" : " smoke");
}

// --smoke asks for goals reported and leaves the command line to Google Benchmark without it,
// wherever it stands; the program's name is never taken for it.
TEST(BenchRun, SmokeFlagIsTakenOutOfTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    Goals goals;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {{"bench"}, Goals::judged, {"bench"}},
      {{"bench", "--benchmark_min_time=0.01"}, Goals::judged, {"bench", "--benchmark_min_time=0.01"}},
      {{"bench", "--smoke"}, Goals::reported, {"bench"}},
      {{"bench", "--smoke", "--benchmark_filter=/1/"}, Goals::reported, {"bench", "--benchmark_filter=/1/"}},
      {{"bench", "--benchmark_filter=/1/", "--smoke"}, Goals::reported, {"bench", "--benchmark_filter=/1/"}},
      {{"bench", "--smoke=1"}, Goals::judged, {"bench", "--smoke=1"}},  // left for the library to refuse
      {{"--smoke"}, Goals::judged, {"--smoke"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> text = c.args;
    std::vector<char*> argv;
    for (std::string& a : text) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(text.size());
    const Goals goals = zz::test::take_smoke_flag(argc, argv.data());
    const std::vector<std::string> left(argv.data(), argv.data() + argc);
    const std::string args = testing::PrintToString(c.args);
    EXPECT_EQ(goals, c.goals) << args;
    EXPECT_EQ(left, c.left) << args;
    EXPECT_EQ(argv[static_cast<std::size_t>(argc)], nullptr) << args;
  }
}

}  // namespace
