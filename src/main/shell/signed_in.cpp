/*
 * Moves the application into and out of the signed-in state and keeps the socket thread supplied
 * with a token. Signing in begins a new socket generation, and every later token-check result is
 * compared with it, so answers meant for an earlier session are ignored. The check itself runs on
 * a worker thread, and its outcome is posted back to the UI thread, where the state may be
 * changed. A session end is handed to the account actions when they exist, with a shorter local
 * sequence otherwise.
 */
#include "main/shell/signed_in.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "api/api_client.h"
#include "api/service_host.h"
#include "api/token_refresh.h"
#include "main/shell/socket_dispatch.h"
#include "main/shell/trace_log.h"
#include "main/shell/ui_thread.h"
#include "main/shell/window_helpers.h"
#include "socket/socket_backoff.h"
#include "socket/socket_session.h"
#include "socket/socket_thread.h"
#include "tray/tray_texts.h"

namespace zz {

void enter_signed_in_state(AppState& state, Session session) {
  // The generation is taken once, up front, and given to the new thread below, so whatever that
  // thread posts can be told from the messages of its predecessor.
  const std::uint64_t g = begin_socket_generation(state.socket_generations);
  state.socket_token_retries = 0;
  ++state.view_generation;
  // Must come before the session is moved into the state on the next line, which empties the
  // parameter.
  if (state.window) set_text(*state.window, "own_name", session.user_name);
  state.session = std::move(session);
  if (state.window) {
    set_flag(*state.window, "auth_busy", false);
    set_text(*state.window, "auth_message", "");
    set_text(*state.window, "auth_screen", "");
    set_flag(*state.window, "signed_in", true);
  }
  // Doesn't depend on the socket: the list is requested even when there is no access token and the
  // function returns early below.
  if (state.hooks.load_chat_list) state.hooks.load_chat_list(state);

  // The old thread is shut down before the token is looked at, so it goes away even if no new one
  // can be started.
  shut_down_socket_thread(state);
  std::optional<std::string> token;
  if (state.api_client) token = current_access_token(*state.api_client);
  if (!token || !state.hooks.start_socket_thread) return;

  auto [sender, receiver] = make_socket_command_channel();
  std::string host = state.api_client ? state.api_client->host() : service_host();
  // A false result means the thread could not start, and the program then stops at once. The
  // sender is stored only after a successful start, so commands go to a channel whose receiver was
  // handed to a thread.
  if (!state.hooks.start_socket_thread(std::move(receiver), std::move(*token), std::move(host), g)) {
    std::fputs("fatal: spawn socket thread\n", stderr);
    std::abort();
  }
  state.socket_sender = std::move(sender);
}

void resume_stored_session(AppState& state, Session session) {
  // The client needs its tokens first, because entering the signed-in state reads the access token
  // back from the client to start the socket. The session is moved only after its tokens have been
  // read.
  if (state.api_client) set_api_tokens(*state.api_client, session.access_token, session.refresh_token);
  enter_signed_in_state(state, std::move(session));
  if (state.account) state.account->load_own_profile();
}

void end_session(AppState& state, const std::string& notice) {
  if (state.account) {
    state.account->end_session(notice);
    return;
  }
  // Without the account actions (never in the program) the shell still lets nothing of the
  // old session run on.
  trace_log("session end without account actions");
  retire_socket_thread(state);
  clear_signed_in_data(state);
  state.session.reset();
}

void end_expired_session(AppState& state) {
  if (state.account) {
    // Takes the same path as a request that failed with an expired session, so both kinds of
    // expiry are handled in one place.
    state.account->handle_request_error(ApiError::session_expired());
    return;
  }
  delete_session_file();
  end_session(state, kSessionExpiredNotice);
}

void retire_socket_thread(AppState& state) {
  shut_down_socket_thread(state);
  // Whatever the old socket thread still posts is not applied any more.
  end_socket_generations(state.socket_generations);
  // Set by hand, since a disconnect notice from the retired generation would no longer be applied.
  state.socket_connected = false;
  if (state.window) set_flag(*state.window, "connected", false);
}

void clear_signed_in_data(AppState& state) {
  state.chats.clear();
  state.messages.clear();
  state.open_chat_id.reset();
  state.balloon_chat_id.reset();
  state.pending_mark_read.reset();
  state.typing_states.clear();
  state.history_detached = false;
  state.unread_below = 0;
  if (state.hooks.clear_signed_in_lists) state.hooks.clear_signed_in_lists(state);
  // Comes last because the status is computed from the chat list: the count and unread total are
  // then those of an empty list.
  refresh_connection_status(state);
}

namespace {

bool socket_generation_is_live(const AppState& state, std::uint64_t generation) {
  // Both tests are needed: with current 4 and ended 3, generation 4 is live, but once ended
  // reaches 4 it is not, although it is still the current one. Generation 3 fails in either case.
  return generation == state.socket_generations.current && generation > state.socket_generations.ended;
}

// Hands the client's current access token to the running socket thread.
void hand_current_token_to_socket(AppState& state) {
  // The token is read at the moment of sending, so a delayed call passes on whatever the client
  // holds by then. Without a token or a sender nothing is sent.
  std::optional<std::string> token;
  if (state.api_client) token = current_access_token(*state.api_client);
  if (state.socket_sender && token) state.socket_sender->send(SocketCommand{SocketCommand::SetToken{*token}});
}

}  // namespace

void socket_reauth_result(AppState& state, SocketReauthOutcome outcome, std::uint64_t generation) {
  if (!socket_generation_is_live(state, generation)) return;
  if (outcome.kind == SocketReauthOutcome::Kind::Refreshed) {
    state.socket_token_retries = 0;
    hand_current_token_to_socket(state);
    return;
  }
  if (outcome.kind == SocketReauthOutcome::Kind::Failed && !outcome.session_expired) {
    std::optional<std::string> token;
    if (state.api_client) token = current_access_token(*state.api_client);
    // A token missing on either side counts as unchanged, which chooses the slower path. If "A"
    // was refused and the client now holds "B", "B" goes out at once; if it still holds "A", the
    // back-off applies.
    const bool unchanged = !token || !outcome.token_checked || *token == *outcome.token_checked;
    if (!unchanged) {
      hand_current_token_to_socket(state);
      return;
    }
    // The socket would be refused the same token at once and the check would fail again: a
    // service answering 5xx (or out of reach) would be hammered in a tight loop. The token
    // goes back after the socket's own reconnect back-off, which a successful refresh or
    // connection resets.
    state.socket_token_retries = next_backoff_attempt(state.socket_token_retries, false);
    const auto delay = backoff_delay(state.socket_token_retries, backoff_jitter_random());
    trace_log("socket token check failed; the token goes back in " + std::to_string(delay.count()) + " ms");
    // The user may sign out or in again while the timer runs, so the generation is tested a second
    // time when it fires.
    ui_single_shot(delay, [generation](AppState& s) {
      if (socket_generation_is_live(s, generation)) hand_current_token_to_socket(s);
    });
    return;
  }
  // Reached in two cases: the check said the token was not refreshed, or it failed because the
  // session had expired.
  end_expired_session(state);
}

void wire_connection_hooks(ShellHooks& hooks, SocketThread& socket_thread) {
  // The hook keeps a reference to the thread object, not a copy, which is why that object must
  // outlive the hooks.
  hooks.start_socket_thread = [&socket_thread](SocketCommandReceiver receiver, std::string token, std::string host,
                                               std::uint64_t generation) {
    return socket_thread.start(std::move(receiver), std::move(token), std::move(host), generation,
                               &post_socket_message);
  };
  hooks.start_socket_reauth = [](ApiHandle client, std::optional<std::string> token, std::uint64_t generation) {
    if (!client) return;
    const bool started = spawn_thread(nullptr, [client, token, generation]() mutable {
      socket_reauth_worker(token, generation, std::move(client),
                           [token_checked = token](ApiResult<RefreshState> result, std::uint64_t g) {
                             SocketReauthOutcome outcome;
                             // The checked token travels with the outcome so that the UI thread
                             // can tell whether the client's token has changed since.
                             outcome.token_checked = token_checked;
                             if (result.ok()) {
                               outcome.kind = result.value() == RefreshState::Refreshed
                                                  ? SocketReauthOutcome::Kind::Refreshed
                                                  : SocketReauthOutcome::Kind::NotRefreshed;
                             } else {
                               outcome.kind = SocketReauthOutcome::Kind::Failed;
                               outcome.session_expired = result.error().is_session_expired();
                             }
                             // This callback belongs to the worker, so it touches no state and
                             // only posts a copy of the outcome.
                             post_to_ui([outcome, g](AppState& s) { socket_reauth_result(s, outcome, g); });
                           });
    });
    if (!started) {
      // Without the check the socket thread would wait for a token for ever: let it try the
      // token the client holds, as after a check that failed on the way.
      trace_log("socket re-authentication worker could not start");
      SocketReauthOutcome outcome;
      outcome.kind = SocketReauthOutcome::Kind::Failed;
      // With session_expired left false, this outcome takes the retry path and can't sign the user
      // out.
      outcome.token_checked = token;
      post_to_ui([outcome, generation](AppState& s) { socket_reauth_result(s, outcome, generation); });
    }
  };
}

}  // namespace zz
