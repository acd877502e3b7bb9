#pragma once

// The one way the program reads a file of its own (and the desktop's small files it consults):
// only a regular file is read, it is opened without blocking, and no more than a limit is
// taken. A pipe in a file's place would otherwise hang the reader for good waiting for a
// writer, and a link to a device (/dev/zero) would fill the memory until the program aborts.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace zz::platform {

// What reading one file found. A file that is there but cannot be read (a folder, a pipe or a
// device in its place, no access, a read error, more than the limit) is not a missing one: its
// content may be sound, so the callers neither take it for empty nor write over it unasked.
struct FileRead {
  enum class Outcome { read, missing, unreadable };
  Outcome outcome = Outcome::missing;
  std::string bytes;        // when read
  int error = 0;            // errno, when unreadable (EISDIR, ENODEV for a pipe or device, EFBIG)
  std::uint32_t owner = 0;  // the opened file's owner and mode bits, when read
  std::uint32_t mode = 0;
};

// More than any file the program writes for itself.
inline constexpr std::size_t kOwnFileLimit = 16u * 1024 * 1024;

// Reads the whole file when it is a regular file of at most `limit` bytes (following a link
// unless `follow_link` is false: a link then is unreadable, ELOOP). Never throws and never
// waits for a writer. The kind of file is judged on the opened descriptor, so a file swapped
// after a check cannot slip through.
FileRead read_regular_file(const std::filesystem::path& path, std::size_t limit = kOwnFileLimit,
                           bool follow_link = true);

// For a reader that streams a large file (a copy, a checksum, an upload): the descriptor of a
// regular file opened for blocking reads (close-on-exec), or -1 with errno telling why (ENOENT,
// EACCES, EISDIR, ENODEV for anything else that is not a regular file).
int open_regular_file(const std::filesystem::path& path);

// Why what stands at `path` (a link followed) is no regular file: 0 for a regular file, else
// EISDIR, ENODEV (a pipe, socket or device) or why it could not be looked at (ENOENT, EACCES,
// ...). Looked at without opening it, for a check before a file is offered; its reader judges
// the opened file again.
int regular_file_error(const std::filesystem::path& path);

// The file that the chain of symbolic links at `path` ends in, when it is a regular file (a
// link in a dotfile manager's way into another folder); `path` itself otherwise: no link, a
// dangling one, one to a folder, a pipe or a device, a loop. A file replaced by renaming is
// written there, so that the link stays a link and its target gets the new content.
std::filesystem::path regular_file_behind_links(const std::filesystem::path& path);

}  // namespace zz::platform
