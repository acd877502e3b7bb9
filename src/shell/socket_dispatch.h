#pragma once

// The UI-thread half of the real-time connection: the connection state and the routing of
// server events by name.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "socket/socket_types.h"

namespace zz::call {
class CallFeature;
}  // namespace zz::call

namespace zz::shell {

struct AppState;

// Socket thread: hands one message to the UI thread (dropped while the hand-back is not
// ready). Messages of one thread arrive in the order they were posted.
void post_socket_message(socket::SocketMessage message);

// Any thread: how long a frame lasts (0: no pacing). Messages that come faster are handled
// together, at most once a frame; the first after a quiet while at once.
void set_socket_pace(std::chrono::milliseconds frame);

// UI thread: the posted message's body. Connection-state messages of a replaced socket
// thread are dropped, and nothing at all of a thread whose signed-in session has ended.
void hand_socket_message_to_ui(AppState& state, const socket::SocketMessage& message);

// Applies one message: Connected, Disconnected and AuthRejected keep the connection flag
// and the status current; events go to their row of the routing table.
void dispatch_socket_message(AppState& state, const socket::SocketMessage& message);

// The status line, the connection flag of the window and the tray tooltip, from the
// connection flag and the chat list.
void refresh_connection_status(AppState& state);
// A failed request's reason on the status line (in place of the counts), kept for the
// request's family (api::request_family of its kind, api::request_kind), or "" when that
// family's failure is over; the connection flag and the tray tooltip stay as they are.
void tell_request_failure(AppState& state, std::string_view request, const std::string& text);
// A request of this kind succeeded: the failure told for its family is over, others stay.
void request_answered(AppState& state, std::string_view request);

// Hands a call event to the call feature as its row of the routing table says (the rows that
// end a call carry the notice shown); false for an event that is not a call event.
bool route_call_event(call::CallFeature& calls, const socket::SocketMessage::Event& event);

}  // namespace zz::shell
