#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace zz::api {

// `count` bytes from the system's secure random source as 2 x count lowercase hexadecimal
// characters; nothing when the source fails.
std::optional<std::string> random_hex(std::size_t count);

}  // namespace zz::api
