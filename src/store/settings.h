#pragma once

// The user's choices, kept in "settings.json" in the program's folder under the roaming
// data folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zz::store {

struct Settings {
  std::string theme = "light";
  bool notify = true;
  bool sound = true;
  bool auto_update = true;
  std::string update_dismissed;
  std::string whats_new_version;
  std::string whats_new_notes;
  std::uint32_t font_size = 14;

  bool operator==(const Settings&) const = default;
};

// The file's exact text: ten lines, two-space indent, members in the record's order, no
// line break after the closing brace.
std::string serialize_settings(const Settings& settings);

// Reads the file's text. Every problem (not an object or array, a member twice, a value of
// the wrong type, trailing data, a byte order mark) gives the defaults for all members.
Settings parse_settings(std::string_view text);

// <roaming data folder>/DuvuvuraZazi/settings.json; the folder is created when missing.
std::filesystem::path settings_file_path();

// Start-up's reader: never fails, a missing or broken file gives the defaults.
Settings load_settings();
Settings load_settings_from(const std::filesystem::path& file);

// Rewrites the whole file through "settings.tmp". On a failure the in-memory settings stay in
// force, the file keeps its previous content, and false (errno telling why) lets the caller
// tell the user.
bool save_settings(const Settings& settings);
bool save_settings_to(const std::filesystem::path& file, const Settings& settings);

}  // namespace zz::store
