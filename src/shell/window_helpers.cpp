/*
 * Holds small UI-thread operations on the application state: toasts, settings, showing the window
 * and quitting. Toasts are tied to a generation number, which lets an old timer recognise that its
 * toast has been replaced. Quitting goes through one function, and the variant that minds uploads
 * either calls it or leaves the decision to a confirmation.
 */
#include "shell/window_helpers.h"

#include <cerrno>
#include <chrono>

#include "api/api_error.h"
#include "chats/open_chat_view.h"
#include "messages/messages_feature.h"
#include "shell/app_state.h"
#include "shell/confirmation.h"
#include "shell/session.h"
#include "shell/socket_dispatch.h"
#include "shell/ui_thread.h"
#include "store/settings.h"
#include "window/shell_view.h"

namespace zz::shell {

std::string bounded_toast_text(const std::string& text) {
  std::size_t chars = 0, lines = 1, i = 0;
  for (; i < text.size(); ++chars) {
    if (chars == kToastCharacterLimit) break;
    if (text[i] == '\n' && ++lines > kToastLineLimit) break;
    // One character: a lead byte and its continuation bytes (a stray byte alone).
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  // A text of exactly 300 characters reaches its end before the limit is tested and comes back
  // whole.
  if (i >= text.size()) return text;
  return text.substr(0, i) + "…";
}

void show_toast(AppState& state, const std::string& text) {
  // If toast 2 appears three seconds after toast 1, the first timer fires with 1, finds 2 and
  // leaves the newer text alone.
  const std::uint64_t g = ++state.toast_generation;
  state.window->set_toast_text(bounded_toast_text(text));
  ui_single_shot(std::chrono::seconds(4), [g](AppState& s) { clear_toast_if_current(s, g); });
}

void save_settings_or_tell(AppState& state) {
  if (store::save_settings(state.settings)) return;
  // errno is saved at once, since building the message could overwrite it.
  const int err = errno;
  show_toast(state, "Настройки не сохранены: " + api::local_file_reason(err));
}

void show_connection_status(AppState& state, std::string_view request, const std::string& text) {
  tell_request_failure(state, request, text);
}

void clear_toast_if_current(AppState& state, std::uint64_t generation) {
  if (state.toast_generation != generation) return;
  state.window->set_toast_text("");
}

std::string own_user_id(const AppState& state) {
  return state.session ? state.session->user_id : std::string();
}

std::optional<std::string> open_chat_id(const AppState& state) {
  return state.open_chat_view ? state.open_chat_view->open_chat_id() : std::nullopt;
}

bool main_window_is_active(const AppState& state) {
  if (!state.window_shown || !state.window) return false;
  return state.window->is_active();
}

void show_main_window(AppState& state) {
  state.window->show();
  // Set before the flush, so that whatever it runs already sees the window as shown.
  state.window_shown = true;
  state.window_ever_shown = true;
  if (state.messages) state.messages->flush_pending_mark_read();
}

void quit_app(AppState& state) {
  shut_down_socket_thread(state);
  state.desktop->remove_tray_icon();
  // Comes last, so the socket thread and the tray icon are dealt with before the loop is asked to
  // return.
  stop_event_loop();
}

bool quit_unless_uploading(AppState& state) {
  if (!state.messages || !state.messages->uploads_running()) {
    quit_app(state);
    return true;
  }
  request_confirmation(state, "quit", "",
                       std::string(kUploadStillRunning) + " Закрыть программу? Файл не будет отправлен.", "Закрыть");
  return false;
}

}  // namespace zz::shell
