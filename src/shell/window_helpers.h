#pragma once

// Small operations of the application state that every area calls on the UI thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zz::shell {

struct AppState;

// What a toast shows at most: its first lines and characters, then "…". A text from the
// service (a call error, an error body) can be any length; laid out whole it would hold the
// window for seconds and cover it.
inline constexpr std::size_t kToastCharacterLimit = 300;
inline constexpr std::size_t kToastLineLimit = 4;

// The toast form of a text: at most kToastLineLimit lines and kToastCharacterLimit characters,
// "…" after a cut.
std::string bounded_toast_text(const std::string& text);

// Shows the toast text (bounded) for 4 s. A newer toast is never cut short by an older one's
// timer.
void show_toast(AppState& state, const std::string& text);
// Writes state.settings to the settings file; a write that fails (a full or read-only folder)
// is told in a toast, the change staying in force for this run.
void save_settings_or_tell(AppState& state);
// A failed request's reason on the side column's status line, in place of the counts and the
// connection's state until a request of its family (api::request_family: ids in the path
// make none) succeeds (request_answered), the chat it was about is no longer listed or the
// socket connects.
void show_connection_status(AppState& state, std::string_view request, const std::string& text);
// The toast timer's action: empties the toast only if no newer toast came since.
void clear_toast_if_current(AppState& state, std::uint64_t generation);

// The signed-in user's id; empty when signed out.
std::string own_user_id(const AppState& state);

// The open chat's id (the open chat's view keeps it); nothing while none is open.
std::optional<std::string> open_chat_id(const AppState& state);

// The window was shown by the program, is the active window and is visible.
bool main_window_is_active(const AppState& state);

// Shows, restores and raises the window; a pending read mark of the open chat goes out now
// that the user sees the chat.
void show_main_window(AppState& state);

// Ends the program: stops the socket thread, removes the tray icon, quits the event loop.
void quit_app(AppState& state);
// Closing without a tray: quits, unless a file is still uploading; then the user is asked
// first (a confirmed "quit" quits) and false is answered, the window staying open.
bool quit_unless_uploading(AppState& state);
// How a question about a running upload begins.
inline constexpr const char* kUploadStillRunning = "Файл ещё отправляется…";

}  // namespace zz::shell
