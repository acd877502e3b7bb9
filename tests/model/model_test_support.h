#pragma once

#include <gtest/gtest.h>

#include <string>

#include "model/json_access.h"

namespace zz::test {

// Parses a JSON fixture; a fixture that is not JSON is a fault of the test itself.
inline model::Json parse(const std::string& text) {
  model::Json value = model::Json::parse(text, nullptr, false);
  EXPECT_FALSE(value.is_discarded()) << text;
  return value;
}

}  // namespace zz::test
