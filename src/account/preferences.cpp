/*
 * Clamps the text size in 64 bits, so narrowing to int cannot overflow.
 */
#include "account/preferences.h"

#include <algorithm>

namespace zz::account {

int clamp_font_size(std::int64_t size) {
  return static_cast<int>(std::clamp<std::int64_t>(size, kMinFontSize, kMaxFontSize));
}

}  // namespace zz::account
