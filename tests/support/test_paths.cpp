/*
 * Hands out folder paths fixed by build-time macros, each kept in a function-local static made at
 * the first call.
 */
#include "support/test_paths.h"

namespace zz::test {

const std::string& source_dir() {
  static const std::string dir = ZZ_SOURCE_DIR;
  return dir;
}

const std::string& binary_dir() {
  static const std::string dir = ZZ_BINARY_DIR;
  return dir;
}

const std::string& test_output_dir() {
  static const std::string dir = std::string(ZZ_BINARY_DIR) + "/test-output";
  return dir;
}

}  // namespace zz::test
