/*
 * Holds the built-in palettes in one compile-time table and answers every lookup from it. The id
 * check and the fallback lookup both go through find_theme, so they agree on which ids exist. The
 * span, pointers and references handed out point into that static table and stay valid for the
 * whole run. Colours are found by position: a change to the order of ThemeColour needs the same
 * change in each row, and a row with too few values would compile with zeros at its end.
 */
#include "model/themes.h"

namespace zz::model {
namespace {

// Colour order: background, nav-background, list-background, surface, input-background,
// accent, on-accent, text, text-secondary, text-muted, border, bubble-incoming,
// bubble-outgoing, control-background, hover, danger, overlay.
constexpr std::array<ThemeDefinition, 6> kThemes{{
    {"light", "Светлая",
     {0xFFFBFCFE, 0xFFF0F3F7, 0xFFF0F3F7, 0xFFFFFFFF, 0xFFEFF4F8, 0xFF355B7B, 0xFFFFFFFF,
      0xFF162434, 0xFF4D6273, 0xFF606B75, 0xFFE3E9F0, 0xFFF0F3F7, 0xFFE2EDF7, 0xFFECF3F8,
      0xFFE1ECF5, 0xFFB93A32, 0x3D161E26},
     false},
    {"dark", "Тёмная",
     {0xFF232425, 0xFF282929, 0xFF2B2D2E, 0xFF363A3E, 0xFF2E3337, 0xFFA4BDD1, 0xFF20282F,
      0xFFEDF0F2, 0xFFB6BEC5, 0xFFA1ABB4, 0xFF464C51, 0xFF2D3134, 0xFF34414B, 0xFF303C43,
      0xFF34383B, 0xFFFFA39C, 0x940C1218},
     true},
    {"neon", "Неон",
     {0xFF1B1E21, 0xFF22262A, 0xFF282D32, 0xFF32383E, 0xFF252B30, 0xFFA6C3D9, 0xFF1C2A35,
      0xFFEDF2F6, 0xFFB7C3CC, 0xFF9FACB7, 0xFF404A53, 0xFF292F35, 0xFF304454, 0xFF293C4A,
      0xFF323B43, 0xFFFFA39C, 0x940C1218},
     true},
    {"love", "Любовь",
     {0xFF29282A, 0xFF302F32, 0xFF363639, 0xFF414247, 0xFF323338, 0xFFB5C3D7, 0xFF262B35,
      0xFFF1F0F3, 0xFFC4C3CC, 0xFFADAFB9, 0xFF53555C, 0xFF37383D, 0xFF414C5B, 0xFF3A4250,
      0xFF404249, 0xFFFFA39C, 0x940C1218},
     true},
    {"forest", "Лес",
     {0xFF242A2B, 0xFF2B3233, 0xFF31393A, 0xFF3B4546, 0xFF2D3638, 0xFFA9C4CE, 0xFF202F34,
      0xFFEDF3F3, 0xFFBCC9CA, 0xFFA6B7B9, 0xFF4D5A5D, 0xFF323C3F, 0xFF3A4F57, 0xFF34464D,
      0xFF3A4648, 0xFFFFA39C, 0x940C1218},
     true},
    {"sunset", "Закат",
     {0xFF2C2B2C, 0xFF343234, 0xFF3B393C, 0xFF46454A, 0xFF36363C, 0xFFBBC7D7, 0xFF292D35,
      0xFFF3F1F3, 0xFFCBC7CE, 0xFFB4AFB9, 0xFF59585F, 0xFF3C3C41, 0xFF465261, 0xFF3F4856,
      0xFF45464D, 0xFFFFA39C, 0x940C1218},
     true},
}};

}  // namespace

std::span<const ThemeDefinition> theme_table() { return kThemes; }

const ThemeDefinition* find_theme(std::string_view id) {
  // Bound by reference, because the address returned must be that of the table's entry, not of a
  // loop copy.
  for (const ThemeDefinition& t : kThemes)
    if (t.id == id) return &t;
  return nullptr;
}

bool is_theme_id(std::string_view id) { return find_theme(id) != nullptr; }

const ThemeDefinition& theme_or_default(std::string_view id) {
  const ThemeDefinition* theme = find_theme(id);
  // An empty or unknown id gives "light".
  return theme ? *theme : kThemes.front();
}

std::string theme_colour_text(std::uint32_t argb) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "#";
  // Takes four bits at a time from the top, keeping leading zeros: 0x3D161E26 gives '3' at shift
  // 28, 'D' at 24, and ends as "#3D161E26". The shift must stay signed, or the loop would never
  // end.
  for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(argb >> shift) & 0xF];
  return text;
}

}  // namespace zz::model
