#pragma once

// Entering and leaving the signed-in state, and the UI-thread side of the real-time
// connection's token check.

#include <cstdint>
#include <string>

#include "main/shell/app_state.h"

namespace zz {

// Shows the main screen for the session, starts loading the chat list and the own profile,
// and replaces the socket thread with a new one (generation + 1) that uses the client's
// current access token. Without an access token no socket thread runs.
void enter_signed_in_state(AppState& state, Session session);

// Ends the signed-in state: the call is hung up, the socket thread is stopped and its
// generation retired (nothing it still posts is applied), the session and the client's
// tokens are forgotten, the user's lists are emptied and the sign-in screens show the notice.
void end_session(AppState& state, const std::string& notice);

// The notice of a session that a refresh cannot save.
inline constexpr const char* kSessionExpiredNotice = "Сеанс истёк, войдите снова";

// Result of the token check started after the service refused the socket's token. Ignored
// when the generation is no longer current. A refreshed token (or a check that failed on
// the way, which may pass next time) goes to the socket thread; a token that cannot be
// refreshed ends the session.
void socket_reauth_result(AppState& state, SocketReauthOutcome outcome, std::uint64_t generation);

// Fills the connection hooks with the real socket thread and token check (the program's
// wiring; tests put their own in).
void wire_connection_hooks(ShellHooks& hooks);

}  // namespace zz
