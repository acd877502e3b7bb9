#include "media/attachment_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "media/attachment_names.h"
#include "media/file_urls.h"
#include "media/media_cache.h"
#include "platform/file_read.h"
#include "platform/folders.h"

namespace zz::media {

namespace fs = std::filesystem;

api::ApiResult<fs::path> cached_file_download(const fs::path& cache_dir, const DownloadToFile& download,
                                              std::string_view url, std::string_view extension, std::uint64_t limit) {
  fs::path path = cache_file_path(cache_dir, url);
  path.replace_extension(extension.empty() ? std::string("bin") : std::string(extension));
  std::error_code ec;
  if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0 && !ec) return path;

  // The download streams into "<unique>.part" (reserved here, exclusively) and moves it onto
  // "<unique>.dl"; only a complete file is renamed onto the shared name.
  const fs::path reserved = exclusive_temp_beside(path);
  if (reserved.empty()) return api::local_file_error(errno);
  fs::path unique = reserved;
  unique.replace_extension("dl");
  auto result = download(url, unique, limit);
  if (!result) {
    fs::remove(reserved, ec);
    fs::remove(unique, ec);
    return result.error();
  }
  fs::rename(unique, path, ec);
  if (ec) {
    const int err = ec.value();
    fs::remove(unique, ec);
    return api::local_file_error(err);
  }
  spawn_cache_eviction(cache_dir);
  return path;
}

namespace {

// The hidden temporary files of copies being made into the downloads folder.
constexpr std::string_view kSavePrefix = ".duvuvura-save";

// Writes `from`'s bytes into the open `fd` and onto the disk: 0, or the errno of the failure.
int copy_bytes(const fs::path& from, int fd) {
  const int in = platform::open_regular_file(from);
  if (in < 0) return errno;
  std::array<char, 64 * 1024> block{};
  int err = 0;
  for (;;) {
    const ssize_t n = ::read(in, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) err = errno;
      break;
    }
    for (ssize_t done = 0; done < n && err == 0;) {
      const ssize_t w = ::write(fd, block.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno != EINTR) err = errno;
      if (w > 0) done += w;
    }
    if (err != 0) break;
  }
  ::close(in);
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  return err;
}

// Gives the finished temporary file `temp` the name `to` unless that name is taken: 0, EEXIST,
// or another errno. A rename that never replaces, or a hard link where the file system has none.
int take_name(const fs::path& temp, const fs::path& to) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(temp.c_str(), to.c_str()) != 0) return errno;
  ::unlink(temp.c_str());
  return 0;
}

}  // namespace

api::ApiResult<fs::path> copy_into_folder(const fs::path& from, const fs::path& dir, const std::string& name,
                                          bool reuse_equal) {
  std::error_code ec;
  // Made here, where its failure is told: made beforehand with the error dropped, a read-only
  // downloads folder was told as the "no such file" of the copy's first step.
  fs::create_directories(dir, ec);
  if (ec) return api::local_file_error(ec.value());
  if (reuse_equal) {
    const fs::path equal = downloads_target(dir, name, from);
    if (fs::exists(equal, ec)) return equal;
  }
  const fs::path temp = exclusive_temp_beside(dir / kSavePrefix);
  if (temp.empty()) return api::local_file_error(errno);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    const int err = errno;
    fs::remove(temp, ec);
    return api::local_file_error(err);
  }
  // A copy for the user: readable, never executable, whatever the cache file's mode.
  ::fchmod(fd, 0644);
  int err = copy_bytes(from, fd);
  if (::close(fd) != 0 && err == 0) err = errno;
  const std::string stem = fs::path(name).stem().string();
  const std::string ext = fs::path(name).extension().string();
  for (int n = 0; err == 0; ++n) {
    const fs::path candidate = n == 0 ? dir / name : dir / (stem + " (" + std::to_string(n) + ")" + ext);
    err = take_name(temp, candidate);
    if (err == 0) {
      platform::sync_folder(dir);
      return candidate;
    }
    if (err == EEXIST && n < 100000) err = 0;
  }
  fs::remove(temp, ec);
  return api::local_file_error(err);
}

void remove_unfinished_copies(const fs::path& dir, fs::file_time_type started) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const std::string file = it->path().filename().string();
    if (file.compare(0, kSavePrefix.size(), kSavePrefix) != 0 || !is_download_temporary(it->path())) continue;
    std::error_code e;
    const auto time = it->last_write_time(e);
    if (e || time >= started) continue;  // written in this run: a copy still going
    fs::remove(it->path(), e);
  }
}

namespace {

SaveOutcome open_or_show(SaveOutcome out, const FileDesktop& desktop) {
  if (opens_in_program(out.path.filename().string())) {
    out.shown = desktop.open(out.path) == platform::OpenResult::opened ? SaveOutcome::Shown::opened
                                                                        : SaveOutcome::Shown::no_program;
  } else {
    desktop.show_in_folder(out.path);
    out.shown = SaveOutcome::Shown::in_folder;
  }
  return out;
}

}  // namespace

SaveOutcome save_attachment_worker(const AttachmentJob& job, const fs::path& cache_dir, const fs::path& downloads,
                                   const DownloadToFile& download, const FileDesktop& desktop) {
  SaveOutcome out;
  out.save = job.save;
  auto cached = cached_file_download(cache_dir, download, job.url, job.extension, kAttachmentLimit);
  if (!cached) {
    out.error = cached.error();
    return out;
  }
  out.path = cached.value();
  // What is handed to a program is judged by the name of the file handed over. The cache file
  // is named by the extension read from the message's name or address, which may disagree
  // with the name the file is saved under: it is opened straight from the cache only when both
  // names are of a kind that is shown. Anything else is copied where the user sees it and
  // judged again by the copy's own name.
  const bool copy = job.save || !opens_in_program(job.file_name) || !opens_in_program(cached.value().filename().string());
  if (copy) {
    // A name that already holds these very bytes is reused (a second click), any other file
    // there is kept and the copy takes the next free name.
    auto copied = copy_into_folder(cached.value(), downloads, job.file_name, true);
    if (!copied) {
      out.error = copied.error();
      return out;
    }
    out.path = copied.value();
    out.save = true;
  }
  return open_or_show(std::move(out), desktop);
}

SaveOutcome save_to_downloads_worker(const AttachmentJob& job, const fs::path& cache_dir, const fs::path& downloads,
                                     const DownloadToFile& download, const FileDesktop& desktop) {
  SaveOutcome out;
  out.save = true;
  auto cached = cached_file_download(cache_dir, download, job.url, job.extension, kAttachmentLimit);
  if (!cached) {
    out.error = cached.error();
    return out;
  }
  // Never over another file: a taken name gets the next free one, and the notice names it.
  auto copied = copy_into_folder(cached.value(), downloads, job.file_name, false);
  if (!copied) {
    out.error = copied.error();
    return out;
  }
  out.path = copied.value();
  desktop.show_in_folder(out.path);
  out.shown = SaveOutcome::Shown::in_folder;
  return out;
}

std::optional<std::string> save_result_toast(const SaveOutcome& outcome) {
  if (outcome.error) return api::failure_notice("Не удалось скачать: ", *outcome.error);
  switch (outcome.shown) {
    case SaveOutcome::Shown::no_program:
      return "Файл сохранён, но Windows не нашла программу: " + outcome.path.string();
    case SaveOutcome::Shown::in_folder:
      return "Сохранено: " + outcome.path.string();
    case SaveOutcome::Shown::opened:
      if (outcome.save) return "Сохранено: " + outcome.path.string();
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace zz::media
