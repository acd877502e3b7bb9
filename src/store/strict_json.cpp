/*
 * Turns text into a JSON value or nothing, and plain text into a JSON string literal. The reader
 * lets the parser run to its end while a callback notes repeated record keys, and judges the
 * result once afterwards. The two functions share no state.
 */
#include "store/strict_json.h"

#include <set>
#include <string>
#include <nlohmann/json.hpp>

namespace zz::store {

std::optional<nlohmann::json> parse_record_text(std::string_view text,
                                                std::initializer_list<std::string_view> record_keys) {
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
    return std::nullopt;
  // Record keys already met at the top level; a refused insert is what reveals a repeat.
  std::set<std::string, std::less<>> seen;
  bool duplicate = false;
  bool top_is_object = false;
  auto watch = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (depth == 0 && event == nlohmann::json::parse_event_t::object_start) top_is_object = true;
    // Keys of the top-level object arrive at depth 1; deeper objects have their own keys.
    if (top_is_object && depth == 1 && event == nlohmann::json::parse_event_t::key &&
        parsed.is_string()) {
      const std::string& key = parsed.get_ref<const std::string&>();
      for (std::string_view k : record_keys) {
        if (k == key && !seen.insert(key).second) duplicate = true;
      }
    }
    // True keeps the element. A repeat is only noted here and rejected after the parse.
    return true;
  };
  // The last argument turns exceptions off, so a syntax error comes back as a discarded value.
  nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), watch, false);
  if (value.is_discarded() || duplicate) return std::nullopt;
  return value;
}

std::string json_string_literal(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace zz::store
