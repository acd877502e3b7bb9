// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#include "window/recorded_calls.h"

#include <cstdio>

namespace zz::window {

void RecordedCalls::record(std::string property, std::string value) {
  calls_.push_back(RecordedCall{std::move(property), std::move(value)});
}

std::size_t RecordedCalls::times_set(std::string_view property) const {
  std::size_t n = 0;
  for (const RecordedCall& c : calls_) n += c.property == property ? 1 : 0;
  return n;
}

std::string RecordedCalls::last_value(std::string_view property) const {
  for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
    if (it->property == property) return it->value;
  return {};
}

std::string RecordedCalls::shown(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

}  // namespace zz::window
