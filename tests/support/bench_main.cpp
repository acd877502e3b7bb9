// main() for the benchmarks without a window.
#include "support/bench_run.h"

int main(int argc, char** argv) { return zz::test::run_benchmarks(argc, argv); }
