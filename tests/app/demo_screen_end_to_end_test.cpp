// The signed-in demo screens of "DUVUVURA_ZAZI_SCREEN" in the running program against the
// service double's demo account: 8 s after the start each one has driven the window into its
// screen. Screenshots of each, light and dark, go to build/screenshots for people to look at.

#include "support/running_program.h"

namespace {

using zz::test::RunningProgram;

constexpr const char* kTestGroup = "6650b00000000000000000a1";

// The name serves three times: as the value of DUVUVURA_ZAZI_SCREEN, as the suffix of the
// screenshots and, with hyphens replaced, as the test's name.
struct ScreenCase {
  const char* name;
  // Polled until it holds, so it has to answer false while the screen is still filling.
  std::function<bool(const RunningProgram&)> shown;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

const ScreenCase kScreens[] = {
    {"group", [](const RunningProgram& p) { return p.text("open_chat_id") == QLatin1String(kTestGroup); }},
    {"jump",
     [](const RunningProgram& p) {
       // The list has jumped to the last pinned message: its row is the highlighted one.
       if (p.text("open_chat_id") != QLatin1String(kTestGroup)) return false;
       for (QQuickItem* row : p.all(QStringLiteral("message_list_row"))) {
         const QVariant data = row->property("row");
         // The first highlighted row decides: another text gives false for this poll, and the next
         // poll looks again.
         if (zz::test::row_field(data, "highlighted").toBool())
           return zz::test::row_field(data, "text").toString().startsWith(QStringLiteral("Итоги недели: боковая"));
       }
       return false;
     }},
    {"members",
     [](const RunningProgram& p) {
       // The number in the title is part of the match, so a demo group of another size fails this
       // case.
       return p.flag("picker_open") && p.text("picker_mode") == QLatin1String("members") &&
              p.text("picker_title") == QStringLiteral("Участники · 5");
     }},
    {"stickers",
     [](const RunningProgram& p) {
       // An open panel is not enough: a missing tab property would read as 0, not 1.
       return p.flag("emoji_panel_open") && p.prop("emoji_panel_tab").toInt() == 1 && !p.text("open_chat_id").isEmpty();
     }},
    {"new-group", [](const RunningProgram& p) { return p.flag("picker_open") && p.text("picker_mode") == QLatin1String("group"); }},
    {"settings",
     [](const RunningProgram& p) {
       // The tab's handler has filled the page: own name, the privacy rows and the sessions.
       return p.prop("current_tab").toInt() == 3 && p.find("settings_page") != nullptr &&
              !p.find("settings_profile_name")->property("text").toString().isEmpty() &&
              p.find("privacy_row_online") != nullptr && p.find("session_row_0") != nullptr &&
              p.find("theme_mark") != nullptr;
     }},
    {"scheduled",
     [](const RunningProgram& p) { return p.flag("picker_open") && p.text("picker_mode") == QLatin1String("scheduled"); }},
    {"search",
     [](const RunningProgram& p) {
       return p.flag("picker_open") && p.text("picker_mode") == QLatin1String("msgsearch") &&
              p.text("picker_search") == QStringLiteral("ст");
     }},
    {"profile",
     [](const RunningProgram& p) {
       // Waits for loading to end as well, so that the screenshots do not catch a half-filled
       // panel.
       return p.flag("profile_panel_open") && p.flag("profile_is_own") && !p.flag("profile_loading") &&
              p.text("profile_handle") == QLatin1String("@demo_user");
     }},
    {"edit",
     [](const RunningProgram& p) {
       return p.flag("edit_form_open") && p.text("edit_form_kind").isEmpty() &&
              p.text("edit_form_username") == QLatin1String("demo_user") && p.find("edit_form_card") != nullptr;
     }},
    {"group-info",
     [](const RunningProgram& p) {
       // The profile case opens the same panel; the group's name, invite link and edit button tell
       // this one apart.
       return p.flag("profile_panel_open") && p.text("profile_name") == QStringLiteral("Тестовая группа · Зази") &&
              p.text("profile_invite_link") == QLatin1String("https://zazi.test/j/test") &&
              p.find("edit_group_info_button") != nullptr;
     }},
};

class SignedInDemoScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(SignedInDemoScreen, FillsItsScreen) {
  const ScreenCase& c = GetParam();
  ::setenv("DUVUVURA_ZAZI_SCREEN", c.name, 1);
  RunningProgram p;
  // The variable is set only around this call, so the program must read it in here and later tests
  // in the process do not inherit it.
  p.start("demo@zazi.test");
  ::unsetenv("DUVUVURA_ZAZI_SCREEN");
  // A fatal assertion inside start() returns only from start(), so the test has to stop itself
  // here.
  ASSERT_FALSE(HasFatalFailure());
  // Of the 25 s, about 8 pass before the program drives the window, which leaves some 17 for the
  // screen to fill.
  ASSERT_TRUE(p.wait([&] { return c.shown(p); }, 25000)) << c.name;

  EXPECT_TRUE(p.save_screenshots(QStringLiteral("demo_screen_") + QString::fromLatin1(c.name)));
}

INSTANTIATE_TEST_SUITE_P(Names, SignedInDemoScreen, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                           std::string name = info.param.name;
                           // GoogleTest accepts only letters, digits and underscores here:
                           // "new-group" becomes "new_group". Names must stay unique after the
                           // replacement.
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

}  // namespace
