#include "media/attachment_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <iterator>
#include <system_error>

#include "desktop_files/desktop_files.h"
#include "model/text.h"
#include "platform/file_read.h"
#include "platform/folders.h"

namespace zz::media {

namespace fs = std::filesystem;

namespace {

// As much of a block as the file still has (0 at its end), -1 on a read error.
ssize_t read_block(int fd, char* out, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, out + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Whether two regular files hold the same bytes; anything else (a pipe, a device link in the
// downloads folder) is never the same, and is never waited on.
bool same_bytes(const fs::path& a, const fs::path& b) {
  const int fa = platform::open_regular_file(a);
  const int fb = fa < 0 ? -1 : platform::open_regular_file(b);
  struct stat sa {
  }, sb{};
  bool same = fa >= 0 && fb >= 0 && ::fstat(fa, &sa) == 0 && ::fstat(fb, &sb) == 0 && sa.st_size == sb.st_size;
  char ba[1 << 14], bb[1 << 14];
  while (same) {
    const ssize_t na = read_block(fa, ba, sizeof ba);
    const ssize_t nb = read_block(fb, bb, sizeof bb);
    if (na < 0 || na != nb || !std::equal(ba, ba + na, bb)) same = false;
    if (na <= 0) break;
  }
  if (fa >= 0) ::close(fa);
  if (fb >= 0) ::close(fb);
  return same;
}

}  // namespace

bool opens_in_program(std::string_view file_name) {
  // Judged by the extension only: a name that is nothing but "pdf" or ".pdf" has none, and the
  // desktop would judge such a file by its content instead.
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == file_name.size()) return false;
  const std::string mime = desktop_files::mime_type_for(file_name);
  const auto starts = [&](std::string_view p) { return mime.compare(0, p.size(), p) == 0; };
  return starts("image/") || starts("video/") || starts("audio/") || mime == "application/pdf" || mime == "text/plain";
}

fs::path media_downloads_path() { return platform::downloads_dir() / "Duvuvura"; }

fs::path downloads_target(const fs::path& dir, const std::string& name, const fs::path& source) {
  const fs::path plain = dir / name;
  const std::string stem = fs::path(name).stem().string();
  const std::string ext = fs::path(name).extension().string();
  for (int n = 0;; ++n) {
    fs::path candidate = n == 0 ? plain : dir / (stem + " (" + std::to_string(n) + ")" + ext);
    std::error_code ec;
    if (!fs::exists(candidate, ec) || same_bytes(candidate, source)) return candidate;
  }
}

}  // namespace zz::media
