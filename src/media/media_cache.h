#pragma once

// The disk cache of server files shared by the image loader, voice playback and the
// attachment download. Each file is the downloaded bytes under its key's name; presence
// is the only record. Any thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "api/api_error.h"

namespace zz::media {

// A GET of a URL into memory with a byte limit (api::fetch_url_bytes over the shared client;
// tests give a stand-in).
using FetchBytes = std::function<api::ApiResult<std::string>(std::string_view url, std::uint64_t limit)>;

// The cap of the cache folder's total size.
inline constexpr std::uint64_t kCacheCapBytes = 314'572'800;
// A temporary file touched this recently is taken to be still written and is not evicted.
inline constexpr std::chrono::minutes kWriteGrace{10};

// The cached bytes of the URL (a non-empty regular file no larger than the cache's cap; not
// held to `limit`, as entries are shared by callers of other limits), else the download through
// `fetch`, stored in the cache, after which the one-time eviction of this run starts.
// Each download writes its own exclusively created temporary file and renames it over the
// cache name only when complete, so concurrent downloads of one file never tear it.
api::ApiResult<std::string> cached_bytes_download(const std::filesystem::path& dir, const FetchBytes& fetch,
                                                  std::string_view url, std::uint64_t limit);

// Removes the cache file of a URL (a body that turned out not to be what it claimed).
void discard_cached_file(const std::filesystem::path& dir, std::string_view url);

// A new, exclusively created temporary file beside `target` ("<name>.<random>.part"), or an
// empty path when none could be made.
std::filesystem::path exclusive_temp_beside(const std::filesystem::path& target);

// Whether a file of the cache folder is a download's temporary file ("<name>.<12 hex>.part"
// or ".dl"), not a cache entry.
bool is_download_temporary(const std::filesystem::path& path);

// One pass over the folder: while the total size of the entries exceeds `cap`, deletes
// entries oldest first (stable by listing order on equal times). Temporary files are no
// entries: they never count; those not written within kWriteGrace of `now` are removed.
void evict_media_cache(const std::filesystem::path& dir, std::uint64_t cap,
                       std::filesystem::file_time_type now);

// Removes the temporary files of downloads (".part", ".dl") last written before `started`: at
// start-up, what a run that ended during a download left behind.
void remove_leftover_downloads(const std::filesystem::path& dir, std::filesystem::file_time_type started);

// Starts one eviction pass over `dir` on a background thread the first time it is called in
// a run; does nothing afterwards.
void spawn_cache_eviction(const std::filesystem::path& dir);

}  // namespace zz::media
