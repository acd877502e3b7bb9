#pragma once

// Secure WebSocket addresses: reading a "wss://" address and deciding where a handshake
// redirect may lead. A redirect is followed only to the same host and port over TLS, because
// the access token travels on the connection that follows.

#include <optional>
#include <string>
#include <string_view>

namespace zz::socket {

struct WssAddress {
  std::string host;       // name or IP literal, without IPv6 brackets
  std::string port;       // "443" unless the address names one
  std::string authority;  // host[:port] as written, without user information (the Host header)
  std::string target;     // path and query, at least "/"
};

// Reads "wss://[user@]host[:port][/path][?query]"; the scheme is matched without case and a
// fragment is dropped. On failure returns nothing and sets `error`.
std::optional<WssAddress> parse_wss_address(std::string_view url, std::string& error);

// The address a handshake answer's "Location" leads to, seen from `from`: an absolute "wss"
// or "https" location on the same host and port, a scheme-relative one ("//host/..."), an
// absolute path or a relative path. Another host or port, or a scheme without TLS, is refused
// with an error text.
std::optional<WssAddress> follow_handshake_redirect(const WssAddress& from, std::string_view location,
                                                    std::string& error);

}  // namespace zz::socket
