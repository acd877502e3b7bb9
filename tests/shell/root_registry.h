#pragma once

// The main window's registry as the tests see it: the names of ui/main_window/
// root_properties.tsv, read from the table itself so that the toolkit-free tests can check
// every property name the program writes.

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

namespace zz::test {

struct RootRegistry {
  std::set<std::string, std::less<>> properties;  // "prop" and "layout" rows, table names
  std::set<std::string, std::less<>> callbacks;   // "cb" rows
  bool loaded = false;
};

inline const RootRegistry& root_registry() {
  static const RootRegistry registry = [] {
    RootRegistry r;
    std::ifstream in(std::string(ZZ_SOURCE_DIR) + "/ui/main_window/root_properties.tsv");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      std::string kind, name;
      if (!std::getline(fields, kind, '\t') || !std::getline(fields, name, '\t')) continue;
      if (kind == "prop" || kind == "layout") r.properties.insert(name);
      if (kind == "cb") r.callbacks.insert(name);
    }
    r.loaded = !r.properties.empty() && !r.callbacks.empty();
    return r;
  }();
  return registry;
}

// A table name of a property (an alias is not: the program writes table names only).
inline bool is_root_property(std::string_view name) {
  const RootRegistry& r = root_registry();
  return r.properties.find(name) != r.properties.end();
}

}  // namespace zz::test
