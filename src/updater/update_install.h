#pragma once

// Downloading, checking and swapping in a new program file. The new file is downloaded
// beside the running one ("<program>.exe.new"), its SHA-256 must match the offer before it is
// kept, and the install moves the running file aside ("<program>.exe.old"), renames the new
// one into its place and starts it with "--updated" (and "--background" when the window is
// hidden). The next start deletes the ".exe.old" file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "updater/update_check.h"

namespace zz::updater {

// Download limit when the manifest gives no size.
inline constexpr std::uint64_t kDefaultUpdateLimit = 104857600;  // 100 MiB

// The program's own path with the extension of its file name replaced ("app.exe" ->
// "app.exe.new"; a name without an extension gets it added).
std::filesystem::path new_program_path(const std::filesystem::path& program);
std::filesystem::path old_program_path(const std::filesystem::path& program);

// The running program file (the target of /proc/self/exe), or why it is unknown in the
// user's words ("не удалось узнать путь к программе (файл не найден)").
struct ProgramPath {
  std::filesystem::path path;
  std::string error;  // set when the path is unknown
};
ProgramPath running_program_path();

// The byte limit of an offer's download: its size + 1024 when it has one, else 100 MiB.
std::uint64_t update_download_limit(std::uint64_t offered_size);

// SHA-256 of a whole file as 64 lowercase hexadecimal digits, read in 64 KiB blocks into one
// buffer; nullopt with `error` set when the file cannot be opened or read, in the user's words
// ("не удалось прочитать файл (нет доступа к файлу)", api::local_read_error).
std::optional<std::string> file_sha256_hex(const std::filesystem::path& file, std::string* error);

// Empty when the program's folder lets this user create and rename files in it; otherwise
// why not, whole: "нет доступа к папке программы" for a folder owned by a package manager or a
// read-only mount, "папка программы не найдена", else "папка программы недоступна: " and the
// disk reason of a folder (api::local_file_reason).
std::string program_folder_problem(const std::filesystem::path& program);

struct UpdateDownloadJob {
  UpdateOffer offer;
  std::shared_ptr<api::ApiClient> client;
  bool install_now = false;
};

struct UpdateDownloadOutcome {
  std::string version;                  // the offer's version
  std::optional<std::filesystem::path> downloaded;  // the verified "exe.new" on success
  std::string text;                     // the failure's text otherwise
  bool install_now = false;

  bool ok() const { return downloaded.has_value(); }
};

// Downloads the offer to new_program_path(program) and checks its SHA-256. A mismatch
// deletes the download. The running program file is never touched and nothing is started.
UpdateDownloadOutcome download_update(const UpdateDownloadJob& job, const ProgramPath& program);

// Worker thread body: download_update for the running program, its outcome handed to
// `deliver`. The client handle is released when the body returns.
void update_download_worker(UpdateDownloadJob job, std::function<void(UpdateDownloadOutcome)> deliver);

// Starts a program with these arguments after its path, detached, with this process's
// environment and working folder and none of its open files beyond the standard three.
// Empty on success, else why not in the user's words ("файл не найден", "нет доступа к файлу",
// "файл не является программой для этой системы").
using ProgramStarter = std::function<std::string(const std::filesystem::path& program,
                                                 const std::vector<std::string>& arguments)>;
std::string start_detached_program(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// The arguments the new program starts with.
std::vector<std::string> restart_arguments(bool background);

// The file swap and the start, undone as far as possible on failure. Empty on success (the
// new program is running and the caller must quit), else the text for the install toast, its
// reason in the user's words (the disk reasons of api/api_error.h):
//   program_folder_problem's text        the folder may not be changed
//   "нет доступа к папке программы: {}"   the program file could not be moved aside
//   "не удалось заменить файл: {}"        the new file could not take its place
//   "новая версия не запустилась: {}"     the new program could not be started
// After a failure the program file is back in place and the new file is back under
// `new_file`, as far as the undo moves succeed.
std::string swap_in_and_start(const std::filesystem::path& program, const std::filesystem::path& new_file,
                              bool background, const ProgramStarter& start);

}  // namespace zz::updater
