// The one theme table: its order, names and colours, and the lookups the settings and
// start-up use.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "model/themes.h"

namespace zz::model {
namespace {

TEST(ThemeTable, SixThemesInFixedOrderOnlyLightIsLight) {
  const auto table = theme_table();
  ASSERT_EQ(table.size(), 6u);
  const char* ids[] = {"light", "dark", "neon", "love", "forest", "sunset"};
  const char* names[] = {"Светлая", "Тёмная", "Неон", "Любовь", "Лес", "Закат"};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(table[i].id, ids[i]);
    EXPECT_EQ(table[i].display_name, names[i]);
    EXPECT_EQ(table[i].dark, i != 0) << ids[i];
    EXPECT_EQ(find_theme(ids[i]), &table[i]);
  }
  EXPECT_EQ(find_theme("Light"), nullptr);
  EXPECT_EQ(find_theme(""), nullptr);
}

// Representative colours read in the documented 0xAARRGGBB order. A table copied with its
// bytes the other way round (#RRGGBB read as BGR, alpha last) fails here.
TEST(ThemeTable, ColoursAreAlphaRedGreenBlue) {
  struct Case {
    const char* theme;
    ThemeColour colour;
    std::uint32_t argb;
  };
  const Case cases[] = {
      {"light", ThemeColour::background, 0xFFFBFCFE},
      {"light", ThemeColour::accent, 0xFF355B7B},
      {"light", ThemeColour::danger, 0xFFB93A32},
      {"light", ThemeColour::overlay, 0x3D161E26},
      {"dark", ThemeColour::accent, 0xFFA4BDD1},
      {"dark", ThemeColour::danger, 0xFFFFA39C},
      {"dark", ThemeColour::overlay, 0x940C1218},
      {"neon", ThemeColour::bubble_outgoing, 0xFF304454},
      {"love", ThemeColour::text_secondary, 0xFFC4C3CC},
      {"forest", ThemeColour::control_background, 0xFF34464D},
      {"sunset", ThemeColour::nav_background, 0xFF343234},
      {"sunset", ThemeColour::overlay, 0x940C1218},
  };
  for (const Case& c : cases) {
    const ThemeDefinition* t = find_theme(c.theme);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->colour(c.colour), c.argb) << c.theme << " colour " << static_cast<int>(c.colour);
  }
  // Every theme but light shares the danger and overlay colours; all colours but the
  // overlay are opaque.
  for (const ThemeDefinition& t : theme_table()) {
    for (std::size_t i = 0; i < kThemeColourCount; ++i) {
      const bool overlay = i == static_cast<std::size_t>(ThemeColour::overlay);
      EXPECT_EQ(t.colours[i] >> 24 == 0xFF, !overlay) << t.id << " colour " << i;
    }
    if (t.dark) {
      EXPECT_EQ(t.colour(ThemeColour::danger), 0xFFFFA39Cu) << t.id;
      EXPECT_EQ(t.colour(ThemeColour::overlay), 0x940C1218u) << t.id;
    }
  }
}

// Only an exact id chooses a theme; anything else falls back to the first ("light").
TEST(ThemeTable, LookupByExactIdWithTheFirstAsFallback) {
  for (const ThemeDefinition& t : theme_table()) EXPECT_TRUE(is_theme_id(t.id)) << t.id;
  const std::pair<std::string_view, std::string_view> themes[] = {
      {"sunset", "sunset"}, {"forest", "forest"}, {"Dark", "light"}, {"", "light"}, {"dark ", "light"}, {"nope", "light"},
  };
  for (const auto& [given, applied] : themes) {
    EXPECT_EQ(is_theme_id(given), given == applied) << given;
    EXPECT_EQ(theme_or_default(given).id, applied) << given;
  }
}

TEST(ThemeTable, ColourTextIsHashAlphaRedGreenBlue) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0xFFFBFCFE, "#FFFBFCFE"}, {0x3D161E26, "#3D161E26"}, {0x00000000, "#00000000"}, {0x0000000F, "#0000000F"},
  };
  for (const auto& [argb, text] : cases) EXPECT_EQ(theme_colour_text(argb), text) << text;
}

}  // namespace
}  // namespace zz::model
