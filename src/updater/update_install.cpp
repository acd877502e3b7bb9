#include "updater/update_install.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "api/api_error.h"
#include "api/http_agent.h"
#include "api/url_fetch.h"
#include "platform/file_read.h"

extern char** environ;

namespace zz::updater {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kDigestBlock = 65536;

std::filesystem::path with_extension(const fs::path& program, const char* extension) {
  fs::path p = program;
  p.replace_extension(extension);
  return p;
}

// Every reason the user is told is in the user's words, from the disk reasons the downloads
// and uploads tell too: the system's own texts are English. The program's folder is told with
// the reasons of a folder, the program and the downloaded file with those of a file.
std::string folder_reason(int err) { return api::local_file_reason(err); }
std::string file_reason(int err) { return api::local_read_reason(err); }

// Why a program could not be started: a file the system cannot run, else the file's reason.
std::string start_reason(int err) {
  if (err == ENOEXEC) return "файл не является программой для этой системы";
  return file_reason(err);
}

// rename(2): atomic within one folder, and it replaces an existing target. The folder was
// found open to this user before anything moves, so what fails here is the file.
std::string move_file(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return {};
  return file_reason(errno);
}

// The new file gets the program file's permission bits, and at least read and execute for
// its owner: a download is written without the execute bit.
std::string make_executable_like(const fs::path& file, const fs::path& program) {
  struct stat st{};
  mode_t mode = 0755;
  if (::stat(program.c_str(), &st) == 0) mode = st.st_mode & 0777;
  mode |= S_IRUSR | S_IXUSR;
  if (::chmod(file.c_str(), mode) == 0) return {};
  return file_reason(errno);
}

}  // namespace

fs::path new_program_path(const fs::path& program) { return with_extension(program, "exe.new"); }
fs::path old_program_path(const fs::path& program) { return with_extension(program, "exe.old"); }

ProgramPath running_program_path() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {{}, "не удалось узнать путь к программе (" + file_reason(ec.value()) + ")"};
  return {std::move(p), {}};
}

std::uint64_t update_download_limit(std::uint64_t offered_size) {
  if (offered_size == 0) return kDefaultUpdateLimit;
  // A size near the top of the range must not wrap round to a tiny limit.
  if (offered_size > UINT64_MAX - 1024) return UINT64_MAX;
  return offered_size + 1024;
}

std::optional<std::string> file_sha256_hex(const fs::path& file, std::string* error) {
  // The downloaded package: a pipe or a device in its place is no package, and never waited on.
  const int fd = platform::open_regular_file(file);
  if (fd < 0) {
    if (error) *error = api::api_error_text(api::local_read_error(errno));
    return std::nullopt;
  }
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
  std::vector<unsigned char> buffer(kDigestBlock);
  while (ok) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (error) *error = api::api_error_text(api::local_read_error(errno));
      ok = false;
      break;
    }
    if (n == 0) break;
    ok = EVP_DigestUpdate(ctx, buffer.data(), static_cast<std::size_t>(n)) == 1;
  }
  ::close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (ok) ok = EVP_DigestFinal_ex(ctx, digest, &length) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok) {
    if (error && error->empty()) *error = "не удалось вычислить контрольную сумму";
    return std::nullopt;
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 0x0F]);
  }
  return out;
}

std::string program_folder_problem(const fs::path& program) {
  fs::path folder = program.parent_path();
  if (folder.empty()) folder = ".";
  if (::access(folder.c_str(), W_OK | X_OK) == 0) return {};
  // Each reason said once: "нет доступа к папке программы", not that and the folder's own
  // "нет доступа к папке" after it.
  switch (const int err = errno) {
    case EACCES:
    case EPERM:
    case EROFS:
      return "нет доступа к папке программы";
    case ENOENT:
      return "папка программы не найдена";
    default:
      return "папка программы недоступна: " + folder_reason(err);
  }
}

UpdateDownloadOutcome download_update(const UpdateDownloadJob& job, const ProgramPath& program) {
  UpdateDownloadOutcome out;
  out.version = job.offer.version;
  out.install_now = job.install_now;
  auto fail = [&](std::string text) {
    out.text = std::move(text);
    return out;
  };

  if (!program.error.empty()) return fail(program.error);
  // Installed where this user may not write (a package manager's folder): say so now
  // rather than after a download that could never be installed.
  if (std::string problem = program_folder_problem(program.path); !problem.empty()) return fail(problem);
  if (!job.client) return fail("нет клиента");
  // The offer passed the host rule at the check; a job built any other way gets it too.
  if (!api::url_is_on_host(job.offer.url, job.client->host()))
    return fail("адрес обновления не на " + job.client->host());

  const fs::path target = new_program_path(program.path);
  auto downloaded = api::download_url_to_file(*job.client, job.offer.url, target, update_download_limit(job.offer.size));
  if (!downloaded) {
    // A disk failure follows the toast's own "Обновление не скачалось: " as its reason alone.
    const api::ApiError& error = downloaded.error();
    if (error.is_local_file() && error.disk_error != 0) return fail(folder_reason(error.disk_error));
    return fail(api::api_error_text(error));
  }

  std::string read_error;
  auto digest = file_sha256_hex(target, &read_error);
  if (!digest) return fail(read_error);
  if (*digest != job.offer.sha256) {
    std::error_code ignored;
    fs::remove(target, ignored);
    return fail("контрольная сумма не совпала — файл не установлен");
  }
  out.downloaded = target;
  return out;
}

void update_download_worker(UpdateDownloadJob job, std::function<void(UpdateDownloadOutcome)> deliver) {
  UpdateDownloadOutcome outcome = download_update(job, running_program_path());
  job.client.reset();
  if (deliver) deliver(std::move(outcome));
}

std::vector<std::string> restart_arguments(bool background) {
  std::vector<std::string> args{"--updated"};
  if (background) args.push_back("--background");
  return args;
}

std::string start_detached_program(const fs::path& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> owned;
  owned.reserve(arguments.size() + 1);
  owned.push_back(program.string());
  owned.insert(owned.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) return start_reason(rc);
  if (int rc = posix_spawnattr_init(&attributes); rc != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return start_reason(rc);
  }
  // The new instance must not hold the old one's sockets, locks or files open.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // Nor inherit a blocked or ignored signal set (a toolkit may ignore SIGPIPE, say).
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const int rc = posix_spawn(&pid, owned.front().c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? std::string() : start_reason(rc);
}

std::string swap_in_and_start(const fs::path& program, const fs::path& new_file, bool background,
                              const ProgramStarter& start) {
  // A folder this user may not change (a package manager's) is reported, not tried.
  if (std::string e = program_folder_problem(program); !e.empty()) return e;

  const fs::path old = old_program_path(program);
  std::error_code ignored;
  fs::remove(old, ignored);

  // Before anything moves: a file that cannot be made executable cannot replace the program.
  if (std::string e = make_executable_like(new_file, program); !e.empty()) return "не удалось заменить файл: " + e;

  if (std::string e = move_file(program, old); !e.empty()) return "нет доступа к папке программы: " + e;
  if (std::string e = move_file(new_file, program); !e.empty()) {
    move_file(old, program);
    return "не удалось заменить файл: " + e;
  }
  const std::string e = start ? start(program, restart_arguments(background))
                              : std::string("запуск программы недоступен");
  if (!e.empty()) {
    move_file(program, new_file);
    move_file(old, program);
    return "новая версия не запустилась: " + e;
  }
  return {};
}

}  // namespace zz::updater
