#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "shell/root_registry.h"

// Every window property name the shell, the account actions and the updater use in their
// sources is a table name of the window's registry. The start-up and logic tests check the
// names on the paths they run; this catches the names on paths no test runs (a property the
// window does not declare would be refused at run time and the screen never changes).

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Use {
  std::string name;
  std::string where;
};

// The property names a source file passes to the window's setters and getters.
std::vector<Use> property_uses(const fs::path& file) {
  const std::string text = read_file(file);
  std::vector<Use> uses;
  const std::regex patterns[] = {
      // account actions: props_.set_text("name", ...), self.props_.get_bool("name")
      std::regex(R"(props_\.(?:set_bool|set_int|set_text|set_rows|get_bool|get_text|get_int)\(\s*"([A-Za-z0-9_]+)\")"),
      // shell: set_text(*state.window, "name", ...), number_property(w, "name")
      std::regex(R"(\b(?:set_text|set_flag|set_int|number_property)\(\s*\*?[A-Za-z_][A-Za-z0-9_.>\-]*\s*,\s*"([A-Za-z0-9_]+)\")"),
      // window view: ->set_rows("name", ...), ->property("name")
      std::regex(R"(->(?:set_rows|property)\(\s*"([A-Za-z0-9_]+)\")"),
      // updater: the property names of its flow
      std::regex(R"(std::string_view k[A-Za-z]+ = "([A-Za-z0-9_]+)\")"),
  };
  for (const std::regex& re : patterns) {
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
      uses.push_back({(*it)[1].str(), file.filename().string()});
  }
  // Loops over a list of names: for (std::string_view name : {"a", "b"})
  const std::regex loop(R"(for \(std::string_view \w+ : \{([^}]*)\}\))");
  const std::regex quoted("\"([A-Za-z0-9_]+)\"");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), loop); it != std::sregex_iterator(); ++it) {
    const std::string list = (*it)[1].str();
    for (auto q = std::sregex_iterator(list.begin(), list.end(), quoted); q != std::sregex_iterator(); ++q)
      uses.push_back({(*q)[1].str(), file.filename().string()});
  }
  return uses;
}

TEST(RootPropertyNames, EveryNameInTheSourcesIsInTheRegistry) {
  ASSERT_TRUE(zz::test::root_registry().loaded);
  const fs::path src = fs::path(ZZ_SOURCE_DIR) / "src";
  std::vector<Use> uses;
  for (const char* folder : {"main", "account", "updater"}) {
    for (const auto& entry : fs::recursive_directory_iterator(src / folder)) {
      const auto ext = entry.path().extension();
      if (ext != ".cpp" && ext != ".h") continue;
      auto found = property_uses(entry.path());
      uses.insert(uses.end(), found.begin(), found.end());
    }
  }
  std::set<std::string> names;
  for (const Use& u : uses) {
    names.insert(u.name);
    EXPECT_TRUE(zz::test::is_root_property(u.name)) << u.where << ": \"" << u.name << "\" is not in the registry";
  }
  // The scan itself works: names of each module were found.
  for (const char* expected : {"toast_text", "connected", "auth_busy", "privacy_rows", "update_banner_visible",
                               "profile_birthday", "picker_model"})
    EXPECT_TRUE(names.count(expected)) << "the scan missed " << expected;
}

}  // namespace
