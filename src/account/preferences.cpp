#include "account/preferences.h"

#include <algorithm>

namespace zz::account {

bool is_theme_id(std::string_view id) {
  return std::find(kThemeIds.begin(), kThemeIds.end(), id) != kThemeIds.end();
}

std::string_view theme_id_or_default(std::string_view id) { return is_theme_id(id) ? id : kThemeIds.front(); }

int clamp_font_size(std::int64_t size) {
  return static_cast<int>(std::clamp<std::int64_t>(size, kMinFontSize, kMaxFontSize));
}

}  // namespace zz::account
