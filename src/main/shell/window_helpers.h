#pragma once

// Small operations of the application state that every area calls on the UI thread.

#include <optional>
#include <string>

namespace zz {

struct AppState;

// Shows the toast text for 4 s. A newer toast is never cut short by an older one's timer.
void show_toast(AppState& state, const std::string& text);
// The toast timer's action: empties the toast only if no newer toast came since.
void clear_toast_if_current(AppState& state, std::uint64_t generation);

// The signed-in user's id; empty when signed out.
std::string own_user_id(const AppState& state);

// The window was shown by the program, is the active window and is visible.
bool main_window_is_active(const AppState& state);

// Ends the program: stops the socket thread, removes the tray icon, quits the event loop.
void quit_app(AppState& state);

// Scrolls the message list to its end after 30 ms, once the list has laid out.
void scroll_messages_to_bottom_later();

// Any thread: the client's token-saved callback. Carries the new tokens to the UI thread,
// where the account actions put them into the kept session and rewrite "session.bin"
// (without a kept session they are dropped).
void on_tokens_refreshed(const std::string& access, const std::optional<std::string>& refresh);

// Sends Shutdown to the socket thread (if there is one) and drops the sender. A failed send
// (the thread is gone) is ignored.
void shut_down_socket_thread(AppState& state);

}  // namespace zz
