#pragma once

// The one owner of the signed-in state. Entering it and leaving it touch every part of the
// program (socket thread, lists, overlays, stored session, the account's own state, the
// window); doing both in one place keeps any part from being forgotten on one of the paths
// (sign-in, stored session, sign-out, expiry found by a request or by the socket).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "account/account_host.h"
#include "store/session.h"

namespace zz::shell {

struct AppState;

// Outcome of the token check that follows a refused socket token.
struct SocketReauthOutcome {
  enum class Kind { Refreshed, NotRefreshed, Failed };
  Kind kind = Kind::NotRefreshed;
  // Failed: the error kind decides (a transport or HTTP failure still retries the token;
  // an expired session ends the signed-in state).
  bool session_expired = false;
  // The access token the check started from (the one the socket was refused with), when known.
  std::optional<std::string> token_checked;
};

// The longest the window stays neutral at start-up while the stored session is opened, counted
// from the process's start (a start-up that took longer ends it before the first frame). Its key
// may sit behind a Secret Service that takes its whole timeout (5 s per call, up to three calls)
// to fail; the sign-in card or the chat list is up within a frame after it.
inline constexpr std::chrono::milliseconds kStoredSessionWait{700};

// The notice of a session that a refresh cannot save.
inline constexpr const char* kSessionExpiredNotice = "Сеанс истёк, войдите снова";

// UI thread only; lives in the application state it works on.
class SessionController final : public account::SessionOwner {
 public:
  explicit SessionController(AppState& state) : s_(state) {}

  // What the account asks.
  std::optional<store::Session> session() const override;
  std::uint64_t view_generation() const override;
  void raise_view_generation() override;
  // Keeps the session, saves "session.bin" (a failure is told once until a save succeeds),
  // gives the client its tokens and enters the signed-in state.
  void sign_in(const store::Session& session) override;
  // The kept session changed (the own name): in memory, or also in "session.bin".
  void update_session(const store::Session& session) override;
  void save_session(const store::Session& session) override;
  // Ends the session everywhere: call, socket thread (nothing it still posts is applied),
  // tokens, "session.bin", lists, overlays, the account's own state, and the sign-in screen
  // with the notice.
  void sign_out(const std::string& notice) override;
  void session_expired() override;

  // Start-up with a stored session: the client takes its tokens, the signed-in state is
  // entered and the account loads the own profile.
  void resume(store::Session session);

  // Start-up, before the first frame: the stored session is being opened off the UI thread
  // (its key may sit behind D-Bus). The window stays neutral until stored_session_opened, or
  // until `wait` is over: then the sign-in screens show while the open goes on. A wait that
  // is already over (zero) shows them at once, before the first frame.
  void begin_stored_session_open(std::chrono::milliseconds wait = kStoredSessionWait);
  // The opened stored session (nothing: none, unreadable, or its key out of reach; the file
  // stays). Enters the signed-in state, or shows the sign-in screens, and ends the neutral
  // state; after the wait, a usable session still enters the signed-in state. Ignored when a
  // sign-in (or sign-out) through the window came first. A file that is there but could not be
  // read is told on the sign-in screen (kStoredSessionUnreadableText).
  void stored_session_opened(store::StoredSession stored);
  void stored_session_opened(std::optional<store::Session> session);

  // The client renewed its tokens (handed to the UI thread): the kept session takes them and
  // "session.bin" is rewritten. Without a kept session they are dropped.
  void store_refreshed_tokens(const std::string& access, const std::optional<std::string>& refresh);

  // The service refused the socket thread's token. When the client holds another access
  // token by now (a request renewed it meanwhile), that one goes to the socket thread at once:
  // renewing again would throw away a token that is still fresh. Only when the refused token
  // is the client's own does the token check (a renewal) start, from the refused token.
  void socket_token_refused(const std::string& refused_token, std::uint64_t generation);

  // Result of the token check started after the service refused the socket's token. Ignored
  // when the generation is no longer current. A refreshed token goes to the socket thread at
  // once. After a check that failed on the way (HTTP or transport error, which may pass next
  // time) the client's token goes back too: at once when it differs from the refused one,
  // else from a single-shot timer after the reconnect back-off (750, 1500, 3000, then 5000 ms
  // with jitter; reset by a refreshed token, a connection or a new sign-in), and only if the
  // generation is still current then. A token that cannot be refreshed ends the session.
  void socket_reauth_result(const SocketReauthOutcome& outcome, std::uint64_t generation);

 private:
  // The window's main screen, the socket thread (generation + 1) with the client's token.
  void enter(store::Session session);
  void end_session_pending();
  // The neutral window's wait is over: the sign-in screens, the open goes on.
  void stored_session_wait_over();
  void show_signed_out();
  void persist(const store::Session& session);
  void retire_socket_thread();
  void clear_signed_in_data();
  void close_overlays();
  void show_window_if_never_shown();

  AppState& s_;
  // The stored session's open has not answered, and nothing through the window replaced it.
  bool stored_session_awaited_ = false;
};

// Any thread: the client's token-saved callback. Carries the new tokens to the UI thread.
void on_tokens_refreshed(const std::string& access, const std::optional<std::string>& refresh);

// Sends Shutdown to the socket thread (if there is one) and drops the sender. A failed send
// (the thread is gone) is ignored.
void shut_down_socket_thread(AppState& state);

}  // namespace zz::shell
