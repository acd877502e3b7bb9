#pragma once
// Runs the benchmarks named on the command line and tells whether every one of them passed its
// own checks: a benchmark that calls state.SkipWithError has found the code wrong, so the run
// (and the CTest smoke run of it) fails.

#include <string>

namespace zz::test {

// Google Benchmark's own flags are read from argv; returns the process exit code: 0 when
// every run benchmark finished without an error, 1 otherwise (its message is on stderr).
int run_benchmarks(int argc, char** argv);

// The same over the registered benchmarks the filter selects (empty: the command line's
// filter), once Google Benchmark is initialised; it may run again, as a test does.
int run_registered_benchmarks(const std::string& filter = {});

}  // namespace zz::test
