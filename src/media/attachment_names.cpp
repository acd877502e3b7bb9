#include "media/attachment_names.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "model/text.h"
#include "platform/folders.h"
#include "desktop_files/desktop_files.h"

namespace zz::media {

namespace fs = std::filesystem;

namespace {

bool same_bytes(const fs::path& a, const fs::path& b) {
  std::error_code e1, e2;
  if (fs::file_size(a, e1) != fs::file_size(b, e2) || e1 || e2) return false;
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  // Block by block through the streams' own reads: a read error ends as "not the same", where
  // the buffers' iterators would throw it.
  char ba[1 << 14], bb[1 << 14];
  for (;;) {
    fa.read(ba, sizeof ba);
    fb.read(bb, sizeof bb);
    if (fa.bad() || fb.bad() || fa.gcount() != fb.gcount()) return false;
    if (!std::equal(ba, ba + fa.gcount(), bb)) return false;
    if (fa.gcount() < static_cast<std::streamsize>(sizeof ba)) return fa.eof() && fb.eof();
  }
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
