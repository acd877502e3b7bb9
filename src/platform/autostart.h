#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Start with the desktop session: an XDG autostart entry "DuvuvuraZazi.desktop" in the
// user's autostart folder whose command is the quoted program path and "--background".
namespace zz::platform {

// $XDG_CONFIG_HOME/autostart (else ~/.config/autostart) + "DuvuvuraZazi.desktop".
std::filesystem::path autostart_entry_path();

// The full path of the running program file (/proc/self/exe); nullopt when unknown.
std::optional<std::filesystem::path> program_file_path();

// The command line the entry starts: "\"<path>\" --background".
std::string autostart_command_line(const std::filesystem::path& program);

// The whole entry file for that program.
std::string autostart_desktop_entry(const std::filesystem::path& program);

// The command of an entry file's [Desktop Entry] group, with the desktop-entry escapes
// undone; nullopt when the entry is missing, hidden or disabled.
std::optional<std::string> autostart_entry_command(const std::string& entry_text);

// True when the entry exists and is active (not Hidden, not disabled, has a command).
bool autostart_enabled(const std::filesystem::path& entry = autostart_entry_path());

// On: writes the entry for `program` (the running program when not given), replacing an
// older one; false when the path is unknown or the write fails. Off: removes the entry;
// true when it was removed or was not there.
bool set_autostart(bool on, const std::filesystem::path& entry = autostart_entry_path(),
                   std::optional<std::filesystem::path> program = std::nullopt);

}  // namespace zz::platform
