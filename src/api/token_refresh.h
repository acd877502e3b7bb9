#pragma once

// The refresh-token rotation: trades the refresh token for a new pair at "/auth/refresh".
// Concurrent refreshes come down to one request; a rotation the service reports as already
// under way is waited out once.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "api/api_client.h"

namespace zz::api {

enum class RefreshState { Refreshed, NotRefreshed };

// caller_token: the access token the failed request carried (nullopt if none). When the client
// already holds another access token, answers Refreshed without a request.
ApiResult<RefreshState> refresh_tokens(ApiClient& client, const std::optional<std::string>& caller_token);

// POST "/auth/refresh" with the common headers, "X-Refresh-Recovery-Key" and
// {"refreshToken": ...}; no Authorization. Only refresh_tokens calls it.
ApiResult<HttpAnswer> post_auth_refresh(const ApiClient& client, const std::string& refresh_token);

// The 409 wait: "retryAfterMs" written as a non-negative integer, clamped to 250..1500 ms;
// 750 ms for anything else (missing, negative, fraction, exponent, not a number).
std::chrono::milliseconds refresh_retry_wait(const nlohmann::json& answer_body);

// Trims Unicode white space (the White_Space property) from both ends of UTF-8 text.
std::string trim_unicode_whitespace(std::string_view text);

// Worker body: refresh after the real-time connection rejected `token`; the generation is
// passed through unchanged.
void socket_reauth_worker(std::optional<std::string> token, std::uint64_t generation,
                          std::shared_ptr<ApiClient> client,
                          std::function<void(ApiResult<RefreshState>, std::uint64_t)> deliver);

}  // namespace zz::api
