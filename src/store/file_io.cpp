#include "store/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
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

void sync_folder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool write_file_replacing(const std::filesystem::path& target, std::string_view bytes,
                          bool owner_only) {
  const std::filesystem::path tmp = temp_path_for(target);
  const mode_t mode = owner_only ? 0600 : 0644;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return false;
  // A write that fails takes its temporary file with it, keeping the failure's errno: a full
  // or refusing disk leaves the old file alone and nothing empty beside it.
  const auto fail = [&tmp] {
    const int err = errno;
    ::unlink(tmp.c_str());
    errno = err;
    return false;
  };
  // A stale temporary file from an earlier run keeps its old mode; narrow it again.
  if (owner_only) ::fchmod(fd, 0600);
  bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
  int err = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    errno = err;
    return fail();
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) return fail();
  sync_folder(target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path());
  return true;
}

bool ensure_folder(const std::filesystem::path& folder) { return platform::make_private_folder(folder); }

}  // namespace zz::store
