// main() for the window benchmarks: an offscreen software-rendered application lives around
// every benchmark, as the UI tests have it.
#include <QApplication>
#include <cstdlib>

#include "platform/memory.h"
#include "support/bench_run.h"

int main(int argc, char** argv) {
  // The heap kept as the program keeps it (its memory figures are the program's).
  zz::platform::return_large_blocks_when_freed();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("QT_QUICK_BACKEND", "software", 0);
  QApplication app(argc, argv);
  return zz::test::run_benchmarks(argc, argv);
}
