/*
 * Fills a buffer from getrandom and writes each byte as two digits, high half first, so 0x3F
 * becomes "3f".
 */
#include "api/secure_random.h"

#include <sys/random.h>

#include <cerrno>
#include <vector>

namespace zz::api {

std::optional<std::string> random_hex(std::size_t count) {
  std::vector<unsigned char> bytes(count);
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked for, so each pass requests only the rest.
  while (got < count) {
    ssize_t n = getrandom(bytes.data() + got, count - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(count * 2);
  for (unsigned char b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0F]);
  }
  return out;
}

}  // namespace zz::api
