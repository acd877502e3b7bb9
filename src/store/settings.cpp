/*
 * Keeps the user's settings as JSON in "settings.json" and reads them back member by member.
 * Reading is all or nothing: a member of the wrong type refuses the whole text, and the caller
 * gets the defaults, as with a missing or unreadable file. Saving writes the whole record through
 * a temporary file, so the previous settings stay in place until the new text is complete.
 */
#include "store/settings.h"

#include <cerrno>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/folders.h"
#include "platform/trace.h"
#include "store/file_io.h"
#include "store/strict_json.h"

namespace zz::store {

namespace {

using nlohmann::json;

// The order is part of the file format: an index here is the case number in read_member and the
// position in the array form. A new name goes at the end, with a case in read_member, a place in
// read_settings' list and a line in serialize_settings.
constexpr std::string_view kKeys[] = {"theme",           "notify",          "sound",
                                      "auto_update",     "update_dismissed", "whats_new_version",
                                      "whats_new_notes", "font_size"};

const char* flag_text(bool b) { return b ? "true" : "false"; }

bool read_text(const json& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

// The number 1 or the text "true" is not taken for a flag.
bool read_flag(const json& v, bool& out) {
  if (!v.is_boolean()) return false;
  out = v.get<bool>();
  return true;
}

// The JSON library holds 16 as unsigned, -1 as signed and 16.0 as floating point, which matches
// neither test. 4294967295 is accepted and 4294967296 refused, so the casts never cut a value
// short.
bool read_size(const json& v, std::uint32_t& out) {
  // Only whole numbers from 0 to 2^32-1: a fraction (16.0 included), a negative value or a
  // larger number is wrong.
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > std::numeric_limits<std::uint32_t>::max()) return false;
    out = static_cast<std::uint32_t>(n);
    return true;
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n < 0 || n > std::numeric_limits<std::uint32_t>::max()) return false;
    out = static_cast<std::uint32_t>(n);
    return true;
  }
  return false;
}

// Member i of the record, by its position in the file.
bool read_member(std::size_t i, const json& v, Settings& s) {
  switch (i) {
    case 0: return read_text(v, s.theme);
    case 1: return read_flag(v, s.notify);
    case 2: return read_flag(v, s.sound);
    case 3: return read_flag(v, s.auto_update);
    case 4: return read_text(v, s.update_dismissed);
    case 5: return read_text(v, s.whats_new_version);
    case 6: return read_text(v, s.whats_new_notes);
    case 7: return read_size(v, s.font_size);
  }
  // Reached by an index without a case: a name added to kKeys alone would make each file that
  // holds it fall back to the defaults.
  return false;
}

std::optional<Settings> read_settings(std::string_view text) {
  auto parsed = store::parse_record_text(
      text, {kKeys[0], kKeys[1], kKeys[2], kKeys[3], kKeys[4], kKeys[5], kKeys[6], kKeys[7]});
  if (!parsed) return std::nullopt;
  Settings s;
  if (parsed->is_object()) {
    // Walks the known names, not the file's members, so a name the file lacks keeps its default.
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
      auto it = parsed->find(std::string(kKeys[i]));
      if (it != parsed->end() && !read_member(i, *it, s)) return std::nullopt;
    }
    return s;
  }
  if (parsed->is_array()) {
    // The positional form: values in member order, missing trailing ones at their defaults.
    if (parsed->size() > std::size(kKeys)) return std::nullopt;
    // An array of one text and true sets theme and notify and leaves the other six at their
    // defaults; a null does not skip a place but refuses the text.
    for (std::size_t i = 0; i < parsed->size(); ++i) {
      if (!read_member(i, (*parsed)[i], s)) return std::nullopt;
    }
    return s;
  }
  return std::nullopt;
}

}  // namespace

// Writes the object form even when the settings came from an array, so the next save converts such
// a file.
std::string serialize_settings(const Settings& s) {
  using store::json_string_literal;
  std::string out = "{\n";
  out += "  \"theme\": " + json_string_literal(s.theme) + ",\n";
  out += std::string("  \"notify\": ") + flag_text(s.notify) + ",\n";
  out += std::string("  \"sound\": ") + flag_text(s.sound) + ",\n";
  out += std::string("  \"auto_update\": ") + flag_text(s.auto_update) + ",\n";
  out += "  \"update_dismissed\": " + json_string_literal(s.update_dismissed) + ",\n";
  out += "  \"whats_new_version\": " + json_string_literal(s.whats_new_version) + ",\n";
  out += "  \"whats_new_notes\": " + json_string_literal(s.whats_new_notes) + ",\n";
  out += "  \"font_size\": " + std::to_string(s.font_size) + "\n";
  out += "}";
  return out;
}

Settings parse_settings(std::string_view text) { return read_settings(text).value_or(Settings{}); }

std::filesystem::path settings_file_path() {
  // The roaming folder is "APPDATA" when set, else the user's own configuration folder;
  // never the shared temporary folder, where another user could plant a file.
  std::filesystem::path folder = platform::roaming_data_dir() / "DuvuvuraZazi";
  // The result is not checked: the path is returned either way, and a folder that could not be
  // made is left for the later read or save to meet.
  store::ensure_folder(folder);
  // The file is the user's alone, as the session is; one an older run wrote open is narrowed.
  std::filesystem::path file = folder / "settings.json";
  platform::narrow_to_owner(file);
  return file;
}

Settings load_settings() { return load_settings_from(settings_file_path()); }

Settings load_settings_from(const std::filesystem::path& file) {
  const FileRead read = store::read_file(file);
  if (read.outcome == FileRead::Outcome::unreadable)
    platform::trace("settings not read (" + file_failure_text(file, read.error) + "): the defaults serve");
  if (read.outcome != FileRead::Outcome::read) return Settings{};
  return parse_settings(read.bytes);
}

bool save_settings(const Settings& settings) { return save_settings_to(settings_file_path(), settings); }

bool save_settings_to(const std::filesystem::path& file, const Settings& settings) {
  if (store::write_file_replacing(file, serialize_settings(settings), true)) return true;
  // Kept aside because building the message and tracing it may change errno, which tells the
  // caller why the save failed.
  const int err = errno;
  platform::trace("settings not saved (" + file_failure_text(file, err) + ")");
  errno = err;
  return false;
}

}  // namespace zz::store
