#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The toolkit-free halves of the actions that start-up runs from its timers: window
// placement, the render log line and the demo-screen choice.
namespace zz::platform {

struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Where the window goes so that it lies inside the work area: nullopt when it already
// does (it is never moved then); otherwise shrunk to at most the work area and centred.
std::optional<Rect> placement_for(const Rect& window, const Rect& work);

// "window size PhysicalSize { width: W, height: H }, scale S, root height R logical\n",
// the floats in their shortest exact form (1.25, 1, 712.5).
std::string render_log_line(std::uint32_t width, std::uint32_t height, float scale,
                            float root_height);

// log_dir()/"duvuvura-zazi-render.log": per user, never the shared temporary folder.
std::filesystem::path render_log_path();

// Appends one line in one write, creating the file (0600) and its folder (0700); every
// error is ignored (answers false).
bool append_render_log(const std::string& line,
                       const std::filesystem::path& path = render_log_path());

// The screens that "DUVUVURA_ZAZI_SCREEN" names; names match exactly. The last six are the
// sign-in screens ("sign-in", "register", "forgot-password", "sign-in-methods",
// "sign-in-code", "sign-in-2fa"), which the sign-in card shows by these names.
enum class DemoScreen {
  group, jump, group_info, members, search, emoji, stickers, profile, edit, privacy, blocked,
  new_chat, new_group, scheduled, settings,
  sign_in, registration, forgot_password, sign_in_methods, sign_in_code, sign_in_2fa,
};
std::optional<DemoScreen> demo_screen_from_name(std::string_view name);
// The name of a screen (demo_screen_from_name(demo_screen_name(s)) == s).
std::string_view demo_screen_name(DemoScreen screen);
// Whether the screen is one of the sign-in screens.
bool is_sign_in_demo_screen(DemoScreen screen);

// What start-up does with the text of "DUVUVURA_ZAZI_SCREEN": the screen to fill 8 s after the
// start, or, when the name is unknown or names a screen the program cannot fill yet
// (`can_fill` answers false), no screen and one line for standard error; the normal start
// goes on either way.
struct DemoScreenChoice {
  std::optional<DemoScreen> screen;
  std::string notice;  // one line ending in '\n' when there is no screen; else empty
};
DemoScreenChoice choose_demo_screen(std::string_view name, bool (*can_fill)(DemoScreen));

// What the demo screen needs of a chat of the chat list.
struct DemoChat {
  std::string id;
  std::string kind;   // "bot", "group", ...
  std::string title;
};

// The first chat whose kind is "bot" or whose title is exactly "Dot" or "Избранное".
std::optional<std::string> demo_favourite_chat(const std::vector<DemoChat>& chats);
// The first group whose title begins with "Тестовая группа".
std::optional<std::string> demo_test_group(const std::vector<DemoChat>& chats);

}  // namespace zz::platform
