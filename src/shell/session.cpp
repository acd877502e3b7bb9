#include "shell/session.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "account/account_actions.h"
#include "api/api_client.h"
#include "api/service_host.h"
#include "api/token_refresh.h"
#include "call/call_feature.h"
#include "chats/chats_feature.h"
#include "messages/messages_feature.h"
#include "shell/app_state.h"
#include "shell/messages_media.h"
#include "shell/socket_dispatch.h"
#include "shell/trace_log.h"
#include "shell/ui_thread.h"
#include "shell/window_helpers.h"
#include "socket/socket_backoff.h"
#include "tray/tray_texts.h"
#include "window/shell_view.h"

namespace zz::shell {

std::optional<store::Session> SessionController::session() const { return s_.session; }

std::uint64_t SessionController::view_generation() const { return s_.view_generation; }

void SessionController::raise_view_generation() { ++s_.view_generation; }

void SessionController::persist(const store::Session& session) {
  if (s_.session_file->write(session)) {
    s_.session_write_failure_shown = false;
  } else if (!s_.session_write_failure_shown) {
    s_.session_write_failure_shown = true;
    show_toast(s_, std::string(account::kSessionNotSavedText));
  }
}

namespace {

// The client's tokens from a session; an empty access token is none.
void give_client_tokens(AppState& state, const store::Session& session) {
  if (!state.api_client) return;
  std::optional<std::string> access;
  if (!session.access_token.empty()) access = session.access_token;
  api::set_api_tokens(*state.api_client, std::move(access), session.refresh_token);
}

}  // namespace

void SessionController::sign_in(const store::Session& session) {
  persist(session);
  give_client_tokens(s_, session);
  enter(session);
}

void SessionController::update_session(const store::Session& session) { s_.session = session; }

void SessionController::save_session(const store::Session& session) {
  s_.session = session;
  persist(session);
}

void SessionController::resume(store::Session session) {
  // What "session.bin" holds: a refresh that starts now saves its pair over it.
  s_.session_file->adopt(session);
  give_client_tokens(s_, session);
  enter(std::move(session));
  if (s_.account) s_.account->profile().load_own_profile();
}

void SessionController::begin_stored_session_open(std::chrono::milliseconds wait) {
  s_.session_pending = true;
  stored_session_awaited_ = true;
  s_.window->set_session_pending(true);
  if (wait <= std::chrono::milliseconds::zero()) {
    stored_session_wait_over();
    return;
  }
  ui_single_shot(wait, [](AppState& s) {
    if (s.session_controller) s.session_controller->stored_session_wait_over();
  });
}

void SessionController::stored_session_wait_over() {
  if (!s_.session_pending) return;
  show_signed_out();
  end_session_pending();
}

void SessionController::show_signed_out() {
  s_.window->set_signed_in(false);
  s_.desktop->set_tray_tooltip(std::string(tray::signed_out_tooltip));
}

void SessionController::stored_session_opened(std::optional<store::Session> session) {
  stored_session_opened(store::StoredSession{std::move(session), false});
}

void SessionController::stored_session_opened(store::StoredSession stored) {
  std::optional<store::Session>& session = stored.session;
  if (!stored_session_awaited_) return;
  stored_session_awaited_ = false;
  if (session && session->access_token.empty()) session.reset();
  if (session) {
    resume(std::move(*session));
  } else if (s_.session_pending) {
    show_signed_out();
  }
  // Signed out for a reason the user cannot see: a missing file is the first start, a damaged
  // one is the program's own, but this one is there and was kept from us.
  if (!session && stored.unreadable && s_.account)
    s_.account->show_sign_out_notice(std::string(account::kStoredSessionUnreadableText));
  end_session_pending();
}

void SessionController::end_session_pending() {
  // After signed_in has its value: the sign-in screens are never painted for a session that
  // is about to be resumed.
  if (!s_.session_pending) return;
  s_.session_pending = false;
  s_.window->set_session_pending(false);
}

void SessionController::enter(store::Session session) {
  const std::uint64_t g = socket::begin_socket_generation(s_.socket_generations);
  s_.socket_token_retries = 0;
  ++s_.view_generation;
  stored_session_awaited_ = false;
  const std::string user_name = session.user_name;
  s_.session = std::move(session);
  // The signed-in screens show before the sign-in screens are set back to their first form:
  // set back while they still show, that form would be made, and take the focus, for a moment
  // (after a code, the form of the step before).
  s_.window->set_signed_in(true);
  if (s_.account) s_.account->session_entered(user_name);
  end_session_pending();

  shut_down_socket_thread(s_);
  if (s_.chat_list) s_.chat_list->session_started();
  offer_unsent_uploads(s_);
  std::optional<std::string> token;
  if (s_.api_client) token = api::current_access_token(*s_.api_client);
  if (!token) return;

  auto [sender, receiver] = socket::make_socket_command_channel();
  std::string host = s_.api_client ? s_.api_client->host() : api::service_host();
  if (!s_.connection->start_socket(std::move(receiver), std::move(*token), std::move(host), g)) {
    std::fputs("fatal: spawn socket thread\n", stderr);
    std::abort();
  }
  s_.socket_sender = std::move(sender);
}

void SessionController::sign_out(const std::string& notice) {
  // A call ends first, telling the peer and the service while the connection is still up.
  if (s_.call) s_.call->session_ended();
  ++s_.view_generation;
  stored_session_awaited_ = false;
  retire_socket_thread();
  s_.session.reset();
  if (s_.api_client) api::set_api_tokens(*s_.api_client, std::nullopt, std::nullopt);
  s_.session_file->remove();
  clear_signed_in_data();
  s_.desktop->set_tray_tooltip(std::string(tray::signed_out_tooltip));
  show_window_if_never_shown();
  // Nothing of the ending account may stay on screen over the sign-in form or reach the
  // next account.
  close_overlays();
  if (s_.account) s_.account->session_ended();
  if (s_.messages) s_.messages->session_ended();
  s_.window->set_signed_in(false);
  // The notice is the last word on the sign-in screen.
  if (s_.account) s_.account->show_sign_out_notice(notice);
  end_session_pending();
}

void SessionController::session_expired() { sign_out(kSessionExpiredNotice); }

void SessionController::store_refreshed_tokens(const std::string& access,
                                               const std::optional<std::string>& refresh) {
  if (!s_.session) return;
  s_.session->access_token = access;
  s_.session->refresh_token = refresh;
  persist(*s_.session);
}

void SessionController::retire_socket_thread() {
  shut_down_socket_thread(s_);
  // Whatever the old socket thread still posts is not applied any more.
  socket::end_socket_generations(s_.socket_generations);
  s_.socket_connected = false;
  s_.window->set_connected(false);
}

void SessionController::clear_signed_in_data() {
  s_.chats.clear();
  s_.balloon_chat_id.reset();
  if (s_.chat_list) s_.chat_list->session_ended();
  s_.told_failures.clear();
  refresh_connection_status(s_);
}

void SessionController::close_overlays() {
  if (s_.chat_list) s_.chat_list->close_picker();
  s_.pending_confirmation.reset();
  s_.pending_files.clear();
  s_.window->set_confirm_dialog_open(false);
  s_.window->set_media_viewer_open(false);
}

void SessionController::show_window_if_never_shown() {
  if (s_.window_ever_shown) return;
  if (s_.window->show()) s_.window_shown = s_.window_ever_shown = true;
}

namespace {

bool socket_generation_is_live(const AppState& state, std::uint64_t generation) {
  return generation == state.socket_generations.current && generation > state.socket_generations.ended;
}

// Hands the client's current access token to the running socket thread.
void hand_current_token_to_socket(AppState& state) {
  std::optional<std::string> token;
  if (state.api_client) token = api::current_access_token(*state.api_client);
  if (state.socket_sender && token) state.socket_sender->send(socket::SocketCommand{socket::SocketCommand::SetToken{*token}});
}

}  // namespace

void SessionController::socket_token_refused(const std::string& refused_token, std::uint64_t generation) {
  if (!s_.api_client || !socket_generation_is_live(s_, generation)) return;
  const std::optional<std::string> current = api::current_access_token(*s_.api_client);
  if (current && *current != refused_token) {
    trace_log("socket refused an older token; the current one goes to it");
    hand_current_token_to_socket(s_);
    return;
  }
  s_.connection->start_reauth(s_.api_client, refused_token, generation);
}

void SessionController::socket_reauth_result(const SocketReauthOutcome& outcome, std::uint64_t generation) {
  if (!socket_generation_is_live(s_, generation)) return;
  if (outcome.kind == SocketReauthOutcome::Kind::Refreshed) {
    s_.socket_token_retries = 0;
    hand_current_token_to_socket(s_);
    return;
  }
  if (outcome.kind == SocketReauthOutcome::Kind::Failed && !outcome.session_expired) {
    std::optional<std::string> token;
    if (s_.api_client) token = api::current_access_token(*s_.api_client);
    const bool unchanged = !token || !outcome.token_checked || *token == *outcome.token_checked;
    if (!unchanged) {
      hand_current_token_to_socket(s_);
      return;
    }
    // The socket would be refused the same token at once and the check would fail again: a
    // service answering 5xx (or out of reach) would be hammered in a tight loop. The token
    // goes back after the socket's own reconnect back-off, which a successful refresh or
    // connection resets.
    s_.socket_token_retries = socket::next_backoff_attempt(s_.socket_token_retries, false);
    const auto delay = socket::backoff_delay(s_.socket_token_retries, socket::backoff_jitter_random());
    trace_log("socket token check failed; the token goes back in " + std::to_string(delay.count()) + " ms");
    ui_single_shot(delay, [generation](AppState& s) {
      if (socket_generation_is_live(s, generation)) hand_current_token_to_socket(s);
    });
    return;
  }
  session_expired();
}

void on_tokens_refreshed(const std::string& access, const std::optional<std::string>& refresh) {
  if (!ui_proxy_ready()) return;
  post_to_ui([access, refresh](AppState& s) {
    if (s.session_controller) s.session_controller->store_refreshed_tokens(access, refresh);
  });
}

void shut_down_socket_thread(AppState& state) {
  std::optional<socket::SocketCommandSender> sender = std::move(state.socket_sender);
  state.socket_sender.reset();
  if (sender) sender->send(socket::SocketCommand{socket::SocketCommand::Shutdown{}});
}

}  // namespace zz::shell
