// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <string>
#include <vector>

namespace zz::window {

// One row of a list property (the list's roles are the field names).
struct TagRow {
  std::string text;
  int count = 0;
  float share = 0;
  bool operator==(const TagRow&) const = default;
};

// One row of a list property (the list's roles are the field names).
struct ItemRow {
  std::string id;
  std::string title;
  bool chosen = false;
  std::vector<TagRow> tags;
  bool operator==(const ItemRow&) const = default;
};

// One row of a list property (the list's roles are the field names).
struct TabRow {
  std::string kind;
  std::string title;
  bool operator==(const TabRow&) const = default;
};

}  // namespace zz::window
