/*
 * Maps each tray event to a sequence of calls on the shell's callables, skipping those left empty,
 * and decides when the background balloon is due.
 */
#include "tray/tray_actions.h"

namespace zz::tray {

void handle_tray_event(TrayEvent event, const TrayEventActions& a) {
  switch (event) {
    case TrayEvent::BalloonClicked: {
      if (a.show_main_window) a.show_main_window();
      std::optional<std::string> chat;
      if (a.take_balloon_chat_id) chat = a.take_balloon_chat_id();
      if (chat && a.open_chat) a.open_chat(*chat);
      return;
    }
    case TrayEvent::ToggleAutostart: {
      // Read before the change: the new setting is its opposite, and the balloon's wording depends
      // on the old one. An empty callable counts as off.
      const bool was = a.autostart_enabled && a.autostart_enabled();
      const bool ok = a.set_autostart && a.set_autostart(!was);
      if (a.show_balloon)
        a.show_balloon(balloon_texts(tray_title, autostart_toggle_balloon_body(ok, was)));
      return;
    }
    case TrayEvent::Quit:
      if (a.quit_app) a.quit_app();
      return;
    case TrayEvent::Open:
    default:
      if (a.show_main_window) a.show_main_window();
      return;
  }
}

void handle_tray_event_code(std::uint8_t code, const TrayEventActions& actions) {
  // The enum has a fixed underlying type, so a byte such as 200 is a valid value and reaches the
  // default case.
  handle_tray_event(static_cast<TrayEvent>(code), actions);
}

std::optional<Balloon> background_notice(bool& notice_shown, bool signed_in) {
  // While signed out the flag stays false, so the notice can still come after a later sign-in.
  if (notice_shown || !signed_in) return std::nullopt;
  notice_shown = true;
  return balloon_texts(background_notice_title, background_notice_body);
}

}  // namespace zz::tray
