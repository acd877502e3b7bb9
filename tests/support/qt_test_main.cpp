#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "support/test_main.h"

#include "zz_qml_plugins.h"

int main(int argc, char** argv) {
  // UI tests always run headless with the renderer the program uses.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("QT_QUICK_BACKEND", "software", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int code = RUN_ALL_TESTS();
  return zz::test::end_test_process(code);
}
