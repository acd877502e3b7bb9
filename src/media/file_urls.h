#pragma once

// Server file values (absolute URLs, paths on the service host, bare upload names) and the
// keys and file names under which their bytes are cached. Pure functions, any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zz::media {

// The absolute URL of a server file value, or nothing for a value that names no file
// (empty, white space, "data:" and "file:"). "http://" and "https://" (lower case only) are
// kept; "/x" is on the service host; anything else is an upload name. Nothing is escaped.
std::optional<std::string> absolute_file_url(std::string_view value, std::string_view host);

// The cache key of an absolute URL: a signed upload URL without its "e" and "s" query
// parameters (they change with every signature, the file does not).
std::string file_url_key(std::string_view url);

// 64 lower-case hex digits of the SHA-256 of the key. A sender influences the URL, so a
// weak hash would let a chosen URL take over another file's cache name.
std::string cache_file_stem(std::string_view key);

// The per-user cache folder ("DuvuvuraZazi/cache" in the local data folder), created on
// every call (a failure is ignored: reads then miss and writes fail silently).
std::filesystem::path media_cache_dir();

// The cache folder joined with the stem of the URL's key and ".bin".
std::filesystem::path cache_file_path(const std::filesystem::path& dir, std::string_view url);

}  // namespace zz::media
