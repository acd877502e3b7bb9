#pragma once

// The message text size range: one clamp for the settings page and the program's start-up
// alike. No toolkit. The theme ids live in the one theme table (model/themes.h).

#include <cstdint>

namespace zz::account {

inline constexpr int kMinFontSize = 12;
inline constexpr int kMaxFontSize = 22;

// The message text size the window may show: 12..22.
int clamp_font_size(std::int64_t size);

}  // namespace zz::account
