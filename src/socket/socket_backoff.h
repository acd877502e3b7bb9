#pragma once

// Reconnect back-off of the socket thread: 750, 1500, 3000, then 5000 ms, each scaled by a
// random factor between 0.65 and 1.35.

#include <chrono>
#include <cstdint>

namespace zz::socket {

// The attempt counter after a failed session: 1 when the session had connected (a fresh
// failure), otherwise one more than before (saturating).
std::uint32_t next_backoff_attempt(std::uint32_t attempt, bool had_connected);

// 750 x 2^(min(attempt, 4) - 1), capped at 5000 ms; attempt 0 counts as 1.
std::chrono::milliseconds backoff_base_delay(std::uint32_t attempt);

// The base delay times 1 + 0.35 x (2r / 65535 - 1), truncated to whole milliseconds.
std::chrono::milliseconds backoff_delay(std::uint32_t attempt, std::uint16_t r);

// Two bytes from the cryptographically secure source, little-endian; 0 when it fails.
std::uint16_t backoff_jitter_random();

}  // namespace zz::socket
