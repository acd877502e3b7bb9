/*
 * Counts open brackets in one pass over the raw characters, so nlohmann builds a tree only from
 * text within the limit.
 */
#include "model/json_nesting.h"

#include <nlohmann/json.hpp>

namespace zz::model {

bool json_nesting_within(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_text = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_text) {
      if (c == '\\') {
        ++i;  // the escaped character, whatever it is, is part of the text
      } else if (c == '"') {
        in_text = false;
      }
      continue;
    }
    if (c == '"') {
      in_text = true;
    } else if (c == '[' || c == '{') {
      // With limit 2, [[ passes and the third bracket of [[[ fails.
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Not reached at depth zero, where a stray closer would wrap the unsigned count.
      --depth;
    }
  }
  return true;
}

nlohmann::json parse_bounded_json(std::string_view text) {
  if (!json_nesting_within(text)) return nlohmann::json(nlohmann::json::value_t::discarded);
  // The false turns exceptions off, so a syntax error also yields a discarded value.
  return nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
}

}  // namespace zz::model
