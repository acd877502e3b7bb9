/*
 * Turns the service's JSON and the remote description into the forms a media session needs, and
 * keeps no state between calls. A server answer goes through ice_servers_from_json, which keeps
 * only known schemes, and webrtcbin_ice then makes the addresses for GStreamer's webrtcbin from
 * that list. Remote candidates are read by candidate_from_json and tied to a media section by
 * remote_mline_index. The text helpers at the end describe servers and candidates without hosts or
 * credentials.
 */
#include "call/ice.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "model/json_access.h"

namespace zz::call {

namespace {

// Lower case only. webrtcbin_ice depends on this filter: whatever is neither "stun:" nor "turns:"
// it cuts as "turn:", five characters.
bool has_ice_scheme(std::string_view url) {
  return url.starts_with("stun:") || url.starts_with("turn:") || url.starts_with("turns:");
}

std::string text_member(const Json& object, std::string_view key) {
  const Json* v = model::json_member(object, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// A ":" or "@" in a user name or password would split the server address in the wrong place, so
// all but the unreserved URI characters are escaped byte by byte: "a:b@c" gives "a%3Ab%40c". The
// unsigned char keeps bytes above 127 at two hex digits, which is all buf has room for.
std::string percent_encode(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

struct HostPort {
  std::string host;  // IPv6 in brackets
  std::string port;
  std::string query;  // "transport=udp" or empty
};

// "host:port?query" after the scheme's colon; nothing for an empty host.
std::optional<HostPort> split_host_port(std::string_view rest, std::string_view default_port) {
  // The query is cut off first, so "h:1?transport=udp" gives host "h", port "1" and query
  // "transport=udp". "[::1]" keeps its brackets and takes the default port, as does "h:".
  HostPort hp;
  if (const auto q = rest.find('?'); q != std::string_view::npos) {
    hp.query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (rest.starts_with("//")) rest.remove_prefix(2);
  if (rest.starts_with('[')) {
    const auto close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    hp.host = std::string(rest.substr(0, close + 1));
    std::string_view after = rest.substr(close + 1);
    if (after.starts_with(':')) hp.port = std::string(after.substr(1));
  } else if (rest.find(':') != rest.rfind(':')) {
    hp.host = "[" + std::string(rest) + "]";  // a bare IPv6 address: no port can be told apart
  } else if (const auto colon = rest.find(':'); colon != std::string_view::npos) {
    hp.host = std::string(rest.substr(0, colon));
    hp.port = std::string(rest.substr(colon + 1));
  } else {
    hp.host = std::string(rest);
  }
  if (hp.host.empty() || hp.host == "[]") return std::nullopt;
  if (hp.port.empty()) hp.port = std::string(default_port);
  return hp;
}

}  // namespace

std::string default_stun_address(std::string_view host) {
  // A port is already there after a host name or IPv4 address ("h:1"), or after a bracketed
  // IPv6 address ("[::1]:1"); a bare IPv6 address ("::1") gets brackets and the port.
  const std::size_t colons = static_cast<std::size_t>(std::count(host.begin(), host.end(), ':'));
  // Tested before the colon count is used: "[::1]:1" has three colons and would otherwise be
  // bracketed again.
  if (host.starts_with('[')) {
    const std::size_t close = host.find(']');
    if (close != std::string_view::npos && close + 1 < host.size() && host[close + 1] == ':') return std::string(host);
    return std::string(host) + ":3478";
  }
  if (colons == 1) return std::string(host);
  if (colons > 1) return "[" + std::string(host) + "]:3478";
  return std::string(host) + ":3478";
}

std::vector<IceServer> ice_servers_from_json(const Json& answer, std::string_view default_stun_host) {
  std::vector<IceServer> servers;
  const Json* list = model::json_member(answer, "iceServers");
  // The answer may be the server array itself instead of an object holding it. Anything that is no
  // array, such as the null of a failed request, leaves the list empty for the default below.
  if (!list) list = &answer;
  if (list->is_array()) {
    for (const Json& entry : *list) {
      if (!entry.is_object()) continue;
      const Json* urls = model::json_member(entry, "urls");
      if (!urls) urls = model::json_member(entry, "url");
      if (!urls) continue;
      std::vector<std::string> candidates;
      if (urls->is_string()) {
        candidates.push_back(urls->get<std::string>());
      } else if (urls->is_array()) {
        for (const Json& u : *urls)
          if (u.is_string()) candidates.push_back(u.get<std::string>());
      } else {
        continue;
      }
      IceServer server;
      for (std::string& url : candidates)
        if (has_ice_scheme(url)) server.urls.push_back(std::move(url));
      // An entry without a usable address must not count, or it would keep the default STUN server
      // out of an otherwise empty list.
      if (server.urls.empty()) continue;
      server.username = text_member(entry, "username");
      server.credential = text_member(entry, "credential");
      servers.push_back(std::move(server));
    }
  }
  if (servers.empty()) servers.push_back({{"stun:" + default_stun_address(default_stun_host)}, {}, {}});
  return servers;
}

std::optional<RemoteCandidate> candidate_from_json(const Json& value) {
  const Json* line = model::json_member(value, "candidate");
  if (!line || !line->is_string() || line->get_ref<const std::string&>().empty()) return std::nullopt;
  RemoteCandidate c;
  c.candidate = line->get<std::string>();
  if (const Json* mid = model::json_member(value, "sdpMid"); mid && mid->is_string()) c.sdp_mid = mid->get<std::string>();
  if (const Json* index = model::json_member(value, "sdpMLineIndex")) {
    // A negative or non-integer index is left unset, and remote_mline_index then uses 0 unless the
    // mid matches. Only the low 16 bits are kept: 65537 becomes 1.
    if (index->is_number_unsigned()) {
      c.sdp_mline_index = static_cast<std::uint16_t>(index->get<std::uint64_t>() & 0xFFFF);
    } else if (index->is_number_integer() && index->get<std::int64_t>() >= 0) {
      c.sdp_mline_index = static_cast<std::uint16_t>(index->get<std::int64_t>() & 0xFFFF);
    }
  }
  return c;
}

Json ice_candidate_message(const CallIds& ids, Json candidate) {
  return {{"to", ids.peer_id},
          {"chatId", ids.chat_id},
          {"candidate", std::move(candidate)},
          {"callSessionId", ids.call_session_id}};
}

Json local_candidate_object(std::string_view line, std::string_view mid, std::uint32_t mline_index) {
  std::string text(line);
  if (!text.starts_with("candidate:")) text = "candidate:" + text;
  return {{"candidate", text}, {"sdpMid", mid}, {"sdpMLineIndex", mline_index}};
}

namespace {

// Calls `each`(section index, line) for each line of the description's media sections.
template <class F>
void each_section_line(std::string_view sdp, F each) {
  // Starts below zero so that the first "m=" line opens section 0; the session-level lines before
  // it are skipped. `each` returns true to stop the walk.
  int mline = -1;
  std::size_t pos = 0;
  while (pos < sdp.size()) {
    std::size_t end = sdp.find('\n', pos);
    if (end == std::string_view::npos) end = sdp.size();
    std::string_view line = sdp.substr(pos, end - pos);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with("m=")) ++mline;
    if (mline >= 0 && each(static_cast<std::uint32_t>(mline), line)) return;
    pos = end + 1;
  }
}

}  // namespace

std::optional<std::string> section_mid(std::string_view sdp, std::uint32_t index) {
  std::optional<std::string> mid;
  each_section_line(sdp, [&](std::uint32_t mline, std::string_view line) {
    // The walk ends at the mid found or once a later section begins, so a section without a mid
    // yields nothing instead of its neighbour's.
    if (mline == index && line.starts_with("a=mid:")) mid = std::string(line.substr(6));
    return mline > index || mid.has_value();
  });
  return mid;
}

std::uint32_t remote_mline_index(const RemoteCandidate& candidate, std::string_view remote_sdp) {
  // The mid wins over the index: if the second section has mid "1", a candidate with mid "1" and
  // index 0 goes to section 1. An unknown or empty mid falls back to the index, then to 0.
  if (candidate.sdp_mid && !candidate.sdp_mid->empty()) {
    std::optional<std::uint32_t> named;
    each_section_line(remote_sdp, [&](std::uint32_t mline, std::string_view line) {
      if (line.starts_with("a=mid:") && line.substr(6) == *candidate.sdp_mid) named = mline;
      return named.has_value();
    });
    if (named) return *named;
  }
  return candidate.sdp_mline_index.value_or(0);
}

WebrtcbinIce webrtcbin_ice(const std::vector<IceServer>& servers) {
  WebrtcbinIce out;
  for (const IceServer& server : servers) {
    for (const std::string& url : server.urls) {
      if (url.starts_with("stun:")) {
        // webrtcbin takes one STUN server but several TURN servers. The first STUN address that
        // can be split wins; an unusable one leaves the place to the next.
        if (out.stun_server) continue;
        if (auto hp = split_host_port(std::string_view(url).substr(5), "3478"))
          out.stun_server = "stun://" + hp->host + ":" + hp->port;
      } else {
        const bool secure = url.starts_with("turns:");
        auto hp = split_host_port(std::string_view(url).substr(secure ? 6 : 5), secure ? "5349" : "3478");
        if (!hp) continue;
        std::string uri = std::string(secure ? "turns://" : "turn://") + percent_encode(server.username) + ":" +
                          percent_encode(server.credential) + "@" + hp->host + ":" + hp->port;
        if (!hp->query.empty()) uri += "?" + hp->query;
        out.turn_servers.push_back(std::move(uri));
      }
    }
  }
  return out;
}

// One server's schemes are joined by "+" and the servers by commas, as in "stun, turn+turns".
std::string ice_schemes_text(const std::vector<IceServer>& servers) {
  std::string out;
  for (const IceServer& server : servers) {
    if (!out.empty()) out += ", ";
    for (std::size_t i = 0; i < server.urls.size(); ++i) {
      if (i > 0) out += "+";
      out += server.urls[i].substr(0, server.urls[i].find(':'));
    }
  }
  return out;
}

std::string candidate_kind_words(const std::string& line) {
  // In a candidate line the third token is the transport and the word after "typ" the kind, so
  // "candidate:1 1 UDP 5 h 9 typ host" gives "host udp". An empty line gives "Unspecified
  // unspecified", as the protocol's fallback is lowercased too.
  std::vector<std::string> tokens;
  std::size_t pos = 0;
  while (pos < line.size()) {
    const std::size_t end = std::min(line.find(' ', pos), line.size());
    if (end > pos) tokens.push_back(line.substr(pos, end - pos));
    pos = end + 1;
  }
  std::string type = "Unspecified", protocol = tokens.size() > 2 ? tokens[2] : "Unspecified";
  for (char& c : protocol) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i)
    if (tokens[i] == "typ") type = tokens[i + 1];
  return type + " " + protocol;
}

}  // namespace zz::call
