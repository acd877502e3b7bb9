#pragma once
// Runs the benchmarks named on the command line and tells whether every one of them passed its
// own checks: a benchmark that calls state.SkipWithError has found the code wrong, so the run
// (and the CTest smoke run of it) fails.
//
// A benchmark's goals for its figures (a turn under 50 ms, a page under 16 ms, a size in MB)
// are judged when it is run by hand: a missed goal (goal_missed) fails the run as a wrong
// result does. Given --smoke, as every CTest smoke run is, the run shows that the benchmarks
// still run and that their results are right, and judges no figure: on a machine busy with
// other work a figure tells about the machine, not the program. A missed goal is then printed
// on standard error and fails nothing.

#include <string>
#include <vector>

namespace benchmark {
class State;
}

namespace zz::test {

// Whether a missed goal fails the run.
enum class Goals { judged, reported };

// Google Benchmark's own flags are read from argv, and --smoke (goals reported, not judged);
// returns the process exit code: 0 when every run benchmark finished without an error, 1
// otherwise (its message is on stderr). --help names --smoke with the library's flags.
int run_benchmarks(int argc, char** argv);

// The same over the registered benchmarks the filter selects (empty: the command line's
// filter), once Google Benchmark is initialised; it may run again, as a test does.
int run_registered_benchmarks(const std::string& filter = {}, Goals goals = Goals::judged);

// Takes --smoke out of the command line (Google Benchmark refuses a flag it does not know) and
// tells the goals it asks for.
Goals take_smoke_flag(int& argc, char** argv);

// Tells that a figure of the running benchmark missed its goal (`what`: which figure, how far):
// the benchmark fails with it when goals are judged, else it is printed on standard error.
void goal_missed(benchmark::State& state, const std::string& what);

// The middle of the figures (the upper middle of an even count), 0 for none.
double median(std::vector<double> figures);
// The process's resident size now, in megabytes (0 when it cannot be read).
double resident_mb();

}  // namespace zz::test
