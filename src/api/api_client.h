#pragma once

// The client of the service's REST API, shared by the UI thread and every worker thread
// (hold it by std::shared_ptr). It owns the HTTPS agent, the install key, the device name and
// the signed-in user's tokens.
//
// Locks are taken only in this order: the refresh lock, then the token lock (briefly), then
// the token-saved callback's lock. The token lock is never held across a request or while the
// callback runs.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "api/api_error.h"
#include "api/http_agent.h"
#include "api/rest_calls.h"

namespace zz::api {

// Waits and limits of the upload protocol. The defaults are the service's; tests shorten them.
struct UploadTimings {
  std::chrono::milliseconds chunk_retry_step{2000};      // waits of 1x and 2x this between attempts
  std::chrono::milliseconds complete_retry_wait{3000};   // between "/upload/complete" tries on 409
  std::chrono::milliseconds chunk_request_timeout{120000};
  std::chrono::milliseconds multipart_request_timeout{1800000};
};

struct ApiClientOptions {
  // "host" or "host:port"; empty means the configured service host (service_host()).
  std::string host;
  // The agent's settings; an empty extra_ca_file is filled from the configured extra CA file.
  AgentSettings agent;
  UploadTimings uploads;
};

// Called on the refreshing thread after a refresh stored a new pair: (access token, refresh
// token, the refresh token it replaced).
using TokenSavedCallback = std::function<void(const std::string& access, const std::optional<std::string>& refresh,
                                              const std::optional<std::string>& replaced_refresh)>;

// Status and JSON body of an answer (null when the body was empty or not JSON).
struct HttpAnswer {
  std::uint16_t status = 0;
  nlohmann::json body;
  // False when a redirect took the request off the service host: a 401 from there says
  // nothing about the session.
  bool from_service_host = true;
};

// An answer whose successful body went on, as it came, to a reader that reads a long answer
// as it arrives rather than as one tree: kept is only an error's body.
struct HttpTextAnswer {
  std::uint16_t status = 0;
  std::string body;   // an error's; empty when its reading failed after the status
  bool whole = true;  // the body came to its end
  bool from_service_host = true;
};

// Takes a successful answer's body piece by piece as it arrives; false stops the transfer.
using BodyPieces = std::function<bool(std::string_view piece)>;

class ApiClient {
 public:
  // install_key: the 64 hexadecimal characters of the installation key (sent only with a token
  // refresh); may be empty at first and set once it is read (reading it can wait on the key
  // store). device_name: sent as "X-Device-Name" (see device_name_from_computer_name).
  ApiClient(std::string install_key, std::string device_name, ApiClientOptions options = {});

  std::string install_key() const;
  void set_install_key(std::string key);
  const std::string& device_name() const { return device_name_; }
  const std::string& host() const { return host_; }
  // "https://" + host + "/api"
  const std::string& base_url() const { return base_url_; }
  const HttpAgent& agent() const { return agent_; }
  const UploadTimings& upload_timings() const { return uploads_; }

  // Both tokens, copied under the token lock.
  std::pair<std::optional<std::string>, std::optional<std::string>> tokens() const;
  // Sign-in and sign-out set the tokens from outside; each such change starts a new token
  // epoch, so a refresh begun before it cannot bring the old session's tokens back.
  void set_tokens(std::optional<std::string> access, std::optional<std::string> refresh);

  struct TokenSnapshot {
    std::optional<std::string> access;
    std::optional<std::string> refresh;
    std::uint64_t epoch = 0;
    // The service has refused this session's refresh token: asking again is refused again.
    bool refresh_refused = false;
  };
  TokenSnapshot token_snapshot() const;
  // Stores a rotated pair only while no sign-in or sign-out happened since `epoch` was read.
  bool store_rotated_tokens(std::uint64_t epoch, std::string access, std::string refresh);
  // The service refused the refresh token of `epoch`; the next sign-in's tokens start afresh.
  void mark_refresh_refused(std::uint64_t epoch);

  void set_token_saved_callback(TokenSavedCallback callback);
  // Runs the callback (if any) under its lock. Only the refresh rotation calls this.
  void run_token_saved_callback(const std::string& access, const std::optional<std::string>& refresh,
                                const std::optional<std::string>& replaced_refresh);

  // Held for a whole refresh rotation.
  std::mutex& refresh_lock() { return refresh_mutex_; }

