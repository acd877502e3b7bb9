// main() for the platform layer's Qt tests: a QApplication (widgets, for the tray menu
// and the file dialog) lives around every test, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "support/test_main.h"

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int code = RUN_ALL_TESTS();
  return zz::test::end_test_process(code);
}
