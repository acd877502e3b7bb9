#pragma once

// The account's service calls, behind an interface so the actions run the same against the
// real client as against a scripted service.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api/api_error.h"
#include "api/rest_calls.h"

namespace zz::account {

using Json = nlohmann::json;

// Blocking service calls. Called on worker threads, except the token calls.
class AccountApi {
 public:
  struct PublicReply {
    int status = 0;
    Json body;  // null when the answer was not JSON
  };
  virtual ~AccountApi() = default;
  // Unauthenticated POST of the sign-in forms: every HTTP status is an answer; only an
  // unreachable server is an error.
  virtual api::ApiResult<PublicReply> post_public(const std::string& path, const Json& body) = 0;
  // Authenticated request with the client's token and one token renewal on 401. A null
  // body sends none.
  virtual api::ApiResult<Json> request(const std::string& method, const std::string& path,
                                  const Json& body) = 0;
  // Authenticated multipart upload (POST or PUT) of one file part, streamed from the file.
  virtual api::ApiResult<Json> upload(const std::string& method, const std::string& path, const std::string& field,
                                 const std::string& file_path, const std::string& file_name,
                                 const std::string& mime_type) = 0;
  // A request with exactly this bearer token and no renewal: the sign-out of a session
  // whose tokens are being cleared.
  virtual api::ApiResult<Json> request_with_token(const std::string& method, const std::string& path,
                                             const Json& body, const std::string& access_token) = 0;
  // A built call: the public POST of the sign-in forms, or the authenticated request.
  api::ApiResult<PublicReply> post_public(const api::RestCall& call) { return post_public(call.path, call.body); }
  api::ApiResult<Json> request(const api::RestCall& call) { return request(call.method, call.path, call.body); }
  // The same request with a successful body handed to `pieces` as it arrives, for a long
  // answer read as it comes (errors as request gives them); true when it came whole. Without
  // a service of its own, the body request gives, written out, in one piece.
  using Pieces = std::function<bool(std::string_view piece)>;  // false stops the transfer
  virtual api::ApiResult<bool> request_pieces(const api::RestCall& call, const Pieces& pieces) {
    auto answer = request(call);
    if (!answer) return answer.error();
    return pieces(answer.value().dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  // request_pieces with exactly this bearer token and no renewal (a 401 is an Http error).
  // Without a service of its own, request_with_token's body in one piece.
  virtual api::ApiResult<bool> request_pieces_with_token(const api::RestCall& call, const std::string& access_token,
                                                         const Pieces& pieces) {
    auto answer = request_with_token(call.method, call.path, call.body, access_token);
    if (!answer) return answer.error();
    return pieces(answer.value().dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  virtual void set_tokens(std::optional<std::string> access, std::optional<std::string> refresh) = 0;
  virtual std::optional<std::string> access_token() const = 0;
};

}  // namespace zz::account
