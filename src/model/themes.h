#pragma once

// The built-in colour themes: the one table of their ids, names and colours. Plain data
// without Qt, so that the settings logic and start-up can list and choose themes and only the
// UI side turns a definition into colours on screen.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zz::model {

// Positions of the colours inside a theme definition.
enum class ThemeColour : std::size_t {
  background,
  nav_background,
  list_background,
  surface,
  input_background,
  accent,
  on_accent,
  text,
  text_secondary,
  text_muted,
  border,
  bubble_incoming,
  bubble_outgoing,
  control_background,
  hover,
  danger,
  overlay,
};
inline constexpr std::size_t kThemeColourCount = 17;

struct ThemeDefinition {
  std::string_view id;            // the key stored in the settings ("light", "dark", ...)
  std::string_view display_name;  // shown on the settings page
  std::array<std::uint32_t, kThemeColourCount> colours;  // 0xAARRGGBB
  bool dark = false;

  constexpr std::uint32_t colour(ThemeColour c) const {
    return colours[static_cast<std::size_t>(c)];
  }
};

// The six themes in their fixed order; the first is the fallback.
std::span<const ThemeDefinition> theme_table();

// The theme with this id (same bytes, letter case counts), or nullptr.
const ThemeDefinition* find_theme(std::string_view id);

bool is_theme_id(std::string_view id);

// The theme with this id; the first one (the fallback) for any other id.
const ThemeDefinition& theme_or_default(std::string_view id);

// "#AARRGGBB", the form a colour takes in the settings page's theme list.
std::string theme_colour_text(std::uint32_t argb);

}  // namespace zz::model
