#include "api/token_refresh.h"

#include <algorithm>
#include <thread>

namespace zz::api {

namespace {

constexpr const char* kRotationInProgress = "REFRESH_ROTATION_IN_PROGRESS";

// The White_Space code points beyond ASCII.
bool is_unicode_space(std::uint32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// Decodes the code point at i (returns its length); invalid bytes count as one non-space unit.
std::size_t decode_at(std::string_view s, std::size_t i, std::uint32_t& cp) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  if (i + n > s.size()) n = 1;
  if (n == 1) {
    cp = c < 0x80 ? c : 0xFFFFFFFF;
    return 1;
  }
  cp = c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return n;
}

std::string text_member(const nlohmann::json& body, const char* key) {
  if (!body.is_object()) return {};
  auto it = body.find(key);
  return (it != body.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// The code of a 409: "code" when the object has that key (a non-string counts as empty), else
// "error".
std::string conflict_code(const nlohmann::json& body) {
  if (body.is_object() && body.contains("code")) return text_member(body, "code");
  return text_member(body, "error");
}

}  // namespace

std::string trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::uint32_t cp = 0;
    std::size_t n = decode_at(text, begin, cp);
    if (!is_unicode_space(cp)) break;
    begin += n;
  }
  // Scan forward, remembering where the last non-space code point ended.
  std::size_t end = begin;
  for (std::size_t i = begin; i < text.size();) {
    std::uint32_t cp = 0;
    std::size_t n = decode_at(text, i, cp);
    i += n;
    if (!is_unicode_space(cp)) end = i;
  }
  return std::string(text.substr(begin, end - begin));
}

std::chrono::milliseconds refresh_retry_wait(const nlohmann::json& body) {
  if (body.is_object()) {
    auto it = body.find("retryAfterMs");
    // Only an integer written without sign, fraction or exponent parses as unsigned.
    if (it != body.end() && it->is_number_unsigned()) {
      const std::uint64_t ms = std::clamp<std::uint64_t>(it->get<std::uint64_t>(), 250, 1500);
      return std::chrono::milliseconds(static_cast<long long>(ms));
    }
  }
  return std::chrono::milliseconds(750);
}

ApiResult<HttpAnswer> post_auth_refresh(const ApiClient& client, const std::string& refresh_token) {
  const RestCall refresh = rest::refresh_tokens(refresh_token);
  HttpRequest request = common_request(client, refresh.method, refresh.path);
  request.headers.push_back("X-Refresh-Recovery-Key: " + client.install_key());
  request.headers.push_back("Content-Type: application/json");
  const std::string payload = json_body_text(refresh.body);
  request.has_body = true;
  request.body_data = payload.data();
  request.body_size = payload.size();
  return perform_json_request(client, request);
}

ApiResult<RefreshState> refresh_tokens(ApiClient& client, const std::optional<std::string>& caller_token) {
  // Held to the end, including the 409 wait: other refreshing threads wait here and then find
  // the new access token.
  std::lock_guard<std::mutex> refresh_lock(client.refresh_lock());

  const ApiClient::TokenSnapshot snapshot = client.token_snapshot();
  const std::optional<std::string>& access = snapshot.access;
  const std::optional<std::string>& refresh = snapshot.refresh;
  if (access && (!caller_token || *access != *caller_token)) return RefreshState::Refreshed;
  // Every request that met the same 401 waited here for the one refresh: once the service
  // has refused the token, sending it again would only be refused again (and a service that
  // watches reuse may take it for theft).
  if (!refresh || snapshot.refresh_refused) return RefreshState::NotRefreshed;

  auto answer = post_auth_refresh(client, *refresh);
  if (!answer) return answer.error();

  if (answer.value().status == 409) {
    if (conflict_code(answer.value().body) != kRotationInProgress)
      return ApiError::http(409, answer.value().body);
    std::this_thread::sleep_for(refresh_retry_wait(answer.value().body));
    answer = post_auth_refresh(client, *refresh);
    if (!answer) return answer.error();
  }

  const HttpAnswer& last = answer.value();
  if (last.status >= 500 || last.status == 409 || last.status == 429) return ApiError::http(last.status, last.body);
  const auto refused = [&] {
    client.mark_refresh_refused(snapshot.epoch);
    return RefreshState::NotRefreshed;
  };
  if (last.status != 200) return refused();

  std::string new_access = trim_unicode_whitespace(text_member(last.body, "accessToken"));
  std::string new_refresh = trim_unicode_whitespace(text_member(last.body, "refreshToken"));
  if (new_access.empty() || new_refresh.empty()) return refused();

  // A sign-out (or another sign-in) while the request was out wins: the rotated pair belongs
  // to a session that has ended and must not be stored or saved.
  if (!client.store_rotated_tokens(snapshot.epoch, new_access, new_refresh)) return RefreshState::NotRefreshed;
  // Under the callback's own lock (taken inside); the token lock is already released.
  client.run_token_saved_callback(new_access, std::optional<std::string>(new_refresh), refresh);
  return RefreshState::Refreshed;
}

void socket_reauth_worker(std::optional<std::string> token, std::uint64_t generation,
                          std::shared_ptr<ApiClient> client,
                          std::function<void(ApiResult<RefreshState>, std::uint64_t)> deliver) {
  auto outcome = refresh_tokens(*client, token);
  if (deliver) deliver(std::move(outcome), generation);
}

}  // namespace zz::api
