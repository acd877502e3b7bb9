#include "platform/folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/file_read.h"

namespace zz::platform {
namespace {

// A non-empty environment value, or an empty path.
std::filesystem::path env_path(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return {};
  return std::filesystem::path(v);
}

// XDG base-directory variables only count when they hold an absolute path.
std::filesystem::path xdg_or(const char* name, const std::filesystem::path& fallback_under_home) {
  std::filesystem::path p = env_path(name);
  if (!p.empty() && p.is_absolute()) return p;
  return home_dir() / fallback_under_home;
}

// Reads XDG_DOWNLOAD_DIR from user-dirs.dirs: a line XDG_DOWNLOAD_DIR="$HOME/…" or an
// absolute path. Anything else gives an empty path.
std::filesystem::path download_dir_from_user_dirs() {
  // The desktop's file of a few lines: a pipe or a device in its place gives nothing.
  const FileRead read = read_regular_file(xdg_or("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs", 64 * 1024);
  if (read.outcome != FileRead::Outcome::read) return {};
  std::istringstream in(read.bytes);
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOWNLOAD_DIR=";
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) {
      std::string rest = value.substr(5);
      if (!rest.empty() && rest.front() != '/') continue;
      while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
      std::filesystem::path p = home_dir();
      return rest.empty() ? p : p / rest;
    }
    if (!value.empty() && value.front() == '/') return std::filesystem::path(value);
  }
  return {};
}

}  // namespace

std::filesystem::path home_dir() {
  std::filesystem::path h = env_path("HOME");
  if (!h.empty() && h.is_absolute()) return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
    return std::filesystem::path(pw->pw_dir);
  return std::filesystem::path("/");
}

namespace {

// Takes the group's and others' bits away from what this user owns.
void narrow(const std::filesystem::path& path, mode_t owner_mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) == 0) return;
  ::chmod(path.c_str(), owner_mode);
}

}  // namespace

bool make_private_folder(const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    if (!folder.parent_path().empty()) std::filesystem::create_directories(folder.parent_path(), ec);
    ::mkdir(folder.c_str(), 0700);
  }
  narrow(folder, 0700);
  return std::filesystem::is_directory(folder, ec);
}

void narrow_to_owner(const std::filesystem::path& file) {
  // A folder (or anything else) of that name is the user's own, not the program's file; so is
  // what a link of that name leads to (his dotfiles keep the mode he gave them).
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  narrow(file, 0600);
}

void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::filesystem::path roaming_data_dir() {
  std::filesystem::path p = env_path("APPDATA");
  if (!p.empty()) return p;
  return xdg_or("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path local_data_dir() {
  std::filesystem::path p = env_path("LOCALAPPDATA");
  if (!p.empty()) return p;
  return xdg_or("XDG_CACHE_HOME", ".cache");
}

std::filesystem::path downloads_dir() {
  std::filesystem::path p = env_path("XDG_DOWNLOAD_DIR");
  if (!p.empty() && p.is_absolute()) return p;
  p = download_dir_from_user_dirs();
  if (!p.empty()) return p;
  return home_dir() / "Downloads";
}

std::filesystem::path log_dir() {
  return xdg_or("XDG_STATE_HOME", ".local/state") / "DuvuvuraZazi";
}

void remove_files_named(const std::filesystem::path& dir, std::string_view prefix, std::string_view suffix) {
  if (dir.empty()) return;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code ignored;
    if (name.starts_with(prefix) && name.ends_with(suffix) && it->is_regular_file(ignored))
      std::filesystem::remove(it->path(), ignored);
  }
}

}  // namespace zz::platform
