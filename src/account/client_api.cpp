/*
 * Carries out the account's service calls by passing each one to a zz::api function with the
 * shared client. Most results go back as they come. The public POST has its reply copied into the
 * account's own type, and the call with a given token has its status judged here.
 */
#include "account/client_api.h"

#include "api/uploads.h"

namespace zz::account {

api::ApiResult<AccountApi::PublicReply> ClientAccountApi::post_public(const std::string& path, const Json& body) {
  auto answer = zz::api::api_post_public(*client_, path, body);
  // Only a call that got no answer fails here. A 401 with a JSON body comes back as a PublicReply
  // holding 401, for the sign-in code to interpret.
  if (!answer) return answer.error();
  return PublicReply{answer.value().status, answer.value().body};
}

api::ApiResult<Json> ClientAccountApi::request(const std::string& method, const std::string& path, const Json& body) {
  return zz::api::api_request(*client_, api::RestCall{method, path, body});
}

// Replaces the base version, which would hold the complete body before the first piece was
// delivered.
api::ApiResult<bool> ClientAccountApi::request_pieces(const api::RestCall& call, const Pieces& pieces) {
  return zz::api::api_request_pieces(*client_, call, pieces);
}

api::ApiResult<Json> ClientAccountApi::upload(const std::string& method, const std::string& path,
                                              const std::string& field, const std::string& file_path,
                                              const std::string& file_name, const std::string& mime_type) {
  // The result of this call is returned as the upload's answer; nothing is sent after it.
  return zz::api::build_multipart_body(*client_, method, path, field, file_path, file_name, mime_type);
}

api::ApiResult<Json> ClientAccountApi::request_with_token(const std::string& method, const std::string& path,
                                                     const Json& body, const std::string& access_token) {
  // An absent payload means no body, whereas a null Json passed on as a value could be written out
  // as the text "null".
  std::optional<Json> payload;
  if (!body.is_null()) payload = body;
  auto answer = zz::api::send_request(*client_, method, path, payload, access_token);
  if (!answer) return answer.error();
  // send_request gives back the status along with the body, so refusals are sorted out here: 204
  // passes, while 304 or 401 becomes an error carrying the status and body, with no second
  // attempt.
  if (answer.value().status < 200 || answer.value().status > 299) {
    return api::ApiError::http(answer.value().status, answer.value().body);
  }
  return answer.value().body;
}

api::ApiResult<bool> ClientAccountApi::request_pieces_with_token(const api::RestCall& call,
                                                                 const std::string& access_token,
                                                                 const Pieces& pieces) {
  return zz::api::api_request_pieces_with_token(*client_, call, access_token, pieces);
}

// Empty optionals are passed on too, not skipped, so a caller cannot leave one out to mean
// "unchanged" without checking set_api_tokens.
void ClientAccountApi::set_tokens(std::optional<std::string> access, std::optional<std::string> refresh) {
  zz::api::set_api_tokens(*client_, std::move(access), std::move(refresh));
}

std::optional<std::string> ClientAccountApi::access_token() const { return zz::api::current_access_token(*client_); }

}  // namespace zz::account
