#pragma once

// Strict reading of the program's own record files: the whole text must be one JSON value
// with nothing but whitespace after it, and a member of the record may occur only once.

#include <initializer_list>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace zz::store {

// Parses text as one JSON value. Fails (nothing) on a syntax error, invalid UTF-8, trailing
// data, a leading byte order mark (the JSON reader would skip it silently, but such a file
// is not what the program writes), or a top-level object member whose key is among
// record_keys and that occurs more than once. Keys outside record_keys may repeat: the
// record ignores them whatever they hold.
std::optional<nlohmann::json> parse_record_text(std::string_view text,
                                                std::initializer_list<std::string_view> record_keys);

// A JSON string as the program writes it (non-ASCII kept, quotes, backslashes and control
// characters escaped). Invalid UTF-8 is replaced rather than allowed to fail the write.
std::string json_string_literal(std::string_view text);

}  // namespace zz::store
