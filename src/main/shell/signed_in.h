#pragma once

// Entering and leaving the signed-in state, and the UI-thread side of the real-time
// connection's token check.

#include <cstdint>
#include <string>

#include "main/shell/app_state.h"

namespace zz {

class SocketThread;

// Shows the main screen for the session, starts loading the chat list and replaces the
// socket thread with a new one (generation + 1) that uses the client's current access token.
// Without an access token no socket thread runs. The own profile is the account actions'
// to load (after a sign-in they do it themselves; see resume_stored_session).
void enter_signed_in_state(AppState& state, Session session);

// Start-up with a stored session: the client takes its tokens, the signed-in state is
// entered and the account actions load the own profile.
void resume_stored_session(AppState& state, Session session);

// Ends the signed-in state. The account actions own the sequence (hang-up, account state,
// tokens, sign-in screens with the notice); the shell's parts are the two below, which the
// actions call through their host.
void end_session(AppState& state, const std::string& notice);
// An expired session: "session.bin" is deleted and the session ends with the expiry notice.
void end_expired_session(AppState& state);

// The shell's part of a session end: the socket thread is stopped and its generation retired
// (nothing it still posts is applied), and the connection shows as offline.
void retire_socket_thread(AppState& state);
// The signed-in user's lists, the open chat and what hangs on them are emptied.
void clear_signed_in_data(AppState& state);

// The notice of a session that a refresh cannot save.
inline constexpr const char* kSessionExpiredNotice = "Сеанс истёк, войдите снова";

// Result of the token check started after the service refused the socket's token. Ignored
// when the generation is no longer current. A refreshed token goes to the socket thread at
// once. After a check that failed on the way (HTTP or transport error, which may pass next
// time) the client's token goes back too: at once when it differs from the refused one,
// else from a single-shot timer after the reconnect back-off (750, 1500, 3000, then 5000 ms
// with jitter; reset by a refreshed token, a connection or a new sign-in), and only if the
// generation is still current then. A token that cannot be refreshed ends the session.
void socket_reauth_result(AppState& state, SocketReauthOutcome outcome, std::uint64_t generation);

// Fills the connection hooks with the real socket thread and token check (the program's
// wiring; tests put their own in). Socket threads are started on `socket_thread`, which
// must outlive the hooks; its owner stops and joins them at exit.
void wire_connection_hooks(ShellHooks& hooks, SocketThread& socket_thread);

}  // namespace zz
