// The colour global over the theme table and the shared size rules: no window needed.

#include <gtest/gtest.h>

#include <QColor>
#include <QVariant>
#include <limits>
#include <set>
#include <string>

#include "foundation/layout_rules.h"
#include "foundation/theme_colors.h"
#include "model/themes.h"

namespace zz::ui {
namespace {

// Each QML-visible colour property of the global must carry the table colour of its name.
TEST(ThemeColorsGlobal, EveryPropertyFollowsItsTableColourInEveryTheme) {
  struct Prop {
    const char* name;
    ThemeColour colour;
  };
  const Prop props[] = {
      {"background", ThemeColour::background},
      {"border", ThemeColour::border},
      {"danger", ThemeColour::danger},
      {"hover", ThemeColour::hover},
      {"inputBackground", ThemeColour::input_background},
      {"bubbleIncoming", ThemeColour::bubble_incoming},
      {"bubbleOutgoing", ThemeColour::bubble_outgoing},
      {"onAccent", ThemeColour::on_accent},
      {"accent", ThemeColour::accent},
      {"surface", ThemeColour::surface},
      {"overlay", ThemeColour::overlay},
      {"navBackground", ThemeColour::nav_background},
      {"controlBackground", ThemeColour::control_background},
      {"listBackground", ThemeColour::list_background},
      {"text", ThemeColour::text},
      {"textMuted", ThemeColour::text_muted},
      {"textSecondary", ThemeColour::text_secondary},
  };
  // The row count must equal the enum's count, so a colour added without a row here stops the test
  // before the loop. A row listed twice would still pass this check.
  ASSERT_EQ(std::size(props), kThemeColourCount);
  ThemeColors* global = ThemeColors::instance();
  // The lambda below writes to this local through a reference while the global outlives the test,
  // so the connection has to be cut before the function returns.
  int notified = 0;
  auto conn = QObject::connect(global, &ThemeColors::changed, [&] { ++notified; });
  for (const ThemeDefinition& t : model::theme_table()) {
    global->apply(t);
    for (const Prop& p : props)
      EXPECT_EQ(global->property(p.name).value<QColor>().rgba(), t.colour(p.colour)) << t.id << " " << p.name;
    EXPECT_EQ(global->property("dark").toBool(), t.dark) << t.id;
  }
  // The total is a fixed number, so a change in how many themes the table holds, or in when
  // `changed` fires, shows up here.
  EXPECT_EQ(notified, 6);
  // A refused id returns false, keeps the last theme the loop applied and emits nothing, hence the
  // same count of 6 afterwards.
  EXPECT_FALSE(global->applyTheme(QStringLiteral("no-such-theme")));
  EXPECT_EQ(global->themeId().toStdString(), "sunset");  // unchanged by the refused id
  EXPECT_EQ(notified, 6);
  QObject::disconnect(conn);
  // The global is shared by the whole process, so the test hands it on with the light theme set.
  global->applyTheme(QStringLiteral("light"));
}

// The pressed-hover colour of primary buttons darkens the accent by dividing its HSV value
// by 1.1, computed here independently of QColor::darker.
TEST(ThemeColorsGlobal, HoverDarkeningDividesValueByOnePointOne) {
  for (const ThemeDefinition& t : model::theme_table()) {
    const QColor accent = QColor::fromRgba(t.colour(ThemeColour::accent));
    float h, s, v, a;
    accent.getHsvF(&h, &s, &v, &a);
    // Hue, saturation and alpha pass through and the value alone is divided: 0.88 becomes 0.8. A
    // grey accent has hue -1, which fromHsvF takes back.
    const QColor expected = QColor::fromHsvF(h, s, v / 1.1f, a);
    const QColor darker = accent.darker(110);
    // The tolerance is one and a half steps of an 8-bit channel, about 0.0059, which leaves room
    // for rounding on either side.
    EXPECT_NEAR(darker.redF(), expected.redF(), 1.5 / 255) << t.id;
    EXPECT_NEAR(darker.greenF(), expected.greenF(), 1.5 / 255) << t.id;
    EXPECT_NEAR(darker.blueF(), expected.blueF(), 1.5 / 255) << t.id;
  }
}

constexpr double kFloatMax = std::numeric_limits<float>::max();

LayoutInfo info(double min, double preferred, double max, double stretch = 1, double min_percent = 0,
                double max_percent = 100) {
  LayoutInfo i;
  i.min = min;
  i.preferred = preferred;
  i.max = max;
  i.stretch = stretch;
  i.min_percent = min_percent;
  i.max_percent = max_percent;
  return i;
}

TEST(LayoutRulesTest, InnerAnswersAreClamped) {
  // Each field lies outside its range: the negative sizes and percentage rise to 0, infinity drops
  // to the largest float, stretch 7 to 1 and 250 percent to 100.
  const LayoutInfo wild = info(-5, -1, std::numeric_limits<double>::infinity(), 7, -3, 250);
  const LayoutInfo c = clamp_inner(wild);
  EXPECT_EQ(c.min, 0);
  EXPECT_EQ(c.preferred, 0);
  EXPECT_EQ(c.max, kFloatMax);
  EXPECT_EQ(c.stretch, 1);
  EXPECT_EQ(c.min_percent, 0);
  EXPECT_EQ(c.max_percent, 100);
  // All fields are already in range, so the clamp must return them untouched, the fractional
  // stretch included.
  const LayoutInfo tame = info(3, 4, 5, 0.5, 1, 50);
  EXPECT_EQ(clamp_inner(tame), tame);
}

TEST(LayoutRulesTest, FixedSizesWhateverTheContentAsks) {
  struct Case {
    const char* what;
    LayoutInfo got;
    double min, max;
  };
  const LayoutInfo big = info(300, 500, 900);
  const LayoutInfo empty_label = info(0, 0, kFloatMax);
  // A fixed size is one whose min equals its max. The row stays at 36 for both large and tiny
  // content, while the chip width is the label's preferred width plus 24: 0 gives 24 and 57.5
  // gives 81.5. The label's own max does not carry over.
  const Case cases[] = {
      {"option row height", option_row_vertical(big), 36, 36},
      {"option row, tiny content", option_row_vertical(info(0, 2, 4)), 36, 36},
      {"chip, empty label, width", tab_chip_horizontal(empty_label), 24, 24},
      {"chip, 57.5 label, width", tab_chip_horizontal(info(10, 57.5, kFloatMax)), 81.5, 81.5},
      {"chip height", tab_chip_vertical(big), 30, 30},
      {"reaction button", reaction_button(), 32, 32},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got.min, c.min) << c.what;
    EXPECT_EQ(c.got.max, c.max) << c.what;
  }
  EXPECT_EQ(reaction_button().preferred, 32);
}

}  // namespace
}  // namespace zz::ui
