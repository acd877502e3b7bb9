#include "media/media_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#include "media/file_urls.h"
#include "platform/file_read.h"
#include "platform/threads.h"

namespace zz::media {

namespace fs = std::filesystem;

namespace {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string random_suffix() {
  static thread_local std::mt19937_64 gen{std::random_device{}() ^
                                          static_cast<std::uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()))};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  std::uint64_t v = gen();
  for (int i = 0; i < 12; ++i, v >>= 4) s += kHex[v & 15];
  return s;
}

}  // namespace

fs::path exclusive_temp_beside(const fs::path& target) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    fs::path candidate = target;
    candidate += "." + random_suffix() + ".part";
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

api::ApiResult<std::string> cached_bytes_download(const fs::path& dir, const FetchBytes& fetch, std::string_view url,
                                                  std::uint64_t limit) {
  const fs::path path = cache_file_path(dir, url);
  // Only a regular entry no larger than the whole cache may be is taken (callers with other
  // limits share entries, so it is not this caller's limit): a link to a device in its place
  // would fill the memory, a pipe would hold the reader for good. Anything else is fetched
  // again, and the new entry takes its name.
  platform::FileRead cached = platform::read_regular_file(path, kCacheCapBytes);
  if (cached.outcome == platform::FileRead::Outcome::read && !cached.bytes.empty()) return std::move(cached.bytes);

  auto fetched = fetch(url, limit);
  if (!fetched) return fetched;

  const fs::path temp = exclusive_temp_beside(path);
  if (!temp.empty()) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    bool ok = fd >= 0 && write_all(fd, fetched.value());
    if (fd >= 0) ok = (::close(fd) == 0) && ok;
    std::error_code ec;
    if (ok) fs::rename(temp, path, ec);
    if (!ok || ec) fs::remove(temp, ec);
  }
  spawn_cache_eviction(dir);
  return fetched;
}

void discard_cached_file(const fs::path& dir, std::string_view url) {
  std::error_code ec;
  fs::remove(cache_file_path(dir, url), ec);
}

void evict_media_cache(const fs::path& dir, std::uint64_t cap, fs::file_time_type now) {
  struct Entry {
    fs::file_time_type time;
    std::uint64_t size;
    fs::path path;
  };
  std::vector<Entry> entries;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    std::error_code e1, e2;
    const auto time = it->last_write_time(e1);
    const auto size = it->is_regular_file(e2) ? it->file_size(e2) : 0;
    if (e1 || e2) continue;
    // A download's temporary file is no cache entry: it counts for nothing, is left alone while
    // it may still be written, and goes once it is stale.
    if (is_download_temporary(it->path())) {
      std::error_code rm;
      if (now - time >= kWriteGrace) fs::remove(it->path(), rm);
      continue;
    }
    entries.push_back({time, size, it->path()});
  }
  std::uint64_t total = 0;
  for (const auto& e : entries) total += e.size;
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });
  for (const auto& e : entries) {
    if (total <= cap) break;
    std::error_code rm;
    if (fs::remove(e.path, rm) && !rm) total -= std::min(total, e.size);
  }
}

bool is_download_temporary(const fs::path& path) {
  const fs::path ext = path.extension();
  if (ext != ".part" && ext != ".dl") return false;
  // "<name>.<12 hex digits>.part" (exclusive_temp_beside) or its ".dl" twin; a cached
  // attachment whose own extension is "part" has no such suffix before it.
  const std::string suffix = path.stem().extension().string();
  return suffix.size() == 13 && suffix.find_first_not_of("0123456789abcdef", 1) == std::string::npos;
}

void remove_leftover_downloads(const fs::path& dir, fs::file_time_type started) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    if (!is_download_temporary(it->path())) continue;
    std::error_code e;
    const auto time = it->last_write_time(e);
    if (e || time >= started) continue;  // written in this run: a download still going
    fs::remove(it->path(), e);
  }
}

void spawn_cache_eviction(const fs::path& dir) {
  static std::once_flag once;
  std::call_once(once, [&dir] {
    platform::WorkerPool::program().submit(nullptr,
                                           [dir] { evict_media_cache(dir, kCacheCapBytes, fs::file_time_type::clock::now()); });
  });
}

}  // namespace zz::media
