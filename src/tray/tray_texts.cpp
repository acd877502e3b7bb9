/*
 * Builds the tray's texts and menu from plain values, and cuts texts to UTF-16 limits while they
 * stay in UTF-8. Clipping and the blank test both walk the text through one decoder, which moves
 * on at least one byte even over invalid input, so their loops end. Menu ids become events through
 * a separate mapping that must match the menu. Only the tooltip cache keeps state between calls.
 */
#include "tray/tray_texts.h"

#include <limits>

namespace zz::tray {
namespace {

// Decodes one UTF-8 sequence at i; returns its code point and length, or length 1 and
// nullopt code point for a byte that starts no valid sequence.
struct Decoded {
  std::optional<char32_t> cp;
  std::size_t length = 1;
};

// The caller must pass i below s.size(), as the first byte is read unchecked.
Decoded decode_at(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t n = 0;
  char32_t cp = 0;
  // Smallest code point that needs this length. It rejects overlong forms: C0 80 decodes to 0,
  // which is below 0x80.
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    return {};
  }
  // A sequence cut off by the end of the text is invalid, so its bytes are then taken one by one.
  if (i + n > s.size()) return {};
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {};
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, n};
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool blank(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    Decoded d = decode_at(s, i);
    // An invalid byte is not white space, so a body holding one is kept rather than replaced by a
    // space.
    if (!d.cp || !is_unicode_space(*d.cp)) return false;
    i += d.length;
  }
  return true;
}

std::string replace_all(std::string text, std::string_view what, const std::string& with) {
  // Replaces the first occurrence only, which is enough for the single placeholder its caller
  // passes.
  std::size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

}  // namespace

std::string clip_utf16_units(std::string_view utf8, std::size_t max_units) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    Decoded d = decode_at(utf8, i);
    std::size_t need = d.cp && *d.cp > 0xFFFF ? 2 : 1;
    // Stops before a character that would not fit whole. With a limit of 2, "a" followed by a
    // character beyond U+FFFF needs 1 + 2 units, so only "a" is returned.
    if (units + need > max_units) break;
    units += need;
    i += d.length;
  }
  return std::string(utf8.substr(0, i));
}

std::string tooltip_text(std::string_view text) { return clip_utf16_units(text, tooltip_max_units); }

Balloon balloon_texts(std::string_view title, std::string_view body) {
  Balloon b;
  b.title = clip_utf16_units(title, balloon_title_max_units);
  b.body = blank(body) ? std::string(" ") : clip_utf16_units(body, balloon_body_max_units);
  return b;
}

std::uint32_t unread_total(const std::vector<std::int64_t>& unread_counts) {
  constexpr std::uint64_t cap = std::numeric_limits<std::uint32_t>::max();
  std::uint64_t sum = 0;
  for (std::int64_t c : unread_counts) {
    if (c <= 0) continue;
    // Each count is capped before it is added and the sum is below the cap at this point, so the
    // 64-bit sum cannot wrap. 4294967290 and then 10 give 4294967295.
    sum += static_cast<std::uint64_t>(c) > cap ? cap : static_cast<std::uint64_t>(c);
    if (sum >= cap) return static_cast<std::uint32_t>(cap);
  }
  return static_cast<std::uint32_t>(sum);
}

ConnectionStatus connection_status(std::size_t chat_count, std::uint32_t unread, bool connected) {
  ConnectionStatus s;
  s.online = connected;
  const std::string state = connected ? "в сети" : "подключение…";
  s.status_text = "Чатов: " + std::to_string(chat_count) + " · непрочитано: " +
                  std::to_string(unread) + " · " + state;
  // A lost connection takes precedence over unread messages in the tooltip; the status line shows
  // both.
  if (!connected) {
    s.tooltip = "Zazadero Zazi — подключение…";
  } else if (unread != 0) {
    s.tooltip = replace_all("Zazadero Zazi — непрочитано: {}", "{}", std::to_string(unread));
  } else {
    s.tooltip = "Zazadero Zazi — новых сообщений нет";
  }
  return s;
}

std::string autostart_toggle_balloon_body(bool ok, bool was_enabled) {
  if (!ok) return "Не удалось изменить автозапуск.";
  // was_enabled is the state before the command, so true here means autostart is now off.
  if (was_enabled) return "Автозапуск выключен.";
  return "Zazadero Zazi будет запускаться при входе в Windows и работать в трее.";
}

// These ids are the ones menu_command_event maps back to events; change both together.
std::vector<MenuEntry> tray_menu(bool autostart_on) {
  return {
      {1, "Открыть Voduzove", false, false, false},
      {2, "Запускать при входе в Windows", false, true, autostart_on},
      {0, "", true, false, false},
      {3, "Выход", false, false, false},
  };
}

std::optional<TrayEvent> menu_command_event(int id) {
  switch (id) {
    case 1: return TrayEvent::Open;
    case 2: return TrayEvent::ToggleAutostart;
    case 3: return TrayEvent::Quit;
    default: return std::nullopt;
  }
}

bool TooltipCache::update(std::string_view text) {
  // The full text is compared and stored, uncut; clipping happens only in shown(). An empty first
  // text equals the initial cache and reports no change.
  if (text == last_) return false;
  last_ = std::string(text);
  return true;
}

std::string TooltipCache::shown() const {
  return tooltip_text(last_.empty() ? std::string_view(tray_title) : std::string_view(last_));
}

}  // namespace zz::tray
