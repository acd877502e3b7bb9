// The signed-in demo screens of "DUVUVURA_ZAZI_SCREEN" in the running program against the
// service double's demo account: 8 s after the start each one has driven the window into its
// screen. Screenshots of each, light and dark, go to build/screenshots for people to look at.

#include <QDir>
#include <QImage>

#include "foundation/theme_colors.h"
#include "support/running_program.h"

namespace {

using zz::test::RunningProgram;

constexpr const char* kTestGroup = "6650b00000000000000000a1";

struct ScreenCase {
  const char* name;
  std::function<bool(const RunningProgram&)> shown;
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

const ScreenCase kScreens[] = {
    {"group", [](const RunningProgram& p) { return p.text("open_chat_id") == QLatin1String(kTestGroup); }},
    {"jump",
     [](const RunningProgram& p) {
       // The list has jumped to the last pinned message: its row is the highlighted one.
       if (p.text("open_chat_id") != QLatin1String(kTestGroup)) return false;
       for (QQuickItem* row : p.all(QStringLiteral("message_list_row"))) {
         const QVariantMap data = row->property("row").toMap();
         if (data.value(QStringLiteral("highlighted")).toBool())
           return data.value(QStringLiteral("text")).toString().startsWith(QStringLiteral("Итоги недели: боковая"));
       }
       return false;
     }},
    {"members",
     [](const RunningProgram& p) {
       return p.flag("picker_open") && p.text("picker_mode") == QLatin1String("members") &&
              p.text("picker_title") == QStringLiteral("Участники · 5");
     }},
    {"stickers",
     [](const RunningProgram& p) {
       return p.flag("emoji_panel_open") && p.prop("emoji_panel_tab").toInt() == 1 && !p.text("open_chat_id").isEmpty();
     }},
    {"new-group", [](const RunningProgram& p) { return p.flag("picker_open") && p.text("picker_mode") == QLatin1String("group"); }},
    {"settings", [](const RunningProgram& p) { return p.prop("current_tab").toInt() == 3; }},
};

class SignedInDemoScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(SignedInDemoScreen, FillsItsScreen) {
  const ScreenCase& c = GetParam();
  ::setenv("DUVUVURA_ZAZI_SCREEN", c.name, 1);
  RunningProgram p;
  p.start("demo@zazi.test");
  ::unsetenv("DUVUVURA_ZAZI_SCREEN");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(p.wait([&] { return c.shown(p); }, 25000)) << c.name;

  const QString dir = QStringLiteral(ZZ_BINARY_DIR "/screenshots");
  QDir().mkpath(dir);
  auto* theme = zz::ui::ThemeColors::instance();
  for (const char* theme_id : {"light", "dark"}) {
    theme->applyTheme(QString::fromLatin1(theme_id));
    RunningProgram::wait([] { return false; }, 300);  // let it draw
    const QImage shot = p.window()->grabWindow();
    ASSERT_FALSE(shot.isNull());
    shot.save(dir + QStringLiteral("/demo_screen_%1_%2.png").arg(QString::fromLatin1(c.name), QString::fromLatin1(theme_id)));
  }
  theme->applyTheme(QStringLiteral("light"));
}

INSTANTIATE_TEST_SUITE_P(Names, SignedInDemoScreen, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

}  // namespace
