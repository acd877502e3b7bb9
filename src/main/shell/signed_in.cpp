#include "main/shell/signed_in.h"

#include <cstdio>
#include <cstdlib>

#include "api/api_client.h"
#include "api/service_host.h"
#include "api/token_refresh.h"
#include "main/shell/socket_dispatch.h"
#include "main/shell/trace_log.h"
#include "main/shell/ui_thread.h"
#include "main/shell/window_helpers.h"
#include "socket/socket_session.h"
#include "tray/tray_texts.h"

namespace zz {

void enter_signed_in_state(AppState& state, Session session) {
  const std::uint64_t g = begin_socket_generation(state.socket_generations);
  if (state.window) set_text(*state.window, "signed_in_user_name", session.user_name);
  state.session = std::move(session);
  state.pending_verification = account::PendingLogin{};
  if (state.window) {
    set_flag(*state.window, "auth_busy", false);
    set_text(*state.window, "auth_message", "");
    set_text(*state.window, "auth_screen_id", "");
    set_flag(*state.window, "signed_in", true);
  }
  if (state.hooks.load_chat_list) state.hooks.load_chat_list(state);
  if (state.hooks.load_own_profile) state.hooks.load_own_profile(state.api_client, g);

  shut_down_socket_thread(state);
  std::optional<std::string> token;
  if (state.api_client) token = current_access_token(*state.api_client);
  if (!token || !state.hooks.start_socket_thread) return;

  auto [sender, receiver] = make_socket_command_channel();
  std::string host = state.api_client ? state.api_client->host() : service_host();
  if (!state.hooks.start_socket_thread(std::move(receiver), std::move(*token), std::move(host), g)) {
    std::fputs("fatal: spawn socket thread\n", stderr);
    std::abort();
  }
  state.socket_sender = std::move(sender);
}

void end_session(AppState& state, const std::string& notice) {
  if (state.hooks.hang_up_for_sign_out) state.hooks.hang_up_for_sign_out(state);
  shut_down_socket_thread(state);
  // Whatever the old socket thread still posts is not applied any more.
  end_socket_generations(state.socket_generations);
  state.socket_connected = false;
  state.session.reset();
  state.pending_verification = account::PendingLogin{};
  if (state.api_client) set_api_tokens(*state.api_client, std::nullopt, std::nullopt);
  state.chats.clear();
  state.messages.clear();
  state.open_chat_id.reset();
  state.balloon_chat_id.reset();
  state.pending_mark_read.reset();
  state.typing_states.clear();
  state.history_detached = false;
  state.unread_below = 0;
  if (state.hooks.clear_signed_in_lists) state.hooks.clear_signed_in_lists(state);
  if (state.window) {
    set_flag(*state.window, "connection_online", false);
    set_flag(*state.window, "signed_in", false);
    set_flag(*state.window, "auth_busy", false);
    set_text(*state.window, "auth_message", notice);
  }
  if (state.hooks.set_tray_tooltip) state.hooks.set_tray_tooltip(state, std::string(tray::signed_out_tooltip));
}

void socket_reauth_result(AppState& state, SocketReauthOutcome outcome, std::uint64_t generation) {
  if (generation != state.socket_generations.current || generation <= state.socket_generations.ended) return;
  const bool retry = outcome.kind == SocketReauthOutcome::Kind::Refreshed ||
                     (outcome.kind == SocketReauthOutcome::Kind::Failed && !outcome.session_expired);
  if (retry) {
    std::optional<std::string> token;
    if (state.api_client) token = current_access_token(*state.api_client);
    if (state.socket_sender && token) state.socket_sender->send(SocketCommand{SocketCommand::SetToken{*token}});
    return;
  }
  delete_session_file();
  end_session(state, kSessionExpiredNotice);
}

void wire_connection_hooks(ShellHooks& hooks) {
  hooks.start_socket_thread = [](SocketCommandReceiver receiver, std::string token, std::string host,
                                 std::uint64_t generation) {
    return start_socket_thread(std::move(receiver), std::move(token), std::move(host), generation,
                               &post_socket_message);
  };
  hooks.start_socket_reauth = [](ApiHandle client, std::optional<std::string> token, std::uint64_t generation) {
    if (!client) return;
    const bool started = spawn_thread(nullptr, [client, token, generation]() mutable {
      socket_reauth_worker(std::move(token), generation, std::move(client),
                           [](ApiResult<RefreshState> result, std::uint64_t g) {
                             SocketReauthOutcome outcome;
                             if (result.ok()) {
                               outcome.kind = result.value() == RefreshState::Refreshed
                                                  ? SocketReauthOutcome::Kind::Refreshed
                                                  : SocketReauthOutcome::Kind::NotRefreshed;
                             } else {
                               outcome.kind = SocketReauthOutcome::Kind::Failed;
                               outcome.session_expired = result.error().is_session_expired();
                             }
                             post_to_ui([outcome, g](AppState& s) { socket_reauth_result(s, outcome, g); });
                           });
    });
    if (!started) {
      // Without the check the socket thread would wait for a token for ever: let it try the
      // token the client holds, as after a check that failed on the way.
      trace_log("socket re-authentication worker could not start");
      SocketReauthOutcome outcome;
      outcome.kind = SocketReauthOutcome::Kind::Failed;
      post_to_ui([outcome, generation](AppState& s) { socket_reauth_result(s, outcome, generation); });
    }
  };
}

}  // namespace zz
