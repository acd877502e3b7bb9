/*
 * Holds the start-up helpers that need no toolkit: fitting the window into the work area, writing
 * the render log line, and choosing a demo screen with the chats it uses. They share no changing
 * state, and only the log append touches the disk. One constant table ties demo screen names to
 * their values, so both lookups read the same rows, and the choice turns a name into either a
 * screen or a notice.
 */
#include "platform/startup_actions.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>

#include "platform/folders.h"

namespace zz::platform {
namespace {

// Without a precision, to_chars writes the fewest digits that read back as the same float,
// whatever the locale. It adds no terminating zero, so r.ptr marks the end.
std::string shortest(float v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

std::optional<Rect> placement_for(const Rect& window, const Rect& work) {
  // Widened to 64 bits, as a position plus a size can exceed 32 bits.
  const std::int64_t ww = window.width, wh = window.height, aw = work.width, ah = work.height;
  const std::int64_t new_w = std::min(ww, aw);
  const std::int64_t new_h = std::min(wh, ah);
  const std::int64_t right = static_cast<std::int64_t>(work.x) + aw;
  const std::int64_t bottom = static_cast<std::int64_t>(work.y) + ah;
  // Touching an edge exactly is still inside. In a work area of 1920x1040 at 0,0, an 800x600
  // window at x 1500 ends at 2300 and needs moving; it is then centred on both axes, at 560,220.
  const bool needs = wh > ah || ww > aw || window.x < work.x || window.y < work.y ||
                     window.x + new_w > right || window.y + new_h > bottom;
  if (!needs) return std::nullopt;
  Rect r;
  r.width = static_cast<std::int32_t>(new_w);
  r.height = static_cast<std::int32_t>(new_h);
  r.x = static_cast<std::int32_t>(work.x + (aw - new_w) / 2);
  r.y = static_cast<std::int32_t>(work.y + (ah - new_h) / 2);
  return r;
}

std::string render_log_line(std::uint32_t width, std::uint32_t height, float scale,
                            float root_height) {
  return "window size PhysicalSize { width: " + std::to_string(width) +
         ", height: " + std::to_string(height) + " }, scale " + shortest(scale) +
         ", root height " + shortest(root_height) + " logical\n";
}

std::filesystem::path render_log_path() { return log_dir() / "duvuvura-zazi-render.log"; }

bool append_render_log(const std::string& line, const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path folder = path.parent_path();
  // An empty parent means a bare file name, with no folder to make. The owner-only mode is set
  // only on a folder made here; one that exists keeps its own.
  if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) return false;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
  }
  // A link under the log's name makes the open fail instead of being followed, and 0600 applies
  // only when the file is created.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  ssize_t n = ::write(fd, line.data(), line.size());
  bool ok = n == static_cast<ssize_t>(line.size());
  // close stands first in the condition so that it runs after a failed or short write too.
  ok = ::close(fd) == 0 && ok;
  return ok;
}

namespace {

struct DemoScreenRow {
  std::string_view name;
  DemoScreen screen;
};

// Names and screens must each be unique, since both lookups return the first match. A new screen
// needs a row here, or its name comes back empty. Names need not follow the enumerators:
// "register" stands for registration.
constexpr DemoScreenRow kDemoScreens[] = {
    {"group", DemoScreen::group},         {"jump", DemoScreen::jump},
    {"group-info", DemoScreen::group_info}, {"members", DemoScreen::members},
    {"search", DemoScreen::search},       {"emoji", DemoScreen::emoji},
    {"stickers", DemoScreen::stickers},   {"profile", DemoScreen::profile},
    {"edit", DemoScreen::edit},           {"privacy", DemoScreen::privacy},
    {"blocked", DemoScreen::blocked},     {"new-chat", DemoScreen::new_chat},
    {"new-group", DemoScreen::new_group}, {"scheduled", DemoScreen::scheduled},
    {"settings", DemoScreen::settings},
    {"sign-in", DemoScreen::sign_in},     {"register", DemoScreen::registration},
    {"forgot-password", DemoScreen::forgot_password},
    {"sign-in-methods", DemoScreen::sign_in_methods},
    {"sign-in-code", DemoScreen::sign_in_code},
    {"sign-in-2fa", DemoScreen::sign_in_2fa},
};

}  // namespace

std::optional<DemoScreen> demo_screen_from_name(std::string_view name) {
  for (const DemoScreenRow& r : kDemoScreens)
    if (r.name == name) return r.screen;
  return std::nullopt;
}

std::string_view demo_screen_name(DemoScreen screen) {
  for (const DemoScreenRow& r : kDemoScreens)
    if (r.screen == screen) return r.name;
  return {};
}

bool is_sign_in_demo_screen(DemoScreen screen) {
  switch (screen) {
    case DemoScreen::sign_in:
    case DemoScreen::registration:
    case DemoScreen::forgot_password:
    case DemoScreen::sign_in_methods:
    case DemoScreen::sign_in_code:
    case DemoScreen::sign_in_2fa:
      return true;
    // A new sign-in screen must be listed above, or it counts as an ordinary one.
    default:
      return false;
  }
}

// Sets exactly one of screen and notice. The match is case-sensitive, so "Group" is reported as
// unknown, and a null can_fill counts as being unable to fill any screen.
DemoScreenChoice choose_demo_screen(std::string_view name, bool (*can_fill)(DemoScreen)) {
  DemoScreenChoice choice;
  const std::string quoted = "\"" + std::string(name) + "\"";
  std::optional<DemoScreen> screen = demo_screen_from_name(name);
  if (!screen) {
    choice.notice = "DUVUVURA_ZAZI_SCREEN: there is no screen " + quoted + "; starting normally\n";
  } else if (can_fill == nullptr || !can_fill(*screen)) {
    choice.notice =
        "DUVUVURA_ZAZI_SCREEN: the screen " + quoted + " cannot be filled; starting normally\n";
  } else {
    choice.screen = screen;
  }
  return choice;
}

// The list's order decides: a chat titled "Dot" that stands before a bot is the one returned.
std::optional<std::string> demo_favourite_chat(const std::vector<DemoChat>& chats) {
  for (const DemoChat& c : chats)
    if (c.kind == "bot" || c.title == "Dot" || c.title == "Избранное") return c.id;
  return std::nullopt;
}

std::optional<std::string> demo_test_group(const std::vector<DemoChat>& chats) {
  // rfind with position 0 tries only the start of the title, which makes it a prefix test.
  for (const DemoChat& c : chats)
    if (c.kind == "group" && c.title.rfind("Тестовая группа", 0) == 0) return c.id;
  return std::nullopt;
}

}  // namespace zz::platform
