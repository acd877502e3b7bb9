#pragma once

// SDP text cut into its parts for checks (the session part, then one part per media section,
// each a list of lines without their line ends), and a peer's offer to start from.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace zz::test {

inline std::vector<std::vector<std::string>> sdp_parts(std::string_view sdp) {
  std::vector<std::vector<std::string>> parts(1);
  std::size_t pos = 0;
  while (pos < sdp.size()) {
    std::size_t end = sdp.find('\n', pos);
    if (end == std::string_view::npos) end = sdp.size();
    std::string line(sdp.substr(pos, end - pos));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pos = end + 1;
    if (line.empty()) continue;
    if (line.starts_with("m=")) parts.emplace_back();
    parts.back().push_back(std::move(line));
  }
  return parts;
}

inline bool has_line(const std::vector<std::string>& part, std::string_view line) {
  return std::find(part.begin(), part.end(), line) != part.end();
}

// The lines of a part that begin with `prefix`, in order.
inline std::vector<std::string> lines_with(const std::vector<std::string>& part, std::string_view prefix) {
  std::vector<std::string> out;
  for (const std::string& line : part)
    if (line.starts_with(prefix)) out.push_back(line);
  return out;
}

// A peer's first offer with a voice and a video section, each with ICE credentials of its
// own inside one bundle (as some peers make them).
inline std::string peer_offer_with_video() {
  return
    "v=0\r\n"
    "o=- 4006272570 4006272570 IN IP4 0.0.0.0\r\n"
    "s=-\r\n"
    "t=0 0\r\n"
    "a=group:BUNDLE 0 1\r\n"
    "a=msid-semantic:WMS *\r\n"
    "m=audio 57553 UDP/TLS/RTP/SAVPF 96 0 8\r\n"
    "c=IN IP4 127.0.0.1\r\n"
    "a=sendrecv\r\n"
    "a=mid:0\r\n"
    "a=rtcp-mux\r\n"
    "a=rtpmap:96 opus/48000/2\r\n"
    "a=rtpmap:0 PCMU/8000\r\n"
    "a=rtpmap:8 PCMA/8000\r\n"
    "a=ice-ufrag:VzbS\r\n"
    "a=ice-pwd:VSgaUNPe0QdDFRDE0xpUZ6\r\n"
    "a=fingerprint:sha-256 20:E7:8F:C5:D8:6F:21:59:07:48:AE:32:F6:E6:62:12:CA:B1:22:75:F8:27:B1:A3:D5:B6:89:E2:56:B2:AB:5C\r\n"
    "a=setup:actpass\r\n"
    "m=video 53123 UDP/TLS/RTP/SAVPF 97\r\n"
    "c=IN IP4 127.0.0.1\r\n"
    "a=sendrecv\r\n"
    "a=mid:1\r\n"
    "a=rtcp-mux\r\n"
    "a=rtpmap:97 VP8/90000\r\n"
    "a=ice-ufrag:M4Oi\r\n"
    "a=ice-pwd:pucF2G2WSwcrwcSwJ37NIK\r\n"
    "a=fingerprint:sha-256 20:E7:8F:C5:D8:6F:21:59:07:48:AE:32:F6:E6:62:12:CA:B1:22:75:F8:27:B1:A3:D5:B6:89:E2:56:B2:AB:5C\r\n"
    "a=setup:actpass\r\n";
}

inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

}  // namespace zz::test
