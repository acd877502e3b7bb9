/*
 * Small operations on the application state: the toast and its timer, window and session queries,
 * shutdown, and handing refreshed tokens to the UI thread. Delayed or posted work receives the
 * state afresh when it runs instead of capturing it.
 */
#include "main/shell/window_helpers.h"

#include <chrono>

#include "main/shell/app_state.h"
#include "main/shell/ui_thread.h"

namespace zz {

void show_toast(AppState& state, const std::string& text) {
  // Toast 1 shown at 0 s and toast 2 at 3 s: the first timer fires at 4 s, finds 2 instead of 1
  // and does nothing; the second clears the text at 7 s.
  const std::uint64_t g = ++state.toast_generation;
  if (state.window) set_text(*state.window, "toast_text", text);
  ui_single_shot(std::chrono::seconds(4), [g](AppState& s) { clear_toast_if_current(s, g); });
}

void clear_toast_if_current(AppState& state, std::uint64_t generation) {
  if (state.toast_generation != generation) return;
  if (state.window) set_text(*state.window, "toast_text", "");
}

std::string own_user_id(const AppState& state) {
  return state.session ? state.session->user_id : std::string();
}

bool main_window_is_active(const AppState& state) {
  if (!state.window_shown || !state.window) return false;
  return state.window->is_active();
}

void shut_down_socket_thread(AppState& state) {
  std::optional<SocketCommandSender> sender = std::move(state.socket_sender);
  // Moving from an optional leaves it engaged, so the reset is what makes a second call send
  // nothing.
  state.socket_sender.reset();
  if (sender) sender->send(SocketCommand{SocketCommand::Shutdown{}});
}

void quit_app(AppState& state) {
  shut_down_socket_thread(state);
  if (state.hooks.remove_tray_icon) state.hooks.remove_tray_icon(state);
  stop_event_loop();
}

void scroll_messages_to_bottom_later() {
  ui_single_shot(std::chrono::milliseconds(30), [](AppState& s) {
    if (s.hooks.scroll_messages_to_bottom) s.hooks.scroll_messages_to_bottom(s);
  });
}

void on_tokens_refreshed(const std::string& access, const std::optional<std::string>& refresh) {
  if (!ui_proxy_ready()) return;
  // Both values are captured by copy because the caller's references may end before the UI thread
  // runs this.
  post_to_ui([access, refresh](AppState& s) {
    if (s.account) s.account->store_refreshed_tokens(access, refresh);
  });
}

}  // namespace zz
