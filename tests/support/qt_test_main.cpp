#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "zz_qml_plugins.h"

int main(int argc, char** argv) {
  // UI tests always run headless with the renderer the program uses.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("QT_QUICK_BACKEND", "software", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
