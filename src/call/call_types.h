#pragma once

// The records that cross between the UI thread and a call's own thread: what a session is
// started with, what the UI tells a running session, and what the session reports back.

#include <cstdint>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace zz::call {

using Json = nlohmann::json;

enum class CallPhase : std::uint8_t { incoming, outgoing, connecting, connected, reconnecting };

struct CallSetup {
  std::string peer_id;
  std::string chat_id;
  std::string call_session_id;  // may be empty (an incoming offer without one)
  Json ice_config;              // the "/turn-credentials" answer; null when it failed
  // The microphone state the session starts with: the call's own switch, so that a mute
  // pressed while the ICE servers were being fetched holds from the first frame.
  bool muted = false;
};

struct CallCommand {
  struct RemoteAnswer {
    std::string sdp;
  };
  struct RemoteCandidate {
    Json candidate;
  };
  struct SetMuted {
    bool muted = false;
  };
  struct Hangup {};
  std::variant<RemoteAnswer, RemoteCandidate, SetMuted, Hangup> body;
};

struct CallEvent {
  struct Connected {};
  struct Reconnecting {};
  struct Failed {
    std::string reason;
  };
  struct RemoteLevel {
    float level = 0.0f;
  };
  struct Signal {
    std::string name;
    Json payload;
  };
  // The call goes on without a microphone (it sends silence); why ("микрофон не найден",
  // "микрофон: …").
  struct NoMicrophone {
    std::string reason;
  };
  // The session that raised it: events of an ended session are dropped, not applied to
  // whatever call is current by the time they arrive.
  std::uint64_t serial = 0;
  std::variant<Connected, Reconnecting, Failed, RemoteLevel, Signal, NoMicrophone> body;
};

}  // namespace zz::call