 private:
  std::string install_key_;
  std::string device_name_;
  std::string host_;
  std::string base_url_;
  HttpAgent agent_;
  UploadTimings uploads_;

  std::mutex refresh_mutex_;
  mutable std::mutex token_mutex_;  // also guards install_key_
  std::optional<std::string> access_token_;
  std::optional<std::string> refresh_token_;
  std::uint64_t token_epoch_ = 0;
  std::optional<std::uint64_t> refused_epoch_;
  std::mutex callback_mutex_;
  TokenSavedCallback token_saved_;
};

// The device name from the computer name: characters outside printable ASCII (32 to 126)
// removed, blanks trimmed; "Windows PC" when the value is missing, not valid UTF-8 or nothing is
// left.
std::string device_name_from_computer_name(const char* computer_name);

// A request for method and base URL + path with the common headers in their order:
// Accept, X-Client, X-Auth-Version, X-Device-Name, X-Client-Name, X-Device-Type.
HttpRequest common_request(const ApiClient& client, std::string_view method, std::string_view path);

// Checks a request path: it begins with "/", has no empty segment before its query (an empty
// id would otherwise turn "/chats/{id}" into the collection route) and no control characters or
// spaces. Returns the error to give instead of sending, or nothing when the path is fine.
std::optional<ApiError> check_request_path(std::string_view path);

// Sends a prepared request through the client's agent and reads the whole answer as JSON.
// Only a failure before the answer's headers arrived is an error (Transport).
ApiResult<HttpAnswer> perform_json_request(const ApiClient& client, const HttpRequest& request);

// Reads an answer body as JSON: empty, not JSON or trailing text gives null.
nlohmann::json parse_answer_body(std::string_view text);

// One request: the common headers, "Authorization: Bearer <token>" when a token is given, a
// compact JSON body with "Content-Type: application/json" when a body is given. Any status is
// an answer; only a failure without a status is an error (Transport).
ApiResult<HttpAnswer> send_request(const ApiClient& client, std::string_view method, std::string_view path,
                                   const std::optional<nlohmann::json>& body,
                                   const std::optional<std::string>& access_token);

// The authenticated request: on 401 one token refresh and one resend. Success gives the body
// (null when empty); a status outside 200..299 gives Http; a 401 the refresh cannot cure gives
// SessionExpired.
ApiResult<nlohmann::json> api_request(ApiClient& client, std::string_view method, std::string_view path,
                                      std::optional<nlohmann::json> body = std::nullopt);

// api_request of one built call; its null body sends none.
ApiResult<nlohmann::json> api_request(ApiClient& client, const RestCall& call);

// The same with a successful body handed to `pieces` as it arrives, on this thread, not yet
// read; true when it arrived whole (false: cut off, or stopped by `pieces`). The bodies of
// errors are read as api_request reads them, and never go to `pieces`.
ApiResult<bool> api_request_pieces(ApiClient& client, const RestCall& call, const BodyPieces& pieces);
// The same with exactly this bearer token and no renewal: a 401 is an Http error like any other
// status, and the client's tokens are neither read nor changed.
ApiResult<bool> api_request_pieces_with_token(const ApiClient& client, const RestCall& call,
                                              const std::string& access_token, const BodyPieces& pieces);

// The unauthenticated JSON POST of the sign-in flow (header "X-Duvuvura-Client: mobile", no
// Authorization, no refresh). The caller judges the status.
ApiResult<HttpAnswer> api_post_public(const ApiClient& client, std::string_view path, const nlohmann::json& body);

std::optional<std::string> current_access_token(const ApiClient& client);
void set_api_tokens(ApiClient& client, std::optional<std::string> access, std::optional<std::string> refresh);

// The compact JSON text of a request body: members in ascending byte order of their keys,
// invalid UTF-8 replaced rather than failing.
std::string json_body_text(const nlohmann::json& body);

// Worker bodies: each runs on its own worker thread with its inputs moved in and hands its
// result to `deliver` (the caller posts it to the UI thread).
void post_public_json_worker(std::string path, nlohmann::json body, std::shared_ptr<ApiClient> client,
                             std::function<void(ApiResult<HttpAnswer>)> deliver);
void post_and_forget_worker(std::string path, nlohmann::json body, std::shared_ptr<ApiClient> client);

}  // namespace zz::api
