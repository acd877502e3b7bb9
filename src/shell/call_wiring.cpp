/*
 * Joins the call feature to the application state. The feature's questions are answered from the
 * state's current values, while its socket events, toasts, rings and traces are passed on to the
 * parts that carry them out. install_call puts the feature into the state, and the free functions
 * after it do nothing while there is none.
 */
#include "shell/call_wiring.h"

#include "call/call_trace.h"
#include "shell/app_state.h"
#include "shell/media_wiring.h"
#include "shell/trace_log.h"
#include "shell/ui_thread.h"
#include "shell/window_helpers.h"
#include "window/shell_view.h"

namespace zz::shell {

std::string CallServices::own_user_id() const { return shell::own_user_id(s_); }

// Looks the open chat's id up among the chat records, so the answer is empty both when no chat is
// open and when the open one is not in the list.
std::optional<call::CallableChat> CallServices::open_chat() const {
  const std::optional<std::string> open = open_chat_id(s_);
  if (!open) return std::nullopt;
  for (const model::ChatEntry& chat : s_.chats) {
    if (chat.id != *open) continue;
    return call::CallableChat{chat.id, chat.kind, chat.partner_id, chat.title, chat.avatar};
  }
  return std::nullopt;
}

void CallServices::emit_socket_event(const std::string& name, const call::Json& payload) {
  // Without a sender the event is dropped, not kept for a later connection.
  if (!s_.socket_sender) return;
  socket::SocketCommand::Emit emit{name, payload};
  // Only events that end a call get this keeping time; the others go out with the command's
  // default.
  if (call::is_call_ending_event(name)) emit.keep_for = call::kEndingEventKeep;
  s_.socket_sender->send(socket::SocketCommand{std::move(emit)});
}

void CallServices::show_toast(const std::string& text) { shell::show_toast(s_, text); }

void CallServices::play_ring(bool incoming) {
  if (ring) ring(incoming);
}

void CallServices::stop_ring() {
  if (ring_stop) ring_stop();
}

void CallServices::show_main_window() {
  if (raise_window) {
    raise_window();
  } else {
    // With no raise_window set, the flags must be set here as well: ChatsServices::notify_message
    // reads window_shown to decide whether to alert.
    s_.window->show();
    s_.window_shown = true;
    s_.window_ever_shown = true;
  }
}

bool CallServices::notifications_on() const { return s_.settings.notify; }

void CallServices::show_tray_balloon(const std::string& title, const std::string& body) {
  s_.desktop->show_tray_balloon(title, body);
}

std::optional<std::string> CallServices::photo_key(const std::string& url) {
  if (!s_.media) return std::nullopt;
  // The variant must stay the one call_picture_arrived matches with, or a photo decoded later
  // would not refresh the call screen.
  return s_.media->pictures().image_for_url(url, media::ImageVariant::Avatar);
}

void CallServices::trace(const std::string& line) {
  // Only the shell's log gets the prefix: "ended" is written there as "call: ended", and to the
  // call's own log unchanged.
  trace_log("call: " + line);
  call::call_trace_log(line);
}

call::CallThreads call_threads() {
  call::CallThreads threads;
  threads.run_worker = worker_runner("call");
  threads.post_to_ui = ui_poster();
  return threads;
}

void install_call(AppState& state, std::shared_ptr<call::CallApi> api, std::unique_ptr<call::CallSessions> sessions,
                  call::CallThreads threads) {
  // The services and sessions must be in place before the feature, whose constructor is given
  // references to both.
  state.call_services = std::make_unique<CallServices>(state);
  state.call_sessions = std::move(sessions);
  state.call = std::make_unique<call::CallFeature>(std::move(api), state.call_window(), *state.call_services,
                                                   *state.call_sessions, std::move(threads));
}

void call_supervision_tick(AppState& state) {
  if (state.call) state.call->supervision_tick();
}

bool call_active(const AppState& state) { return state.call && state.call->call_active(); }

void call_picture_arrived(AppState& state, const media::PictureMatch& shows) {
  // The feature outlasts its calls, so the current call is checked too before its avatar address
  // is read.
  if (!state.call || !state.call->call()) return;
  if (shows(state.call->call()->peer_avatar_url, media::ImageVariant::Avatar)) state.call->refresh_call_view();
}

}  // namespace zz::shell
