#pragma once

// Received files on disk: their cached download, and what a click or the menu's save does
// with them. The sender chooses the name, so a file is handed to a program only when its
// kind is shown rather than run (opens_in_program); any other is saved to the downloads
// folder and shown in its folder. Runs on worker threads; the desktop calls are injected.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "api/api_error.h"
#include "platform/desktop_open.h"

namespace zz::media {

inline constexpr std::uint64_t kAttachmentLimit = 2'147'483'648ull;
inline constexpr std::uint64_t kOpenInProgramLimit = 104'857'600;

// A streamed GET into a file (api::download_url_to_file over the shared client).
using DownloadToFile =
    std::function<api::ApiResult<std::uint64_t>(std::string_view url, const std::filesystem::path& target, std::uint64_t limit)>;

// The desktop's part: open a file in its program, show a file in its folder.
struct FileDesktop {
  std::function<platform::OpenResult(const std::filesystem::path&)> open;
  std::function<void(const std::filesystem::path&)> show_in_folder;
};

// The cache file of the URL with the attachment's extension ("bin" without one): reused
// when present and not empty, else downloaded through a temporary file of its own and
// renamed into place when complete.
api::ApiResult<std::filesystem::path> cached_file_download(const std::filesystem::path& cache_dir,
                                                           const DownloadToFile& download, std::string_view url,
                                                           std::string_view extension, std::uint64_t limit);

// Copies `from` into `dir` as `name`, or as "stem (1).ext", "stem (2).ext", ... when taken: the
// bytes go to a hidden temporary file in `dir`, reach the disk, and only then take the first
// free name, with a rename that never replaces another file. A kill leaves no short file under
// a real name. With reuse_equal a name already holding these very bytes is returned as it is.
// `dir` is made when missing. A failure is told as the disk's (api::local_file_error): a
// folder that cannot be made for the same reason as one that cannot be written.
api::ApiResult<std::filesystem::path> copy_into_folder(const std::filesystem::path& from,
                                                       const std::filesystem::path& dir, const std::string& name,
                                                       bool reuse_equal);

// Removes the temporary files of copies a kill cut short, those written before `started`.
void remove_unfinished_copies(const std::filesystem::path& dir, std::filesystem::file_time_type started);

struct AttachmentJob {
  std::string url;        // absolute
  std::string extension;  // may be empty
  std::string file_name;  // safe_file_name already applied
  bool save = false;      // kind "file": a copy goes to the downloads folder
};

struct SaveOutcome {
  std::optional<api::ApiError> error;
  std::filesystem::path path;
  enum class Shown { opened, no_program, in_folder } shown = Shown::opened;
  bool save = false;
};

// A click on a non-picture attachment: download (or reuse) it, copy it to the downloads
// folder when saving (an equal file there is reused, a different one kept and a numbered
// name used), then open it in its program or, for kinds that could run, show it in its
// folder instead.
SaveOutcome save_attachment_worker(const AttachmentJob& job, const std::filesystem::path& cache_dir,
                                   const std::filesystem::path& downloads, const DownloadToFile& download,
                                   const FileDesktop& desktop);

// The message menu's save: a copy under the name, or the next free one when taken (never over
// another file); its folder is shown.
SaveOutcome save_to_downloads_worker(const AttachmentJob& job, const std::filesystem::path& cache_dir,
                                     const std::filesystem::path& downloads, const DownloadToFile& download,
                                     const FileDesktop& desktop);

// The toast of an outcome, nothing for a file opened without saving.
std::optional<std::string> save_result_toast(const SaveOutcome& outcome);

}  // namespace zz::media
