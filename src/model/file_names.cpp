#include "model/file_names.h"

#include <algorithm>

#include "model/text.h"

namespace zz::model {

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
  std::string_view trimmed = cleaned;
  for (std::size_t before = std::string_view::npos; before != trimmed.size();) {
    before = trimmed.size();
    trimmed = trim_white_space(trimmed);
    while (!trimmed.empty() && trimmed.front() == '.') trimmed.remove_prefix(1);
    while (!trimmed.empty() && trimmed.back() == '.') trimmed.remove_suffix(1);
  }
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
  // The cut may leave white space or a dot at the end.
  while (!out.empty()) {
    const std::string_view kept = trim_white_space(out);
    const std::size_t keep = kept.empty() ? 0 : static_cast<std::size_t>(kept.data() - out.data()) + kept.size();
    out.resize(keep);
    if (out.empty() || out.back() != '.') break;
    out.pop_back();
  }
  if (out.empty()) return std::string(fallback);
  return out;
}

}  // namespace zz::model
