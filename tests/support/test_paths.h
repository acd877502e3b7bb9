#pragma once

// Where the tests find the source tree and write their output. The paths live in one object
// of their own, so that no other test object carries a checkout's absolute path and a compiler
// cache serves the same commit built in another folder.

#include <string>

namespace zz::test {

const std::string& source_dir();
const std::string& binary_dir();
// binary_dir() + "/test-output"
const std::string& test_output_dir();

}  // namespace zz::test
