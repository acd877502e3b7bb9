#pragma once

#include <functional>
#include <optional>
#include <string>

#include "tray/tray_texts.h"

// What tray events and the close request do on the UI thread. The application state is
// the shell's: it hands in what each step needs as callables over that state.
namespace zz::tray {

struct TrayEventActions {
  std::function<void()> show_main_window;
  // Takes the pending message balloon's chat id, leaving none.
  std::function<std::optional<std::string>()> take_balloon_chat_id;
  std::function<void(const std::string&)> open_chat;
  std::function<bool()> autostart_enabled;
  std::function<bool(bool)> set_autostart;
  std::function<void(const Balloon&)> show_balloon;
  std::function<void()> quit_app;
};

// The handler of one tray event. Unknown codes open the window.
void handle_tray_event(TrayEvent event, const TrayEventActions& actions);
void handle_tray_event_code(std::uint8_t code, const TrayEventActions& actions);

// After the window was closed to the tray: the one-time balloon, only while signed in.
// Sets notice_shown when it answers a balloon.
std::optional<Balloon> background_notice(bool& notice_shown, bool signed_in);

// The main window's close request: with a tray the window hides and the background
// notice follows on a later loop turn; without one closing ends the program.
enum class CloseOutcome { hide_to_tray, quit };
inline CloseOutcome close_request_outcome(bool tray_available) {
  return tray_available ? CloseOutcome::hide_to_tray : CloseOutcome::quit;
}

// "--background" keeps the window hidden only when there is a tray icon to bring it back.
inline bool start_hidden(bool background_switch, bool tray_available) {
  return background_switch && tray_available;
}

}  // namespace zz::tray
