/*
 * Picks MIME types, dropped files and sound paths, and moves files. The functions share no state
 * beyond constants and can be called in any order. File system errors end in a skipped item or
 * false, not an exception. sound_file_candidates only builds paths and does not check that they
 * exist.
 */
#include "desktop_files/desktop_files.h"

#include <cstdlib>
#include <unistd.h>

namespace zz::desktop_files {
namespace {

// Lower-cases ASCII letters and the Kelvin sign (U+212A, which lower-cases to "k");
// other characters stay, since no extension of the table has them.
std::string lower_extension(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, 3, "\xE2\x84\xAA") == 0) {
      out.push_back('k');
      // The sign takes three bytes: two are skipped here, the third by the loop's own step.
      i += 2;
      continue;
    }
    char c = s[i];
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

struct MimeRow {
  const char* ext;
  const char* type;
};

constexpr MimeRow mime_table[] = {
    {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},      {"png", "image/png"},
    {"gif", "image/gif"},         {"webp", "image/webp"},      {"bmp", "image/bmp"},
    {"mp4", "video/mp4"},         {"m4v", "video/mp4"},        {"mov", "video/quicktime"},
    {"avi", "video/x-msvideo"},   {"mkv", "video/x-matroska"}, {"webm", "video/webm"},
    {"mp3", "audio/mpeg"},        {"m4a", "audio/mp4"},        {"ogg", "audio/ogg"},
    {"opus", "audio/ogg"},        {"wav", "audio/wav"},        {"pdf", "application/pdf"},
    {"txt", "text/plain"},        {"zip", "application/zip"},
};

}  // namespace

// "a.b/photo.JPG" becomes "photo.JPG", then "jpg", and gives image/jpeg. Cutting the folders first
// keeps their dots from counting when the name itself has none.
std::string mime_type_for(std::string_view file_name) {
  std::size_t slash = file_name.find_last_of('/');
  if (slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
  std::size_t dot = file_name.rfind('.');
  std::string ext = lower_extension(dot == std::string_view::npos ? file_name : file_name.substr(dot + 1));
  for (const MimeRow& row : mime_table)
    if (ext == row.ext) return row.type;
  return "application/octet-stream";
}

std::vector<std::filesystem::path> dropped_file_paths(const std::vector<std::string>& items) {
  std::vector<std::filesystem::path> out;
  for (std::size_t i = 0; i < items.size() && i < max_dropped_items; ++i) {
    if (items[i].empty()) continue;
    std::error_code ec;
    std::filesystem::path p(items[i]);
    if (std::filesystem::is_regular_file(p, ec) && !ec) out.push_back(p);
  }
  return out;
}

bool move_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  if (!ec) return true;
  // Only a move between file systems goes on to copying; any other failure ends here.
  if (ec != std::errc::cross_device_link) return false;
  // The copy lies beside the target so that the last rename stays within one file system; the
  // process id keeps two processes from using the same name.
  std::filesystem::path tmp = to;
  tmp += ".move" + std::to_string(::getpid());
  if (!std::filesystem::copy_file(from, tmp, std::filesystem::copy_options::overwrite_existing, ec) ||
      ec) {
    std::filesystem::remove(tmp, ec);
    return false;
  }
  std::filesystem::rename(tmp, to, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    return false;
  }
  // The target is complete by now, so a source that cannot be removed still counts as moved.
  std::filesystem::remove(from, ec);
  return true;
}

std::vector<std::filesystem::path> sound_file_candidates(SoundKind kind) {
  // The freedesktop sound theme's event names.
  std::vector<const char*> names;
  switch (kind) {
    case SoundKind::message: names = {"message-new-instant", "message", "bell"}; break;
    case SoundKind::ring_incoming: names = {"phone-incoming-call"}; break;
    case SoundKind::ring_outgoing: names = {"phone-outgoing-calling"}; break;
    case SoundKind::alert: names = {"dialog-warning", "bell"}; break;
  }
  std::vector<std::filesystem::path> dirs;
  if (const char* home = std::getenv("XDG_DATA_HOME"); home != nullptr && *home == '/')
    dirs.emplace_back(home);
  std::string data_dirs = "/usr/local/share:/usr/share";
  if (const char* d = std::getenv("XDG_DATA_DIRS"); d != nullptr && *d != '\0') data_dirs = d;
  std::size_t start = 0;
  // The bound includes the end, so a trailing colon gives one last empty entry, which is skipped:
  // "/a::b:" adds only /a, as b is not absolute.
  while (start <= data_dirs.size()) {
    std::size_t colon = data_dirs.find(':', start);
    std::string dir = data_dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty() && dir.front() == '/') dirs.emplace_back(dir);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  // A name is tried in every folder and with every ending before the next name: "message" in the
  // first folder comes after "message-new-instant" in the last.
  std::vector<std::filesystem::path> out;
  for (const char* name : names)
    for (const auto& dir : dirs)
      for (const char* ext : {".oga", ".ogg", ".wav"})
        out.push_back(dir / "sounds" / "freedesktop" / "stereo" / (std::string(name) + ext));
  return out;
}

}  // namespace zz::desktop_files
