#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The tray icon's texts and decisions, free of any toolkit: what the tooltip, the status
// line, the balloons and the menu say, and what each tray event does.
namespace zz::tray {

// Codes of the events the tray raises. They are posted to the UI thread and handled there.
enum class TrayEvent : std::uint8_t { Open = 0, BalloonClicked = 1, ToggleAutostart = 2, Quit = 3 };

inline constexpr std::string_view tray_title = "Zazadero Zazi";
inline constexpr std::string_view signed_out_tooltip = "Zazadero Zazi — вход не выполнен";
inline constexpr std::string_view background_notice_title = "Zazadero Zazi работает в фоне";
inline constexpr std::string_view background_notice_body =
    "Уведомления о новых сообщениях будут приходить сюда. Выход — правой кнопкой по значку.";

// Limits of the system's tooltip and balloon fields, in UTF-16 units (without the NUL).
inline constexpr std::size_t tooltip_max_units = 127;
inline constexpr std::size_t balloon_title_max_units = 63;
inline constexpr std::size_t balloon_body_max_units = 255;

// The longest prefix of a UTF-8 text that fits in max_units UTF-16 units without
// splitting a surrogate pair (a character beyond U+FFFF needs two units). Invalid UTF-8
// bytes count as one unit each and are kept as they are.
std::string clip_utf16_units(std::string_view utf8, std::size_t max_units);

// The tooltip as the icon shows it: at most 127 units.
std::string tooltip_text(std::string_view text);

struct Balloon {
  std::string title;
  std::string body;
};

// Title at most 63 units; a body that is empty or only white space becomes " ", any
// other body is kept untrimmed and cut to 255 units.
Balloon balloon_texts(std::string_view title, std::string_view body);

// The unread total over all chats: negative counts (a service fault) count as 0 and the
// sum stops at the largest 32-bit value instead of wrapping.
std::uint32_t unread_total(const std::vector<std::int64_t>& unread_counts);

struct ConnectionStatus {
  bool online = false;      // the window's connection_online
  std::string status_text;  // the window's connection_status_text
  std::string tooltip;      // for set_tray_tooltip
};

// "Чатов: {} · непрочитано: {} · {}" and the tooltip for the connection state.
ConnectionStatus connection_status(std::size_t chat_count, std::uint32_t unread, bool connected);

// The balloon body after the menu's autostart command: failed, switched off, switched on.
std::string autostart_toggle_balloon_body(bool ok, bool was_enabled);

struct MenuEntry {
  int id = 0;  // 0 for the separator
  std::string text;
  bool separator = false;
  bool checkable = false;
  bool checked = false;
};

// The popup menu, the autostart entry checked when autostart is on at this moment.
std::vector<MenuEntry> tray_menu(bool autostart_on);

// Menu command id to event; 0 (menu dismissed) and unknown ids raise nothing.
std::optional<TrayEvent> menu_command_event(int id);

// The last tooltip given, so that the same text is not sent again; kept also while no
// tray icon exists, so a later icon starts with it.
class TooltipCache {
 public:
  // True when the text differs from the cached one (and now is the cached one).
  bool update(std::string_view text);
  // What a newly added icon shows: the cached tooltip, or the title while there is none.
  std::string shown() const;

 private:
  std::string last_;
};

}  // namespace zz::tray
