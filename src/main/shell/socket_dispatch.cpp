/*
 * Carries what the socket thread reports over to the UI thread and acts on it there. A posted
 * message is first checked against the socket generations; connection changes then update the
 * state directly, while named server events are looked up in a table that leads to a hook. A
 * refused token starts the token check, whose result is handled elsewhere under the same
 * generation. The connection status shown in the window and the tray is computed here too.
 */
#include "main/shell/socket_dispatch.h"

#include <variant>

#include "api/api_client.h"
#include "main/shell/trace_log.h"
#include "main/shell/ui_thread.h"
#include "model/chat.h"
#include "tray/tray_texts.h"

namespace zz {

namespace {

using Handler = std::function<void(AppState&, const Json&)> ShellHooks::*;

// One row of the routing table. A row names the hook that serves the event; the rows that
// end a call remotely carry the notice the call screen shows.
struct Route {
  std::string_view name;
  Handler handler = nullptr;
  // A row with a notice needs no handler, since all such rows go to the one hook for remotely
  // closed calls.
  const char* call_notice = nullptr;
};

// Two names may share a hook: "message" and "receive_message" both end in on_new_message. Each row
// needs either a handler or a notice, because a row with neither would make route_event go through
// a null member pointer.
constexpr Route kRoutes[] = {
    {"message", &ShellHooks::on_new_message},
    {"receive_message", &ShellHooks::on_new_message},
    {"message_edited", &ShellHooks::on_message_edited},
    {"message_deleted", &ShellHooks::on_message_deleted},
    {"reaction_update", &ShellHooks::on_reaction_update},
    {"message_reaction_update", &ShellHooks::on_reaction_update},
    {"poll_vote_update", &ShellHooks::on_poll_update},
    {"chat_pinned_update", &ShellHooks::on_pinned_update},
    {"messages_read_update", &ShellHooks::on_read_receipts},
    {"chat:activity", &ShellHooks::on_typing_activity},
    {"user_stopped_typing", &ShellHooks::on_typing_stop},
    {"call_offer", &ShellHooks::on_call_offer},
    {"call_answer", &ShellHooks::on_call_answer},
    {"ice_candidate", &ShellHooks::on_remote_ice_candidate},
    {"call_error", &ShellHooks::on_call_error},
    {"call_accept_confirmed", &ShellHooks::on_call_accept_confirmed},
    {"call_rejected_by_partner", nullptr, "Звонок отклонён"},
    {"call_answered_elsewhere", nullptr, "Звонок принят на другом устройстве"},
    {"call_canceled_incoming", nullptr, "Пропущенный звонок"},
    {"call_force_end", nullptr, "Звонок завершён"},
    {"call_ended_by_partner", nullptr, "Звонок завершён"},
    {"call_ended_elsewhere", nullptr, "Звонок завершён"},
};

// The returned pointer refers to the constant table, so it stays valid for the life of the
// program; null means the name is not in it.
const Route* find_route(std::string_view name) {
  for (const Route& r : kRoutes) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

void route_event(AppState& state, const SocketMessage::Event& event) {
  const Route* route = find_route(event.name);
  if (!route) return;
  // Has to be tested before the handler is used: these rows hold a null handler, and applying it
  // to the hooks would be undefined.
  if (route->call_notice) {
    if (state.hooks.on_call_closed_remotely)
      state.hooks.on_call_closed_remotely(state, event.payload, route->call_notice);
    return;
  }
  // The table stores which slot to use, not the function in it, so the hook is read from this
  // state at the time of the event. An empty slot drops the event.
  const auto& handler = state.hooks.*(route->handler);
  if (handler) handler(state, event.payload);
}

}  // namespace

// Called on the socket thread, so it only queues the message and leaves the state alone.
void post_socket_message(SocketMessage message) {
  post_to_ui([message = std::move(message)](AppState& s) { hand_socket_message_to_ui(s, message); });
}

void hand_socket_message_to_ui(AppState& state, const SocketMessage& message) {
  // The generation is checked on delivery rather than on posting, so a message queued before a
  // sign-out is still dropped if it arrives after it.
  if (!socket_message_is_dispatched(message, state.socket_generations)) return;
  dispatch_socket_message(state, message);
}

void refresh_connection_status(AppState& state) {
  // Window and tray take their texts from this one result, so they can't disagree. The values are
  // read from the state, so callers change the state first and refresh afterwards.
  tray::ConnectionStatus status =
      tray::connection_status(state.chats.size(), unread_total(state.chats), state.socket_connected);
  if (state.window) {
    set_flag(*state.window, "connected", status.online);
    set_text(*state.window, "connection_status", status.status_text);
  }
  if (state.hooks.set_tray_tooltip) state.hooks.set_tray_tooltip(state, status.tooltip);
}

void dispatch_socket_message(AppState& state, const SocketMessage& message) {
  std::visit(
      [&](const auto& body) {
        using T = std::decay_t<decltype(body)>;
        if constexpr (std::is_same_v<T, SocketMessage::Connected>) {
          // Read before the flag is overwritten, so that a repeated connect notice while already
          // connected neither logs nor reloads the list. An empty list is not reloaded either:
          // entering the signed-in state has already asked for it.
          const bool was_connected = state.socket_connected;
          state.socket_connected = true;
          state.socket_token_retries = 0;
          refresh_connection_status(state);
          if (!was_connected) trace_log("socket connected");
          // Messages missed while disconnected show up by reloading a list already shown.
          if (!was_connected && !state.chats.empty() && state.hooks.load_chat_list)
            state.hooks.load_chat_list(state);
        } else if constexpr (std::is_same_v<T, SocketMessage::Disconnected>) {
          state.socket_connected = false;
          refresh_connection_status(state);
          trace_log("socket disconnected: " + body.reason);
        } else if constexpr (std::is_same_v<T, SocketMessage::AuthRejected>) {
          state.socket_connected = false;
          trace_log("socket auth rejected: " + body.text);
          // The token is noted before the check starts, so that its result can show whether the
          // client has since got another one. The generation goes along so that a result arriving
          // after a new sign-in is ignored.
          if (state.hooks.start_socket_reauth && state.api_client)
            state.hooks.start_socket_reauth(state.api_client, current_access_token(*state.api_client),
                                            state.socket_generations.current);
        } else {
          // What remains is a named event. A new kind of message body needs its own branch above,
          // as route_event takes only events.
          route_event(state, body);
        }
      },
      message.body);
}

// Tells whether the table knows the name, not whether a hook is installed: "call_offer" gives true
// even while its slot is empty.
bool socket_event_is_routed(std::string_view name) { return find_route(name) != nullptr; }

}  // namespace zz
