#pragma once

// The theme ids and the message text size range: one list and one clamp for the settings
// page and the program's start-up alike. No toolkit.

#include <array>
#include <cstdint>
#include <string_view>

namespace zz::account {

// In the settings page's order; the first is the fallback for an unknown id.
inline constexpr std::array<std::string_view, 6> kThemeIds = {"light", "dark", "neon", "love", "forest", "sunset"};

bool is_theme_id(std::string_view id);

// A known theme id as it is, anything else the first one.
std::string_view theme_id_or_default(std::string_view id);

inline constexpr int kMinFontSize = 12;
inline constexpr int kMaxFontSize = 22;

// The message text size the window may show: 12..22.
int clamp_font_size(std::int64_t size);

}  // namespace zz::account
