#include "socket/socket_packets.h"

#include <array>
#include <cstdint>

#include "model/json_nesting.h"

namespace zz::socket {

using nlohmann::json;

namespace {

// Limits from the service count in milliseconds; anything beyond this many is treated as this
// many, so the deadline arithmetic cannot overflow (it is still decades).
constexpr std::uint64_t kLongestLimitMs = std::uint64_t{1} << 40;

std::optional<std::uint64_t> non_negative_integer(const json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer()) {
    auto v = it->get<std::int64_t>();
    if (v >= 0) return static_cast<std::uint64_t>(v);
  }
  return std::nullopt;
}

std::uint64_t capped_sum(std::uint64_t a, std::uint64_t b) {
  if (a > kLongestLimitMs || b > kLongestLimitMs) return kLongestLimitMs;
  return std::min(a + b, kLongestLimitMs);
}

std::string dump_compact(const json& value) {
  // Invalid UTF-8 in a text is replaced rather than thrown about.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Code points whose upper case brings in one of the letters the token words are made of
// (A, D, E, H, I, J, K, N, O, R, T, U, W, Z). Every other non-ASCII letter upper-cases to
// letters outside ASCII, which can never take part in a match, so it is kept as it is.
struct SpecialUpper {
  char32_t code;
  const char* upper;  // UTF-8
};
constexpr std::array<SpecialUpper, 11> kSpecialUpper{{
    {0x0131, "I"},                 // dotless i
    {0x0149, "\xCA\xBC" "N"},      // n preceded by apostrophe
    {0x01F0, "J\xCC\x8C"},         // j with caron
    {0x1E96, "H\xCC\xB1"},         // h with line below
    {0x1E97, "T\xCC\x88"},         // t with diaeresis
    {0x1E98, "W\xCC\x8A"},         // w with ring above
    {0x1E9A, "A\xCA\xBE"},         // a with right half ring
    {0xFB01, "FI"},                // fi ligature
    {0xFB03, "FFI"},               // ffi ligature
    {0xFB05, "ST"},                // long s t ligature
    {0xFB06, "ST"},                // st ligature
}};

// Upper case as far as it matters for finding ASCII words (see kSpecialUpper).
std::string upper_for_matching(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
      ++i;
      continue;
    }
    std::size_t len = (c >= 0xF0) ? 4 : (c >= 0xE0) ? 3 : (c >= 0xC0) ? 2 : 1;
    if (i + len > text.size()) len = text.size() - i;
    char32_t code = 0;
    if (len == 2) code = ((c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
    if (len == 3) {
      code = ((c & 0x0F) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
             (static_cast<unsigned char>(text[i + 2]) & 0x3F);
    }
    const char* replacement = nullptr;
    for (const auto& s : kSpecialUpper) {
      if (s.code == code) replacement = s.upper;
    }
    if (replacement) {
      out += replacement;
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  return out;
}

}  // namespace

std::optional<std::size_t> socket_packet_json_start(std::string_view data) {
  auto pos = data.find('[');
  if (pos == std::string_view::npos) return std::nullopt;
  return pos;
}

std::optional<std::string> connect_error_message(const json& parsed) {
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  auto it = parsed.find("message");
  if (it == parsed.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool connect_error_names_token(std::string_view text) {
  std::string upper = upper_for_matching(text);
  for (const char* word : {"AUTH", "TOKEN", "UNAUTHORIZED", "JWT"}) {
    if (upper.find(word) != std::string::npos) return true;
  }
  return false;
}

std::string encode_socket_emit(const std::string& name, const json& payload) {
  return "42" + dump_compact(json::array({json(name), payload}));
}

std::string encode_socket_connect(const std::string& access_token) {
  return "40" + dump_compact(json{{"token", access_token}});
}

void post_with_generation(const SocketMessagePoster& post, std::uint64_t generation, SocketMessage::Body body) {
  if (!post) return;
  SocketMessage message;
  message.generation = generation;
  message.body = std::move(body);
  post(std::move(message));
}

std::optional<SessionEnd> handle_socket_text(std::string_view text, SocketSessionState& state,
                                             const std::string& access_token, std::uint64_t generation,
                                             TextLink& link, const SocketMessagePoster& post,
                                             SocketSessionState::Clock::time_point now) {
  using End = SessionEnd;
  if (text.empty()) return std::nullopt;
  switch (text[0]) {
    case '0': {  // Engine.IO open
      json open = model::parse_bounded_json(text.substr(1));
      if (!open.is_discarded()) {
        auto interval = non_negative_integer(open, "pingInterval");
        auto timeout = non_negative_integer(open, "pingTimeout");
        std::uint64_t interval_ms = interval ? capped_sum(*interval, 2000) : 27000;
        std::uint64_t timeout_ms = timeout ? std::min(*timeout, kLongestLimitMs) : 20000;
        state.silence_limit = std::chrono::milliseconds(capped_sum(interval_ms, timeout_ms));
      }
      state.ping_deadline = now + state.silence_limit;
      if (auto error = link.send_text(encode_socket_connect(access_token))) {
        return End{End::Disconnected{*error, false}};
      }
      return std::nullopt;
    }
    case '1':  // Engine.IO close
      return End{End::Disconnected{"engine close", state.connected}};
    case '2':  // Engine.IO ping: only this moves the deadline
      state.ping_deadline = now + state.silence_limit;
      if (auto error = link.send_text("3")) return End{End::Disconnected{*error, state.connected}};
      return std::nullopt;
    case '4':
      break;
    default:
      return std::nullopt;
  }
  if (text.size() < 2) return std::nullopt;
  std::string_view data = text.substr(2);
  switch (text[1]) {
    case '0':  // namespace connect acknowledged; the session id is not used
      post_with_generation(post, generation, SocketMessage::Connected{});
      state.connected = true;
      return std::nullopt;
    case '1':
      return End{End::Disconnected{"server disconnect", state.connected}};
    case '4': {  // connect error
      std::string message = connect_error_message(model::parse_bounded_json(data)).value_or(std::string(data));
      link.start_close();
      if (connect_error_names_token(message)) return End{End::AuthRejected{message}};
      return End{End::Disconnected{"connect_error: " + message, false}};
    }
    case '2': {  // event; a namespace or acknowledgement id before "[" is skipped
      auto start = socket_packet_json_start(data);
      if (!start) return std::nullopt;
      // An event nested past the bound is dropped like a broken one, before anything walks it.
      json array = model::parse_bounded_json(data.substr(*start));
      if (!array.is_array() || array.empty()) return std::nullopt;
      std::string name = array[0].is_string() ? array[0].get<std::string>() : std::string();
      json payload = array.size() > 1 ? std::move(array[1]) : json(nullptr);
      post_with_generation(post, generation, SocketMessage::Event{std::move(name), std::move(payload)});
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace zz::socket
