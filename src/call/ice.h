#pragma once

// ICE servers and candidates between the service's JSON and the WebRTC stack: the servers of
// "/turn-credentials", remote candidates as the peer sent them, the outgoing candidate
// payload, and the URI forms webrtcbin takes for its STUN and TURN servers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "call/call_types.h"
#include "call/signalling.h"

namespace zz::call {

struct IceServer {
  std::vector<std::string> urls;  // each begins "stun:", "turn:" or "turns:"
  std::string username;
  std::string credential;
  bool operator==(const IceServer&) const = default;
};

// The setting's STUN server as "host:port": the port it names, else 3478.
std::string default_stun_address(std::string_view host);

// The servers of the answer (an object with "iceServers", or the array alone); never empty:
// without any usable entry, the one default STUN server at `default_stun_host` (its own port,
// else 3478).
std::vector<IceServer> ice_servers_from_json(const Json& answer, std::string_view default_stun_host);

struct RemoteCandidate {
  std::string candidate;  // "candidate:…" as sent
  std::optional<std::string> sdp_mid;
  std::optional<std::uint16_t> sdp_mline_index;
};

// None when the value cannot serve as a candidate (no text, or the empty end-of-candidates).
std::optional<RemoteCandidate> candidate_from_json(const Json& value);

// The "ice_candidate" payload; "callSessionId" present even when empty.
Json ice_candidate_message(const CallIds& ids, Json candidate);

// The local candidate object of a webrtcbin candidate line, naming its media section both
// ways: "sdpMid" (what peers that follow the standard place a candidate by; an empty one they
// drop) and "sdpMLineIndex". The line already begins "candidate:"; it is not prefixed again.
Json local_candidate_object(std::string_view line, std::string_view mid, std::uint32_t mline_index);

// "host udp" of a candidate line ("candidate:1 1 UDP 2015 10.0.0.1 5000 typ host ..."), for
// the call's trace.
std::string candidate_kind_words(const std::string& line);

// The "a=mid:" of the media section at `index` of a description; nothing without one.
std::optional<std::string> section_mid(std::string_view sdp, std::uint32_t index);

// The media-section index a remote candidate goes to: the m-line whose "a=mid:" is its id,
// else its index, else 0.
std::uint32_t remote_mline_index(const RemoteCandidate& candidate, std::string_view remote_sdp);

// webrtcbin's forms. "stun-server" takes one URI: the first STUN URL of all servers as
// "stun://host:port" (further STUN URLs are not used); each TURN URL becomes
// "turn(s)://user:pass@host:port[?transport=…]" with the credentials percent-encoded,
// default ports 3478 and 5349, IPv6 hosts in brackets.
struct WebrtcbinIce {
  std::optional<std::string> stun_server;
  std::vector<std::string> turn_servers;
};
WebrtcbinIce webrtcbin_ice(const std::vector<IceServer>& servers);

// The servers by scheme only, for the trace: one server's URLs joined with "+", the servers
// with ", " ("stun, turn+turns"). No hosts, no secrets.
std::string ice_schemes_text(const std::vector<IceServer>& servers);

}  // namespace zz::call
