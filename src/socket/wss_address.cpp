#include "socket/wss_address.h"

#include <algorithm>
#include <cctype>

namespace zz::socket {

namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char can hold for bytes above 127.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The scheme of an absolute reference ("wss" of "wss://..."), or empty when there is none.
std::string scheme_of(std::string_view ref) {
  // A '/' before the colon ends the search without a scheme, so "//host:8443/x" and "/a:b" count
  // as relative references. "host:8443/x" does yield the scheme "host".
  auto colon = ref.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  for (std::size_t i = 0; i < colon; ++i) {
    char c = ref[i];
    bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
              (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
    if (!ok) return {};
  }
  return lower_ascii(ref.substr(0, colon));
}

std::string_view without_fragment(std::string_view s) {
  auto hash = s.find('#');
  return hash == std::string_view::npos ? s : s.substr(0, hash);
}

// Makes the request target from what follows the authority: "" and "#x" give "/", "?a=1" gives
// "/?a=1".
std::string target_of(std::string_view rest) {
  rest = without_fragment(rest);
  if (rest.empty()) return "/";
  if (rest.front() == '?') return "/" + std::string(rest);
  return std::string(rest);
}

// Reads "authority[/path...]" (what follows "//").
std::optional<WssAddress> parse_after_slashes(std::string_view rest, std::string& error) {
  // The delimiter stays at the front of `tail`, because target_of needs it to tell a query from a
  // path. Cutting here first also keeps an '@' or ':' in the path out of the authority.
  auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  auto at = authority.rfind('@');
  if (at != std::string_view::npos) authority = authority.substr(at + 1);

  WssAddress a;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) {
      error = "invalid IPv6 address in URL";
      return std::nullopt;
    }
    // For "[::1]:8443" the host becomes "::1" and `after` is ":8443"; the brackets remain in
    // `authority`.
    a.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') {
        error = "invalid authority in URL";
        return std::nullopt;
      }
      port = after.substr(1);
    }
  } else {
    auto colon = authority.rfind(':');
    a.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (a.host.empty()) {
    error = "URL has no host";
    return std::nullopt;
  }
  if (authority.find_first_of(" \t\r\n") != std::string_view::npos) {
    error = "invalid characters in URL host";
    return std::nullopt;
  }
  if (port.empty()) {
    a.port = "443";
  } else {
    // The order protects std::stoul, which throws on non-digits and on overflow: only one to five
    // digits reach it. "70000" passes the length test and fails the last one.
    if (!all_digits(port) || port.size() > 5 || std::stoul(std::string(port)) == 0 ||
        std::stoul(std::string(port)) > 65535) {
      error = "invalid port in URL";
      return std::nullopt;
    }
    a.port = std::string(port);
  }
  // A port written as ":" alone counts as none.
  a.authority = std::string(authority);
  if (!authority.empty() && authority.back() == ':') a.authority.pop_back();
  a.target = target_of(tail);
  return a;
}

// Hosts are compared as text without case, not by resolved address. Ports are compared as numbers,
// so "0443" equals "443"; both must already be decimal, as parse_after_slashes leaves them.
bool same_endpoint(const WssAddress& a, const WssAddress& b) {
  return lower_ascii(a.host) == lower_ascii(b.host) && std::stoul(a.port) == std::stoul(b.port);
}

}  // namespace

std::optional<WssAddress> parse_wss_address(std::string_view url, std::string& error) {
  std::string scheme = scheme_of(url);
  if (scheme.empty()) {
    error = "URL has no scheme";
    return std::nullopt;
  }
  if (scheme != "wss") {
    error = "URL scheme not supported: " + scheme;
    return std::nullopt;
  }
  // scheme_of changes only the case, so its length still fits the original text and the +1 skips
  // the colon.
  std::string_view rest = url.substr(scheme.size() + 1);
  if (rest.substr(0, 2) != "//") {
    error = "URL has no host";
    return std::nullopt;
  }
  return parse_after_slashes(rest.substr(2), error);
}

std::optional<WssAddress> follow_handshake_redirect(const WssAddress& from, std::string_view location,
                                                    std::string& error) {
  while (!location.empty() && std::isspace(static_cast<unsigned char>(location.front()))) location.remove_prefix(1);
  while (!location.empty() && std::isspace(static_cast<unsigned char>(location.back()))) location.remove_suffix(1);
  if (location.empty()) {
    error = "redirect without Location";
    return std::nullopt;
  }

  std::optional<WssAddress> next;
  std::string scheme = scheme_of(location);
  // The scheme is tested first, then "//", then the rest: "//host/x" also starts with '/' and
  // would otherwise be taken for a path on the current host.
  if (!scheme.empty()) {
    if (scheme != "wss" && scheme != "https") {
      error = "redirect to a non-secure or unknown scheme refused: " + scheme;
      return std::nullopt;
    }
    std::string_view rest = location.substr(scheme.size() + 1);
    if (rest.substr(0, 2) != "//") {
      error = "invalid redirect location";
      return std::nullopt;
    }
    next = parse_after_slashes(rest.substr(2), error);
  } else if (location.substr(0, 2) == "//") {
    next = parse_after_slashes(location.substr(2), error);
  } else {
    // The copy keeps host, port and authority and only the target changes, so this branch needs no
    // same_endpoint check.
    WssAddress same = from;
    std::string_view ref = without_fragment(location);
    if (ref.empty()) {  // only a fragment ("#"): nothing to follow
      error = "invalid redirect location";
      return std::nullopt;
    }
    if (ref.front() == '/') {
      same.target = target_of(ref);
    } else {
      // A relative path replaces the last segment of the current path.
      std::string_view base = from.target;
      // With the target "/a/b?x=1" the base is "/a/b": "c" leads to "/a/c", while "?y=2" keeps the
      // last segment and leads to "/a/b?y=2".
      base = base.substr(0, base.find('?'));
      auto slash = base.rfind('/');
      std::string dir = slash == std::string_view::npos ? "/" : std::string(base.substr(0, slash + 1));
      same.target = ref.front() == '?' ? std::string(base) + std::string(ref) : dir + std::string(ref);
    }
    return same;
  }
  if (!next) return std::nullopt;
  // An "https" location without a port also gets 443, so it matches a "wss" address on the default
  // port.
  if (!same_endpoint(*next, from)) {
    error = "redirect to another host refused: " + next->authority;
    return std::nullopt;
  }
  return next;
}

}  // namespace zz::socket
