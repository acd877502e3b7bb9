/*
 * Turns a count of failed attempts into a randomised reconnect delay; the caller advances the
 * counter first, then passes it to backoff_delay with a random number.
 */
#include "socket/socket_backoff.h"

#include <openssl/rand.h>

#include <algorithm>
#include <limits>

namespace zz::socket {

std::uint32_t next_backoff_attempt(std::uint32_t attempt, bool had_connected) {
  if (had_connected) return 1;
  return attempt == std::numeric_limits<std::uint32_t>::max() ? attempt : attempt + 1;
}

std::chrono::milliseconds backoff_base_delay(std::uint32_t attempt) {
  std::uint32_t steps = std::clamp<std::uint32_t>(attempt, 1, 4) - 1;
  // Attempt 3 shifts by 2 and gives 3000 ms; attempt 4 gives 6000, cut to 5000.
  return std::chrono::milliseconds(std::min<std::int64_t>(750LL << steps, 5000));
}

std::chrono::milliseconds backoff_delay(std::uint32_t attempt, std::uint16_t r) {
  // An r of 0 gives 0.65 and 65535 gives 1.35, so attempt 1 waits 487 to 1012 ms.
  double factor = 1.0 + 0.35 * (2.0 * static_cast<double>(r) / 65535.0 - 1.0);
  double ms = static_cast<double>(backoff_base_delay(attempt).count()) * factor;
  return std::chrono::milliseconds(static_cast<std::int64_t>(ms));
}

std::uint16_t backoff_jitter_random() {
  unsigned char bytes[2] = {0, 0};
  if (RAND_bytes(bytes, 2) != 1) return 0;
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace zz::socket
