#pragma once

// How deep the service's JSON may nest. The answers and payloads of the service nest a
// dozen levels at most; a text nested far deeper would exhaust a worker's stack (2 MiB) in
// whatever walks it (copying, printing, the readers), so it is refused before it is parsed.

#include <cstddef>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace zz::model {

// Arrays and objects inside one another, counted from the outermost; 64 is several times what
// any answer holds (a chat list with a last message, its reply and its sender is under 10).
inline constexpr std::size_t kJsonNestingLimit = 64;

// Whether no array or object of the JSON text lies deeper than `limit` (brackets inside texts
// do not count; the text need not be valid JSON).
bool json_nesting_within(std::string_view text, std::size_t limit = kJsonNestingLimit);

// The parsed value of a JSON text, discarded (is_discarded()) when the text is not JSON or
// nests deeper than the bound.
nlohmann::json parse_bounded_json(std::string_view text);

}  // namespace zz::model
