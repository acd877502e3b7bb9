#include "store/file_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "platform/folders.h"

namespace zz::store {

std::filesystem::path temp_path_for(const std::filesystem::path& target) {
  std::filesystem::path tmp = target;
  tmp.replace_extension("tmp");
  return tmp;
}

FileRead read_file(const std::filesystem::path& path, std::size_t limit) {
  return platform::read_regular_file(path, limit);
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  FileRead read = read_file(path);
  if (read.outcome != FileRead::Outcome::read) return std::nullopt;
  return std::move(read.bytes);
}

bool remove_file(const std::filesystem::path& path) {
  // unlink never takes a folder, empty or not.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  return false;
}

std::string file_failure_text(const std::filesystem::path& path, int err) {
  return path.filename().string() + ": " + std::generic_category().message(err);
}

namespace {

bool write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

namespace {

// Writes the bytes into the temporary file `tmp` (open as `fd`, which this closes), flushes
// them to disk and renames it to `file`. A write that fails takes its temporary file with it,
// keeping the failure's errno: a full or refusing disk leaves the old file alone and nothing
// empty beside it.
bool fill_and_rename(int fd, const std::filesystem::path& tmp, const std::filesystem::path& file,
                     std::string_view bytes) {
  bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
  int err = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(tmp.c_str(), file.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    errno = err;
    return false;
  }
  platform::sync_folder(file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path());
  return true;
}

// The regular file a link of ours leads to, in the user's own folder (his dotfiles): replaced
// there with the mode he gave it (readable and writable by him). The temporary name carries
// this process's id and is made afresh, so that it is never a file of his bearing the name.
bool replace_behind_link(const std::filesystem::path& file, std::string_view bytes) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  std::filesystem::path tmp = file;
  tmp += ".tmp" + std::to_string(::getpid());
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
  int fd = ::open(tmp.c_str(), flags, 0600);
  if (fd < 0 && errno == EEXIST) {
    // Left by a killed run that had this process's id: ours by its name.
    ::unlink(tmp.c_str());
    fd = ::open(tmp.c_str(), flags, 0600);
  }
  if (fd < 0) return false;
  // A file the program could not read back would be no better than none: the owner may read
  // and write it whatever else the mode says.
  if (::fchmod(fd, (st.st_mode & 0777) | 0600) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    errno = err;
    return false;
  }
  return fill_and_rename(fd, tmp, file, bytes);
}

}  // namespace

bool write_file_replacing(const std::filesystem::path& target, std::string_view bytes, bool owner_only) {
  // A link to a regular file stays: its target is replaced. Anything else at the name (no
  // file, a dangling link, a link to what is not a regular file) is replaced at the name.
  if (const std::filesystem::path file = platform::regular_file_behind_links(target); file != target)
    return replace_behind_link(file, bytes);
  const std::filesystem::path tmp = temp_path_for(target);
  const mode_t mode = owner_only ? 0600 : 0644;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return false;
  // A stale temporary file from an earlier run keeps its old mode; narrow it again.
  if (owner_only) ::fchmod(fd, 0600);
  return fill_and_rename(fd, tmp, target, bytes);
}

namespace {

// Only a regular file is one of ours: a folder, a link or a pipe of that name is the user's.
bool remove_if_regular(const std::filesystem::path& file) {
  struct stat st {};
  return ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(file.c_str()) == 0;
}

// The process id of "<name>.tmp<digits>", or 0 when `entry` is not such a name.
pid_t temp_owner(std::string_view entry, std::string_view name) {
  constexpr std::string_view kTmp = ".tmp";
  if (entry.size() <= name.size() + kTmp.size() || !entry.starts_with(name) ||
      entry.substr(name.size(), kTmp.size()) != kTmp)
    return 0;
  const std::string_view digits = entry.substr(name.size() + kTmp.size());
  if (digits.size() > 9 || digits.front() == '0') return 0;
  pid_t pid = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

void remove_leftover_temp_files(const std::filesystem::path& folder, std::span<const std::string_view> names) {
  for (std::string_view name : names) remove_if_regular(temp_path_for(folder / name));
}

void remove_temp_files_of_gone_processes(const std::filesystem::path& folder, std::span<const std::string_view> names) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    for (std::string_view name : names) {
      const pid_t pid = temp_owner(entry, name);
      if (pid > 0 && process_gone(pid)) remove_if_regular(it->path());
    }
  }
}

bool ensure_folder(const std::filesystem::path& folder) { return platform::make_private_folder(folder); }

}  // namespace zz::store
