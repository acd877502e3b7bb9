#include "shell/socket_dispatch.h"

#include <string>
#include <variant>

#include "api/api_client.h"
#include "shell/app_state.h"
#include "shell/session.h"
#include "shell/trace_log.h"
#include "shell/ui_thread.h"
#include "model/chat.h"
#include "tray/tray_texts.h"

namespace zz::shell {

namespace {

using Json = nlohmann::json;

// One row of the routing table: a server event and the feature that serves it. A feature that
// is not part of the program yet has no interface to route to: its events are dropped in
// route_event, the one place that says so. The rows that end a call remotely carry the notice
// the call screen shows.
struct Route {
  std::string_view name;
  std::string_view feature;
  const char* call_notice = nullptr;
};

constexpr Route kRoutes[] = {
    {"message", "chats"},
    {"receive_message", "chats"},
    {"message_edited", "messages"},
    {"message_deleted", "messages"},
    {"reaction_update", "messages"},
    {"message_reaction_update", "messages"},
    {"poll_vote_update", "messages"},
    {"chat_pinned_update", "chats"},
    {"messages_read_update", "messages"},
    {"chat:activity", "messages"},
    {"user_stopped_typing", "messages"},
    {"call_offer", "calls"},
    {"call_answer", "calls"},
    {"ice_candidate", "calls"},
    {"call_error", "calls"},
    {"call_accept_confirmed", "calls"},
    {"call_rejected_by_partner", "calls", "Звонок отклонён"},
    {"call_answered_elsewhere", "calls", "Звонок принят на другом устройстве"},
    {"call_canceled_incoming", "calls", "Пропущенный звонок"},
    {"call_force_end", "calls", "Звонок завершён"},
    {"call_ended_by_partner", "calls", "Звонок завершён"},
    {"call_ended_elsewhere", "calls", "Звонок завершён"},
};

const Route* find_route(std::string_view name) {
  for (const Route& r : kRoutes) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

// The events of the messages feature; false for an event it does not serve.
bool route_message_event(AppState& state, const socket::SocketMessage::Event& event) {
  if (!state.messages) return false;
  messages::MessagesFeature& m = *state.messages;
  const std::string& name = event.name;
  const Json& payload = event.payload;
  if (name == "message_edited") {
    m.message_edited(payload);
  } else if (name == "message_deleted") {
    m.message_deleted(payload);
  } else if (name == "reaction_update" || name == "message_reaction_update") {
    m.reactions_changed(payload);
  } else if (name == "poll_vote_update") {
    m.poll_changed(payload);
  } else if (name == "messages_read_update") {
    m.messages_read(payload);
  } else if (name == "chat:activity") {
    m.typing_activity(payload);
  } else if (name == "user_stopped_typing") {
    m.typing_stopped(payload);
  } else {
    return false;
  }
  return true;
}

void route_event(AppState& state, const socket::SocketMessage::Event& event) {
  const Route* route = find_route(event.name);
  if (!route) return;
  if (route->feature == "chats" && state.chat_list) {
    if (event.name == "chat_pinned_update") {
      state.chat_list->pinned_update(event.payload);
    } else {
      state.chat_list->message_event(event.payload);
    }
    return;
  }
  if (route->feature == "messages" && route_message_event(state, event)) return;
  if (route->feature == "calls" && state.call && route_call_event(*state.call, event)) return;
  // The features not part of the program yet: the one place that drops their events.
  if (!state.dropped_events.emplace(event.name).second) return;
  trace_log("event \"" + event.name + "\" dropped: the " + std::string(route->feature) +
            " feature is not part of the program yet (further ones are not traced)");
}

}  // namespace

bool route_call_event(call::CallFeature& calls, const socket::SocketMessage::Event& event) {
  const Route* route = find_route(event.name);
  if (!route || route->feature != "calls") return false;
  const std::string& name = event.name;
  if (route->call_notice) {
    calls.on_call_closed_remotely(event.payload, route->call_notice);
  } else if (name == "call_offer") {
    calls.on_call_offer(event.payload);
  } else if (name == "call_answer") {
    calls.on_call_answer(event.payload);
  } else if (name == "ice_candidate") {
    calls.on_remote_ice_candidate(event.payload);
  } else if (name == "call_error") {
    calls.on_call_error(event.payload);
  } else if (name == "call_accept_confirmed") {
    calls.on_call_accept_confirmed(event.payload);
  } else {
    return false;
  }
  return true;
}

void post_socket_message(socket::SocketMessage message) {
  post_to_ui([message = std::move(message)](AppState& s) { hand_socket_message_to_ui(s, message); });
}

void hand_socket_message_to_ui(AppState& state, const socket::SocketMessage& message) {
  if (!socket::socket_message_is_dispatched(message, state.socket_generations)) return;
  dispatch_socket_message(state, message);
}

void refresh_connection_status(AppState& state) {
  tray::ConnectionStatus status =
      tray::connection_status(state.chats.size(), model::unread_total(state.chats.all()), state.socket_connected);
  state.window->set_connected(status.online);
  state.window->set_connection_status(status.status_text);
  state.desktop->set_tray_tooltip(status.tooltip);
}

void dispatch_socket_message(AppState& state, const socket::SocketMessage& message) {
  std::visit(
      [&](const auto& body) {
        using T = std::decay_t<decltype(body)>;
        if constexpr (std::is_same_v<T, socket::SocketMessage::Connected>) {
          const bool was_connected = state.socket_connected;
          state.socket_connected = true;
          state.socket_token_retries = 0;
          refresh_connection_status(state);
          if (!was_connected) trace_log("socket connected");
          // Messages missed while the connection was down show up in a reloaded list.
          if (!was_connected && state.chat_list) state.chat_list->reconnected();
        } else if constexpr (std::is_same_v<T, socket::SocketMessage::Disconnected>) {
          state.socket_connected = false;
          refresh_connection_status(state);
          trace_log("socket disconnected: " + body.reason);
        } else if constexpr (std::is_same_v<T, socket::SocketMessage::AuthRejected>) {
          state.socket_connected = false;
          trace_log("socket auth rejected: " + body.text);
          if (state.session_controller)
            state.session_controller->socket_token_refused(body.access_token, state.socket_generations.current);
        } else {
          route_event(state, body);
        }
      },
      message.body);
}

bool socket_event_is_routed(std::string_view name) { return find_route(name) != nullptr; }

std::string_view socket_event_feature(std::string_view name) {
  const Route* route = find_route(name);
  return route ? route->feature : std::string_view();
}

}  // namespace zz::shell
