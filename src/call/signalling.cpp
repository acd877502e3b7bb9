/*
 * Builds the JSON bodies and screen texts of a call and decides which received events concern it.
 * The payload builders copy ids out of a CallIds, apart from the busy reply, which takes them from
 * the offer it refuses. For a received event, event_identity first gathers the ids, and
 * is_current_call_event then checks their length and compares them with the call at hand. The
 * functions keep no state: clock times, ids and the phase come in as arguments.
 */
#include "call/signalling.h"

#include <cstdio>

#include "model/json_access.h"

namespace zz::call {

Json offer_payload(const CallIds& ids, const std::string& sdp) {
  Json p = {{"to", ids.peer_id},
            {"chatId", ids.chat_id},
            {"isVideo", false},
            {"offer", {{"type", "offer"}, {"sdp", sdp}}}};
  // Added afterwards because the key must be absent, not empty, when there is no id yet.
  if (!ids.call_session_id.empty()) p["callSessionId"] = ids.call_session_id;
  return p;
}

Json answer_payload(const CallIds& ids, const std::string& sdp) {
  return {{"to", ids.peer_id},
          {"chatId", ids.chat_id},
          {"callSessionId", ids.call_session_id},
          {"answer", {{"type", "answer"}, {"sdp", sdp}}}};
}

Json established_payload(const CallIds& ids) {
  return {{"partnerId", ids.peer_id}, {"chatId", ids.chat_id}, {"callSessionId", ids.call_session_id}};
}

Json heartbeat_payload(const CallIds& ids) {
  return {{"to", ids.peer_id}, {"chatId", ids.chat_id}, {"callSessionId", ids.call_session_id}};
}

Json ending_payload(const CallIds& ids, const std::string& duration) {
  return {{"to", ids.peer_id},
          {"chatId", ids.chat_id},
          {"duration", duration},
          {"callSessionId", ids.call_session_id}};
}

// Works from the refused offer alone, as no CallIds exists for that call. The offer's "from"
// becomes "to", and a missing key gives an empty text.
Json busy_payload(const Json& offer) {
  const auto text = [&](std::string_view key) {
    const Json* v = model::json_member(offer, key);
    return v ? model::json_text(*v) : std::string();
  };
  return {{"to", text("from")}, {"chatId", text("chatId")}, {"callSessionId", text("callSessionId")}, {"reason", "busy"}};
}

Json ending_request_body(const CallIds& ids, const std::string& source) {
  return {{"callId", ids.peer_id}, {"chatId", ids.chat_id}, {"callSessionId", ids.call_session_id}, {"source", source}};
}

bool is_call_ending_event(std::string_view name) {
  return name == "call_hangup" || name == "call_reject" || name == "call_cancel";
}

// The phase is tested before `answered`, which matters only to an outgoing call: unanswered it is
// cancelled, answered it is hung up. An incoming call is rejected either way, and the other phases
// hang up.
Ending ending_for(CallPhase phase, bool answered) {
  if (phase == CallPhase::incoming) return {"call_reject", api::rest::reject_call};
  if (phase == CallPhase::outgoing && !answered) return {"call_cancel", api::rest::reject_call};
  return {"call_hangup", api::rest::end_call};
}

std::string duration_text(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char buf[48];
  // Two digits are the least width, not a limit: 5 s gives "00:05" and 6000 s gives "100:00". The
  // buffer holds the minutes of the largest 64-bit count.
  std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return buf;
}

std::string elapsed_text(std::optional<std::chrono::steady_clock::time_point> since,
                         std::chrono::steady_clock::time_point now) {
  if (!since || *since > now) return duration_text(0);
  // The cast drops the fraction, so 59.9 s still shows "00:59".
  return duration_text(std::chrono::duration_cast<std::chrono::seconds>(now - *since).count());
}

std::string_view phase_word(CallPhase phase) {
  switch (phase) {
    case CallPhase::incoming: return "incoming";
    case CallPhase::outgoing: return "outgoing";
    case CallPhase::connecting: return "connecting";
    case CallPhase::connected: return "connected";
    case CallPhase::reconnecting: return "reconnecting";
  }
  // Reached only by a value outside the listed phases. The views returned point to literals and
  // stay valid.
  return "";
}

std::string status_text(CallPhase phase, const std::string& elapsed) {
  switch (phase) {
    case CallPhase::incoming: return "Входящий аудиозвонок";
    case CallPhase::outgoing: return "Звонок…";
    case CallPhase::connecting: return "Соединение…";
    // The one phase that uses `elapsed`; while reconnecting, the timer gives way to the notice.
    case CallPhase::connected: return elapsed;
    case CallPhase::reconnecting: return "Восстановление связи…";
  }
  return {};
}

std::string make_call_session_id(std::chrono::system_clock::time_point now, std::string_view chat_id) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  // A short id is taken whole: below six, the subtraction would wrap around and substr would
  // throw.
  const std::string_view tail = chat_id.size() <= 6 ? chat_id : chat_id.substr(chat_id.size() - 6);
  // A clock before 1970 counts as 0, which keeps a minus sign out of the id. At 1700000000 s, chat
  // "abcdef123456" gives "m-1700000000000000-zazi-123456".
  return "m-" + std::to_string(micros < 0 ? 0 : micros) + "-zazi-" + std::string(tail);
}

// A missing key at either level and an "sdp" that is not a string all give an empty text, so
// callers have one case to test.
std::string sdp_of(const Json& payload, std::string_view key) {
  const Json* inner = model::json_member(payload, key);
  if (!inner) return {};
  const Json* sdp = model::json_member(*inner, "sdp");
  return sdp && sdp->is_string() ? sdp->get<std::string>() : std::string();
}

EventIdentity event_identity(const Json& payload) {
  const auto text = [&](std::string_view key) {
    const Json* v = model::json_member(payload, key);
    return v ? model::json_text(*v) : std::string();
  };
  EventIdentity id;
  id.call_session_id = text("callSessionId");
  // The presence of "from" decides, not its text: "partnerId" is not tried when "from" is there
  // but empty.
  id.sender = model::json_member(payload, "from") ? text("from") : text("partnerId");
  id.chat_id = text("chatId");
  return id;
}

// The limit itself is allowed: 256 bytes pass, 257 do not. Empty ids pass too.
bool EventIdentity::in_bound() const {
  return call_session_id.size() <= kMaxCallIdLength && sender.size() <= kMaxCallIdLength &&
         chat_id.size() <= kMaxCallIdLength;
}

bool is_current_call_event(const EventIdentity& identity, const CallIds& ids, const std::string& own_user_id) {
  if (!identity.in_bound()) return false;
  // Needs both session ids. Two different ones say no even when the peer and chat match; if either
  // is empty, the sender and chat are compared instead.
  if (!identity.call_session_id.empty() && !ids.call_session_id.empty())
    return identity.call_session_id == ids.call_session_id;
  // An empty sender is no objection; the chat is still compared.
  if (!identity.sender.empty() && identity.sender != ids.peer_id && identity.sender != own_user_id) return false;
  return identity.chat_id.empty() || identity.chat_id == ids.chat_id;
}

std::optional<std::string> call_error_notice(const Json& payload) {
  // Tested first, so a recoverable error stays silent even when it carries a message.
  if (model::json_flag(payload, "recoverable")) return std::nullopt;
  const Json* message = model::json_member(payload, "message");
  return message ? model::json_text(*message) : std::string("Ошибка звонка");
}

}  // namespace zz::call
