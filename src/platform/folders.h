#pragma once

#include <filesystem>
#include <string_view>

// Per-user folders of the desktop. Callers append the program's own folder name
// ("DuvuvuraZazi") where they keep their files; log_dir() already includes it.
namespace zz::platform {

// "APPDATA" when set and non-empty, else $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path roaming_data_dir();

// "LOCALAPPDATA" when set and non-empty, else $XDG_CACHE_HOME, else ~/.cache.
std::filesystem::path local_data_dir();

// The desktop's download folder (XDG_DOWNLOAD_DIR, also as written in
// user-dirs.dirs), else ~/Downloads.
std::filesystem::path downloads_dir();

// Where trace and call logs go: $XDG_STATE_HOME (else ~/.local/state) + "DuvuvuraZazi".
// Always a per-user folder, never a shared world-writable name.
std::filesystem::path log_dir();

// The user's home folder: $HOME when set and absolute, else the password database.
std::filesystem::path home_dir();

// Makes the folder (and its missing parents) and keeps it to its owner: made with mode 0700,
// narrowed to it when found open to others. For what holds the user's own data (settings,
// session, cached chat pictures). True when the folder exists afterwards.
bool make_private_folder(const std::filesystem::path& folder);

// Narrows an existing file of this user that others may read or write to mode 0600; anything
// but a regular file of that name (a link included) is left as it is.
void narrow_to_owner(const std::filesystem::path& file);

// Flushes the folder's own entries to disk, so that a file renamed or linked into it is still
// there after a crash; nothing when the folder cannot be opened.
void sync_folder(const std::filesystem::path& folder);

// Removes the regular files of `dir` (not below it) whose names begin with `prefix` and end
// with `suffix`: what an earlier run left in a temporary folder. Errors are ignored.
void remove_files_named(const std::filesystem::path& dir, std::string_view prefix, std::string_view suffix);

}  // namespace zz::platform
