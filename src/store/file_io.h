#pragma once

// Whole-file reads and replace-by-rename writes for the program's small files.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zz::store {

// The target path with its extension replaced by "tmp" (settings.json -> settings.tmp).
// The temporary file lives in the same folder, so the final rename never crosses a file system.
std::filesystem::path temp_path_for(const std::filesystem::path& target);

// The whole file as bytes, or nothing when it cannot be opened or read.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// Writes the bytes to temp_path_for(target), flushes them to disk and renames the temporary
// file over the target, so a reader sees either the old or the new content, never a torn
// mix. owner_only creates the file readable by its owner only. Returns false on any failure,
// with errno telling why; a failed write removes its temporary file and leaves the target as
// it was.
bool write_file_replacing(const std::filesystem::path& target, std::string_view bytes,
                          bool owner_only);

// Creates the folder and its missing parents, the folder itself for its owner alone (0700,
// narrowed to that when found open to others); true when it exists afterwards.
bool ensure_folder(const std::filesystem::path& folder);

}  // namespace zz::store
