// main() for tests without a window.
#include <gtest/gtest.h>

#include "support/test_main.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int code = RUN_ALL_TESTS();
  return zz::test::end_test_process(code);
}
