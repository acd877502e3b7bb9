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

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view ext = name.substr(dot + 1);
  if (ext.empty() || ext.size() > 5) return {};
  std::string out;
  for (char c : ext) {
    if (!is_alnum(c)) return {};
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

// The length of the UTF-8 sequence starting with this byte (1 for stray bytes).
std::size_t sequence_length(unsigned char c) {
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}

bool same_bytes(const fs::path& a, const fs::path& b) {
  std::error_code e1, e2;
  if (fs::file_size(a, e1) != fs::file_size(b, e2) || e1 || e2) return false;
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  return std::equal(std::istreambuf_iterator<char>(fa), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(fb), std::istreambuf_iterator<char>());
}

}  // namespace

std::string attachment_extension(std::string_view file_name, std::string_view file_url) {
  if (auto ext = extension_of(file_name); !ext.empty()) return ext;
  std::string_view path = file_url.substr(0, file_url.find_first_of("?#"));
  // Only the last path segment names the file; a dot in the host or a folder does not.
  if (const auto slash = path.rfind('/'); slash != std::string_view::npos) path = path.substr(slash + 1);
  return extension_of(path);
}

std::string safe_file_name(std::string_view name, std::string_view fallback) {
  std::string cleaned;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto u = static_cast<unsigned char>(name[i]);
    // C1 controls (U+0080..U+009F) are two bytes in UTF-8: C2 80..C2 9F.
    if (u == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(name[i + 1]) >= 0x80) {
      cleaned += '_';
      ++i;
    } else if (u < 0x20 || u == 0x7F || std::string_view("<>:\"/\\|?*").find(name[i]) != std::string_view::npos) {
      cleaned += '_';
    } else {
      cleaned += name[i];
    }
  }
  std::string_view trimmed = model::trim_white_space(cleaned);
  while (!trimmed.empty() && trimmed.front() == '.') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == '.') trimmed.remove_suffix(1);
  if (trimmed.empty()) return std::string(fallback);
  std::string out;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < trimmed.size() && chars < 120;) {
    const std::size_t len = std::min(sequence_length(static_cast<unsigned char>(trimmed[i])), trimmed.size() - i);
    // A file name holds at most 255 bytes here.
    if (out.size() + len > 255) break;
    out.append(trimmed.substr(i, len));
    i += len;
    ++chars;
  }
  return out;
}

bool opens_in_program(std::string_view file_name) {
  const std::string mime = desktop_files::mime_type_for(file_name);
  const auto starts = [&](std::string_view p) { return mime.compare(0, p.size(), p) == 0; };
  return starts("image/") || starts("video/") || starts("audio/") || mime == "application/pdf" || mime == "text/plain";
}

fs::path media_downloads_dir() {
  const fs::path dir = platform::downloads_dir() / "Duvuvura";
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir;
}

fs::path downloads_target(const fs::path& dir, const std::string& name, const fs::path& source) {
  const fs::path plain = dir / name;
  const std::string stem = fs::path(name).stem().string();
  const std::string ext = fs::path(name).extension().string();
  for (int n = 0;; ++n) {
    const fs::path candidate = n == 0 ? plain : dir / (stem + " (" + std::to_string(n) + ")" + ext);
    std::error_code ec;
    if (!fs::exists(candidate, ec) || same_bytes(candidate, source)) return candidate;
  }
}

}  // namespace zz::media
