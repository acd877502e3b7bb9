#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// What the desktop knows of files, free of any toolkit: MIME types by name, dropped files,
// moves that replace, the sound theme's files. The Qt-backed desktop helpers (clipboard, file
// dialog, sounds, window flash) are in platform/desktop_qt.h.
namespace zz::desktop_files {

// MIME type of a file name by its extension (the text after the last "."; a name
// without "." is taken whole), compared case-insensitively. Only the last component of
// a path counts. Unknown: "application/octet-stream".
std::string mime_type_for(std::string_view file_name);

// At most this many dropped items are looked at; skipped items count too.
inline constexpr std::size_t max_dropped_items = 20;

// The dropped items that name existing regular files (links to files count, links to
// folders do not), in their order, looking at the first 20 items only. Empty items
// (for example addresses that are not local files) are skipped but counted.
std::vector<std::filesystem::path> dropped_file_paths(const std::vector<std::string>& items);

// Moves a file over a target, replacing an existing one. Across file systems it copies
// beside the target first and then renames, so the target is never half-written.
bool move_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Sound files of the desktop's sound theme for the message sound, the call rings and the
// short alert that stands in for a missing incoming ring, in the order to try; the first
// that exists is played.
enum class SoundKind { message, ring_incoming, ring_outgoing, alert };
std::vector<std::filesystem::path> sound_file_candidates(SoundKind kind);

}  // namespace zz::desktop_files
