/*
 * Checks the helpers a desktop program uses around startup: where to put its window, what to write
 * to its render log and where, and which demo screen or chat to open. The placement, formatting
 * and demo checks pass plain values in and compare results, mostly from tables whose label is
 * printed when a row fails. The log check works on real files in a temporary directory, which it
 * selects through the environment before asking for the log path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/startup_actions.h"

namespace {

namespace fs = std::filesystem;
using namespace zz::platform;

TEST(StartupActions, WindowPlacement) {
  // An empty expected value means the window stays where it is; otherwise it holds the complete
  // new rectangle, size included.
  struct Case {
    const char* what;
    Rect window, work;
    std::optional<Rect> expected;
  };
  const Rect work{0, 0, 1366, 728};
  // A window that sticks out but fits is centred on both axes, even if only one edge was outside.
  // For 800x600 in 1366x728, x is (1366 - 800) / 2 = 283 and y is (728 - 600) / 2 = 64. The work
  // area's origin is added: on the second screen x is 1968 + (1872 - 800) / 2 = 2504. For 801x601
  // the halves 282.5 and 63.5 become 282 and 63.
  const Case cases[] = {
      {"too big: shrunk to the work area at its origin", {100, 50, 1600, 1000}, work,
       Rect{0, 0, 1366, 728}},
      {"off the left edge: centred, size kept", {-50, 10, 800, 600}, work, Rect{283, 64, 800, 600}},
      {"inside: not moved", {10, 10, 800, 600}, work, std::nullopt},
      {"exactly the work area: not moved", {0, 0, 1366, 728}, work, std::nullopt},
      {"sticks out on the right", {700, 0, 800, 600}, work, Rect{283, 64, 800, 600}},
      {"sticks out at the bottom", {0, 200, 800, 600}, work, Rect{283, 64, 800, 600}},
      {"work area with a taskbar on the left of a second screen", {1900, 0, 800, 600},
       Rect{1920 + 48, 0, 1920 - 48, 1040}, Rect{1968 + 536, 220, 800, 600}},
      {"odd difference rounds toward zero", {-1, 0, 801, 601}, Rect{0, 0, 1366, 728},
       Rect{282, 63, 801, 601}},
  };
  for (const Case& c : cases) EXPECT_EQ(placement_for(c.window, c.work), c.expected) << c.what;
}

TEST(StartupActions, RenderLogLine) {
  EXPECT_EQ(render_log_line(1200, 800, 1.25f, 640.0f),
            "window size PhysicalSize { width: 1200, height: 800 }, scale 1.25, root height 640 logical\n");
  // A whole scale prints without a decimal point, while the half in the height is kept.
  EXPECT_EQ(render_log_line(1366, 728, 1.0f, 712.5f),
            "window size PhysicalSize { width: 1366, height: 728 }, scale 1, root height 712.5 logical\n");
  // A float that is not exactly its short decimal still prints its shortest form.
  EXPECT_EQ(render_log_line(1, 2, 1.1f, 0.1f),
            "window size PhysicalSize { width: 1, height: 2 }, scale 1.1, root height 0.1 logical\n");
}

TEST(StartupActions, RenderLogAppendsPerUser) {
  // mkdtemp replaces the X characters in place, so this must be a writable array rather than a
  // pointer to a literal.
  char pattern[] = "/tmp/zz-render-XXXXXX";
  fs::path root = ::mkdtemp(pattern);
  ::setenv("XDG_STATE_HOME", root.c_str(), 1);
  const fs::path log = render_log_path();
  EXPECT_EQ(log, root / "DuvuvuraZazi" / "duvuvura-zazi-render.log");
  ASSERT_TRUE(append_render_log("first\n"));
  ASSERT_TRUE(append_render_log("second\n"));
  std::ifstream in(log);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "first\nsecond\n");
  struct stat st {};
  ::stat(log.c_str(), &st);
  // The mask drops the file type bits that st_mode also carries, leaving the permissions: owner
  // only, for the file and then its directory.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ::stat(log.parent_path().c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A link planted in place of the log is not followed.
  fs::remove(log);
  // The link's target does not exist, so an append that followed the link and created its file
  // would be caught by the existence check below.
  fs::create_symlink(root / "elsewhere", log);
  EXPECT_FALSE(append_render_log("third\n"));
  EXPECT_FALSE(fs::exists(root / "elsewhere"));
  fs::remove_all(root);
}

TEST(StartupActions, DemoScreens) {
  const char* names[] = {"group", "jump", "group-info", "members", "search", "emoji", "stickers",
                         "profile", "edit", "privacy", "blocked", "new-chat", "new-group",
                         "scheduled", "settings"};
  // The sign-in card's screens, shown by the same names the card knows them by.
  const char* sign_in_names[] = {"sign-in", "register", "forgot-password", "sign-in-methods",
                                 "sign-in-code", "sign-in-2fa"};
  // Shared by both loops, so a sign-in name that maps to an ordinary screen is caught as well as a
  // repeat within one list.
  std::vector<DemoScreen> seen;
  for (const char* n : names) {
    auto s = demo_screen_from_name(n);
    ASSERT_TRUE(s.has_value()) << n;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), *s), 0) << n << " maps to a screen twice";
    EXPECT_FALSE(is_sign_in_demo_screen(*s)) << n;
    EXPECT_EQ(demo_screen_name(*s), n);
    seen.push_back(*s);
  }
  for (const char* n : sign_in_names) {
    auto s = demo_screen_from_name(n);
    ASSERT_TRUE(s.has_value()) << n;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), *s), 0) << n << " maps to a screen twice";
    EXPECT_TRUE(is_sign_in_demo_screen(*s)) << n;
    // The shell hands the card the name back.
    EXPECT_EQ(demo_screen_name(*s), n);
    seen.push_back(*s);
  }
  // Only the whole name in its exact case and punctuation is accepted: nothing is trimmed, and
  // prefixes and longer forms are refused.
  for (const char* n : {"Group", "", "group ", "settings\n", "unknown", "Sign-in", "sign-in-2FA", "signin",
                        "sign_in", "forgot", "registration", "sign-in-codes", " register"})
    EXPECT_FALSE(demo_screen_from_name(n).has_value()) << n;

  struct Case {
    const char* what;
    std::vector<DemoChat> chats;
    std::optional<std::string> favourite, group;
  };
  // The expected values are chat ids. A group title may continue after the words, as chat 3 does
  // with its "2", but chat 4 has them too late and chat 5 has the right title on a channel, so
  // chat 6 is picked.
  const Case cases[] = {
      {"empty", {}, std::nullopt, std::nullopt},
      {"saved messages and a test group",
       {{"1", "private", "Ира"}, {"2", "private", "Избранное"}, {"3", "group", "Тестовая группа 2"}},
       "2", "3"},
      {"a bot comes first", {{"7", "bot", "Помощник"}, {"8", "private", "Dot"}}, "7", std::nullopt},
      {"the group title must begin with the words",
       {{"4", "group", "Не Тестовая группа"}, {"5", "channel", "Тестовая группа"},
        {"6", "group", "Тестовая группа"}},
       std::nullopt, "6"},
      {"titles match exactly", {{"9", "private", "dot"}, {"10", "private", "Избранное!"}}, std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(demo_favourite_chat(c.chats), c.favourite) << c.what;
    EXPECT_EQ(demo_test_group(c.chats), c.group) << c.what;
  }
}

}  // namespace
