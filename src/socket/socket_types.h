#pragma once

// The values that cross the socket thread's borders: commands from the UI thread, messages
// back to it, and how one connection of the thread ended.

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

namespace zz::socket {

// Send one real-time event. While the namespace is not connected it is dropped, unless
// keep_for is positive: then it is kept that long and sent once the connection is back
// (HeldEmits).
struct SocketEmit {
  std::string name;
  nlohmann::json payload;
  std::chrono::milliseconds keep_for{0};
  // HeldEmits' own record of a kept event it hands back for another write: the end of its
  // keep time (fixed when it was first kept) and how often it has been written. A sender
  // leaves it empty.
  struct Keeping {
    std::optional<std::chrono::steady_clock::time_point> until;
    int writes = 0;
  } keeping{};
};

// UI thread -> socket thread.
struct SocketCommand {
  using Emit = SocketEmit;
  // Use this access token from now on (reconnects when a session is up).
  struct SetToken {
    std::string access_token;
  };
  // Stop the thread.
  struct Shutdown {};

  std::variant<Emit, SetToken, Shutdown> value;
};

// Socket thread -> UI thread. Every message carries the generation of the thread that sent
// it, so the UI side can tell a replaced thread's messages from the current one's.
struct SocketMessage {
  // The service acknowledged the namespace connect.
  struct Connected {
    bool operator==(const Connected&) const = default;
  };
  // One connection attempt or session failed; the thread backs off and retries.
  struct Disconnected {
    std::string reason;
    bool operator==(const Disconnected&) const = default;
  };
  // The service refused the access token; the thread waits for SetToken.
  struct AuthRejected {
    std::string text;
    // The token the service refused: the UI side tells a stale token (the client renewed it
    // meanwhile) from one that needs renewing.
    std::string access_token;
    bool operator==(const AuthRejected&) const = default;
  };
  // An event the service sent.
  struct Event {
    std::string name;
    nlohmann::json payload;
    bool operator==(const Event&) const = default;
  };
  using Body = std::variant<Connected, Disconnected, AuthRejected, Event>;

  std::uint64_t generation = 0;
  Body body;

  bool is_event() const { return std::holds_alternative<Event>(body); }
};

// How the socket thread hands a message on. The shell wraps this into its UI-thread hand-back;
// tests collect the messages directly. Called on the socket thread.
using SocketMessagePoster = std::function<void(SocketMessage)>;

// How one session of the socket thread ended.
struct SessionEnd {
  // A Shutdown command arrived, or the command channel has no sender left.
  struct Shutdown {
    bool operator==(const Shutdown&) const = default;
  };
  // A SetToken command arrived during the session.
  struct NewToken {
    std::string access_token;
    bool operator==(const NewToken&) const = default;
  };
  // The session failed or the service closed it. had_connected: "40" had been seen.
  struct Disconnected {
    std::string reason;
    bool had_connected = false;
    bool operator==(const Disconnected&) const = default;
  };
  // The service refused the namespace connect for the token.
  struct AuthRejected {
    std::string text;
    bool operator==(const AuthRejected&) const = default;
  };

  std::variant<Shutdown, NewToken, Disconnected, AuthRejected> value;
  bool operator==(const SessionEnd&) const = default;
};

}  // namespace zz::socket
