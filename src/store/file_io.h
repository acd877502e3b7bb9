#pragma once

// Whole-file reads and replace-by-rename writes for the program's small files.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_read.h"

namespace zz::store {

// The target path with its extension replaced by "tmp" (settings.json -> settings.tmp).
// The temporary file lives in the same folder, so the final rename never crosses a file system.
std::filesystem::path temp_path_for(const std::filesystem::path& target);

// What reading one of the program's own files found (platform::read_regular_file): a file
// that is there but cannot be read (a folder, a pipe or a device in its place, no access, a
// read error, more than the limit) is not a missing one: its content may be sound, so the
// callers neither take it for empty nor write over it unasked.
using FileRead = platform::FileRead;
// Never throws and never waits for a writer (a pipe in the file's place is unreadable).
FileRead read_file(const std::filesystem::path& path, std::size_t limit = platform::kOwnFileLimit);

// The whole file as bytes, or nothing when it is missing or cannot be read.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// Removes a file; a folder under that name is left alone (it is not ours to empty or remove).
// True when no file is left under the name, a missing one included.
bool remove_file(const std::filesystem::path& path);

// "settings.json: Is a directory": the file's name and why it failed, for the trace.
std::string file_failure_text(const std::filesystem::path& path, int err);

// Writes the bytes to temp_path_for(target), flushes them to disk and renames the temporary
// file over the target, so a reader sees either the old or the new content, never a torn
// mix. owner_only creates the file readable by its owner only. Returns false on any failure,
// with errno telling why; a failed write removes its temporary file and leaves the target as
// it was. A link to a regular file (kept in the user's dotfiles) stays a link: the file it
// leads to is replaced in its own folder, keeping the mode the user gave it.
bool write_file_replacing(const std::filesystem::path& target, std::string_view bytes,
                          bool owner_only);

// The program's own files in its data folder.
inline constexpr std::string_view kOwnFiles[] = {"settings.json", "session.bin", "install.bin", "uploads.json",
                                                 "protection.key"};

// What a run killed while it saved one of `names` left in `folder`: the name's temporary file
// (temp_path_for), when it is a regular file; never a link or a folder. For the start, before
// this run writes any of them.
void remove_leftover_temp_files(const std::filesystem::path& folder, std::span<const std::string_view> names);
// The temporary files "<name>.tmp<process id>" (the key file's, written and linked into place)
// in `folder` whose process is gone: one still running may be writing its own right now. Lists
// the folder, so it belongs on a worker.
void remove_temp_files_of_gone_processes(const std::filesystem::path& folder, std::span<const std::string_view> names);

// Creates the folder and its missing parents, the folder itself for its owner alone (0700,
// narrowed to that when found open to others); true when it exists afterwards.
bool ensure_folder(const std::filesystem::path& folder);

}  // namespace zz::store
