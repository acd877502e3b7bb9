#pragma once

// Call signalling: the payloads of every call event this side sends, the texts of the call
// screen, the ending table, and the reading of received call events.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api/rest_calls.h"
#include "call/call_types.h"

namespace zz::call {

// The ids that name a call in every payload.
struct CallIds {
  std::string peer_id;
  std::string chat_id;
  std::string call_session_id;
};

// "call_offer": the session id key is left out when the id is empty.
Json offer_payload(const CallIds& ids, const std::string& sdp);
// "call_answer": "callSessionId" always present.
Json answer_payload(const CallIds& ids, const std::string& sdp);
// "call_established" names the peer as "partnerId".
Json established_payload(const CallIds& ids);
// "call_heartbeat".
Json heartbeat_payload(const CallIds& ids);
// "call_reject", "call_cancel", "call_hangup" of this side's ending.
Json ending_payload(const CallIds& ids, const std::string& duration);
// The busy "call_reject" answering an offer while another call exists: echoes the offer.
Json busy_payload(const Json& offer);
// The body of POST "/calls/reject" and "/calls/end": "callId" is the peer's user id.
Json ending_request_body(const CallIds& ids, const std::string& source);

// "call_hangup", "call_reject" and "call_cancel": this side's ending of a call. Made while the
// real-time connection is down, they are kept this long and sent once it is back, so that the
// far end does not stay in a call nobody is in. A minute covers the socket's reconnect
// back-off many times over; later, the far end has noticed the silence by itself.
bool is_call_ending_event(std::string_view name);
inline constexpr std::chrono::seconds kEndingEventKeep{60};

// The socket event and the request (given its body) of this side ending a call in `phase`.
struct Ending {
  std::string_view event;
  api::RestCall (*request)(Json body);
};
Ending ending_for(CallPhase phase, bool answered);

// Whole seconds as MM:SS, minutes not wrapped at 60 (3725 s: "62:05").
std::string duration_text(std::int64_t seconds);
// The call timer: whole seconds since `since` (0 when absent or in the future), as MM:SS.
std::string elapsed_text(std::optional<std::chrono::steady_clock::time_point> since,
                         std::chrono::steady_clock::time_point now);

std::string_view phase_word(CallPhase phase);
// The status line; for a connected call the elapsed time.
std::string status_text(CallPhase phase, const std::string& elapsed);

// "m-<microseconds since 1970>-zazi-<last six characters of the chat id>".
std::string make_call_session_id(std::chrono::system_clock::time_point now, std::string_view chat_id);

// The SDP under `key`."sdp" when it is a text, else empty.
std::string sdp_of(const Json& payload, std::string_view key);

// The longest id a received call event may carry; real ones are a few dozen characters.
inline constexpr std::size_t kMaxCallIdLength = 256;

// The identity of a received call event.
struct EventIdentity {
  std::string call_session_id;
  std::string sender;  // "from", or "partnerId" when the payload has no "from" key
  std::string chat_id;

  // Every id within kMaxCallIdLength. This side echoes them in its replies and endings; an
  // event with a longer one is not used at all (a reply carrying a megabyte id only makes
  // the service close the connection).
  bool in_bound() const;
};
EventIdentity event_identity(const Json& payload);

// Whether an event with `identity` belongs to the call `ids` (never when an id is out of
// bound): equal non-empty session ids
// decide alone; otherwise a sender other than the peer or this user says no, and the chat
// (when the event names one) decides.
bool is_current_call_event(const EventIdentity& identity, const CallIds& ids, const std::string& own_user_id);

// The notice of a "call_error": its "message" or "Ошибка звонка"; nothing when recoverable.
std::optional<std::string> call_error_notice(const Json& payload);

}  // namespace zz::call
