#pragma once

// Engine.IO 4 / Socket.IO 5 text packets: what the session does with each incoming text
// message, and the texts it sends.

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "socket/socket_types.h"
#include "socket/wss_client.h"

namespace zz::socket {

// State of one session that the packets change.
struct SocketSessionState {
  using Clock = std::chrono::steady_clock;
  bool connected = false;                               // "40" seen
  std::chrono::milliseconds silence_limit{45000};       // longest accepted time without a ping
  Clock::time_point ping_deadline{};                    // when the session gives up on the pings
};

// Acts on one incoming text message at time `now`. Returns how the session ends, or nothing
// to go on. May change `state`, send through `link` and post through `post` (stamped with
// `generation`).
std::optional<SessionEnd> handle_socket_text(std::string_view text, SocketSessionState& state,
                                             const std::string& access_token, std::uint64_t generation,
                                             TextLink& link, const SocketMessagePoster& post,
                                             SocketSessionState::Clock::time_point now);

// Position of the first "[" in an event packet's data (after "42"), or nothing.
std::optional<std::size_t> socket_packet_json_start(std::string_view data);

// The "message" text of a parsed connect-error object, or nothing (also for a parse failure).
std::optional<std::string> connect_error_message(const nlohmann::json& parsed);

// Whether a connect-error text is about the token: its upper case contains "AUTH", "TOKEN",
// "UNAUTHORIZED" or "JWT".
bool connect_error_names_token(std::string_view text);

// "42" + the compact JSON array [name, payload].
std::string encode_socket_emit(const std::string& name, const nlohmann::json& payload);
// "40" + {"token": access token}.
std::string encode_socket_connect(const std::string& access_token);

// The socket thread's side of the hand-back: stamps the message with the thread's generation and
// hands it to the poster (the shell's post_socket_message); nothing when there is no poster.
void post_with_generation(const SocketMessagePoster& post, std::uint64_t generation, SocketMessage::Body body);

}  // namespace zz::socket
