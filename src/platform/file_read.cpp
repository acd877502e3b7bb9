#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zz::platform {
namespace {

// Opens without blocking (a pipe's open waits for a writer otherwise) and checks the opened
// file's kind: -1 with errno for anything but a regular file.
int open_checked(const std::filesystem::path& path, bool follow_link, struct stat& st) {
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow_link ? 0 : O_NOFOLLOW);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return -1;
  int kind_error = 0;
  if (::fstat(fd, &st) != 0)
    kind_error = errno;
  else if (S_ISDIR(st.st_mode))
    kind_error = EISDIR;
  else if (!S_ISREG(st.st_mode))
    kind_error = ENODEV;  // a pipe, socket or device: nothing a program wrote to disk
  if (kind_error == 0) return fd;
  ::close(fd);
  errno = kind_error;
  return -1;
}

}  // namespace

FileRead read_regular_file(const std::filesystem::path& path, std::size_t limit, bool follow_link) {
  FileRead result;
  const auto unreadable = [&result](int err) {
    result.outcome = FileRead::Outcome::unreadable;
    result.error = err;
    result.bytes.clear();
    return result;
  };
  struct stat st {};
  const int fd = open_checked(path, follow_link, st);
  if (fd < 0) {
    if (errno == ENOENT) return result;
    return unreadable(errno);
  }
  if (st.st_size > 0 && static_cast<std::uintmax_t>(st.st_size) > limit) {
    ::close(fd);
    return unreadable(EFBIG);
  }
  if (st.st_size > 0) result.bytes.reserve(static_cast<std::size_t>(st.st_size));
  // The size is counted as it is read too: a file that grows meanwhile, or one whose size the
  // system does not know beforehand, still stops at the limit.
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int read_error = errno;
      ::close(fd);
      return unreadable(read_error);
    }
    if (n == 0) break;
    if (result.bytes.size() + static_cast<std::size_t>(n) > limit) {
      ::close(fd);
      return unreadable(EFBIG);
    }
    result.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  result.outcome = FileRead::Outcome::read;
  result.owner = static_cast<std::uint32_t>(st.st_uid);
  result.mode = static_cast<std::uint32_t>(st.st_mode);
  return result;
}

int open_regular_file(const std::filesystem::path& path) {
  struct stat st {};
  const int fd = open_checked(path, true, st);
  if (fd < 0) return -1;
  // A regular file's reads never block anyway; the flag is taken off for readers that expect
  // a plain descriptor.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

int regular_file_error(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  return S_ISREG(st.st_mode) ? 0 : ENODEV;
}

std::filesystem::path regular_file_behind_links(const std::filesystem::path& path) {
  std::filesystem::path at = path;
  // As many links as the system itself follows in one path before it gives up (ELOOP).
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) return path;
    if (!S_ISLNK(st.st_mode)) return S_ISREG(st.st_mode) ? at : path;
    std::error_code ec;
    const std::filesystem::path to = std::filesystem::read_symlink(at, ec);
    if (ec || to.empty()) return path;
    // A relative link names a place from the folder the link is in.
    at = to.is_absolute() ? to : at.parent_path() / to;
  }
  return path;
}

}  // namespace zz::platform
