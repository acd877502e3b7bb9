#include "media/attachment_files.h"

#include <system_error>

#include "media/attachment_names.h"
#include "media/file_urls.h"
#include "media/media_cache.h"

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
  if (reserved.empty()) return api::ApiError::transport("не удалось создать временный файл");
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
    const std::string text = ec.message();
    fs::remove(unique, ec);
    return api::ApiError::transport(text);
  }
  spawn_cache_eviction(cache_dir);
  return path;
}

namespace {

// A copy for the user: readable, never executable, whatever the cache file's mode.
std::optional<std::string> copy_plain(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) return ec.message();
  fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::replace, ec);
  return std::nullopt;
}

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
    // The name is free, or already holds these very bytes (a second click reuses it).
    const fs::path target = downloads_target(downloads, job.file_name, cached.value());
    std::error_code ec;
    if (!fs::exists(target, ec)) {
      if (auto failed = copy_plain(cached.value(), target)) {
        out.error = api::ApiError::transport(*failed);
        return out;
      }
    }
    out.path = target;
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
  out.path = downloads / job.file_name;
  if (auto failed = copy_plain(cached.value(), out.path)) {
    out.error = api::ApiError::transport(*failed);
    return out;
  }
  desktop.show_in_folder(out.path);
  out.shown = SaveOutcome::Shown::in_folder;
  return out;
}

std::optional<std::string> save_result_toast(const SaveOutcome& outcome) {
  if (outcome.error) return "Не удалось скачать: " + api::api_error_text(*outcome.error);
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
