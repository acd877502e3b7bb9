// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <string>
#include <vector>

namespace zz::window {

// One row of a list property (the list's roles are the field names).
struct TabRow {
  std::string kind;
  std::string title;
  bool operator==(const TabRow&) const = default;
};

}  // namespace zz::window
