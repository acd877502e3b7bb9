#include "platform/autostart.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/file_read.h"
#include "platform/folders.h"
#include "platform/trace.h"

namespace zz::platform {
namespace {

std::filesystem::path config_home() {
  const char* v = std::getenv("XDG_CONFIG_HOME");
  if (v != nullptr && *v == '/') return std::filesystem::path(v);
  return home_dir() / ".config";
}

// A desktop entry's Exec argument: inside double quotes, the characters " ` $ \ take a
// backslash; then the value as a whole doubles every backslash (string escaping), and a
// literal % is written %%.
std::string exec_quoted(const std::string& arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  std::string out;
  for (char c : quoted) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '%') {
      out += "%%";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Undoes the string escapes of a desktop-entry value (\s \n \t \r \\).
std::string unescape_value(const std::string& v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) {
      char n = v[++i];
      switch (n) {
        case 's': out.push_back(' '); break;
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        default: out.push_back(n); break;
      }
    } else {
      out.push_back(v[i]);
    }
  }
  return out;
}

// Exec's own quoting and field codes: "\"x\" --background" back to the command line
// form of autostart_command_line.
std::string unquote_exec(const std::string& exec) {
  std::string out;
  bool in_quotes = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
      out.push_back('%');
      ++i;
    } else if (in_quotes && c == '\\' && i + 1 < exec.size()) {
      out.push_back(exec[++i]);
    } else if (c == '"') {
      in_quotes = !in_quotes;
      out.push_back('"');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// A desktop entry is a few lines; the desktop's own readers refuse far less than this.
constexpr std::size_t kEntryLimit = 64 * 1024;

}  // namespace

std::filesystem::path autostart_entry_path() {
  return config_home() / "autostart" / "DuvuvuraZazi.desktop";
}

std::optional<std::filesystem::path> program_file_path() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty() || !p.is_absolute()) return std::nullopt;
  return p;
}

std::string autostart_command_line(const std::filesystem::path& program) {
  return "\"" + program.string() + "\" --background";
}

std::string autostart_desktop_entry(const std::filesystem::path& program) {
  std::string entry;
  entry += "[Desktop Entry]\n";
  entry += "Type=Application\n";
  entry += "Name=Duvuvura Zazi\n";
  entry += "Comment=Мессенджер в трее\n";
  entry += "Exec=" + exec_quoted(program.string()) + " --background\n";
  entry += "Terminal=false\n";
  entry += "X-GNOME-Autostart-enabled=true\n";
  return entry;
}

std::optional<std::string> autostart_entry_command(const std::string& entry_text) {
  std::istringstream in(entry_text);
  std::string line;
  bool in_main_group = false;
  std::optional<std::string> exec;
  bool hidden = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      in_main_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group) continue;
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    std::string value = line.substr(eq + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    value = unescape_value(value);
    if (key == "Exec") exec = unquote_exec(value);
    if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
      hidden = true;
  }
  if (hidden || !exec || exec->empty()) return std::nullopt;
  return exec;
}

bool autostart_enabled(const std::filesystem::path& entry) {
  // Read at every start: a pipe or a device link in the entry's place must neither hold the
  // start nor fill the memory. Such an entry starts nothing, so it counts as off.
  const FileRead read = read_regular_file(entry, kEntryLimit);
  if (read.outcome == FileRead::Outcome::unreadable)
    trace("autostart entry not read (" + entry.filename().string() + ": " +
          std::generic_category().message(read.error) + ")");
  if (read.outcome != FileRead::Outcome::read) return false;
  return autostart_entry_command(read.bytes).has_value();
}

bool set_autostart(bool on, const std::filesystem::path& entry,
                   std::optional<std::filesystem::path> program) {
  std::error_code ec;
  if (!on) {
    std::filesystem::remove(entry, ec);
    return !ec;
  }
  if (!program) program = program_file_path();
  if (!program) return false;
  std::filesystem::create_directories(entry.parent_path(), ec);
  if (ec) return false;
  // Written whole under a temporary name and moved over the old entry, so the session
  // never reads half an entry.
  std::filesystem::path tmp = entry;
  tmp.replace_extension("tmp");
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << autostart_desktop_entry(*program);
    out.flush();
    if (!out) {
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  std::filesystem::rename(tmp, entry, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace zz::platform
