// A stand-in for the program's first start-up step, so the tests can check the self-test
// switch and its exit codes in a real process.
#include <iostream>

#include "platform/win7_shims.h"

int main(int argc, char** argv) {
  if (zz::platform::selftest_requested(argc, argv)) {
    zz::platform::attach_parent_console();
    return zz::platform::win7_shims_selftest(std::cout);
  }
  std::cout << "normal start\n";
  return 0;
}
