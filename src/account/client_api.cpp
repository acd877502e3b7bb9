#include "account/client_api.h"

#include "api/uploads.h"

namespace zz::account {

ApiResult<AccountApi::PublicReply> ClientAccountApi::post_public(const std::string& path, const Json& body) {
  auto answer = zz::api_post_public(*client_, path, body);
  if (!answer) return answer.error();
  return PublicReply{answer.value().status, answer.value().body};
}

ApiResult<Json> ClientAccountApi::request(const std::string& method, const std::string& path, const Json& body) {
  std::optional<Json> payload;
  if (!body.is_null()) payload = body;
  return zz::api_request(*client_, method, path, std::move(payload));
}

ApiResult<Json> ClientAccountApi::upload(const std::string& path, const std::string& field,
                                         const std::string& file_path, const std::string& file_name,
                                         const std::string& mime_type) {
  return zz::build_multipart_body(*client_, "POST", path, field, file_path, file_name, mime_type);
}

ApiResult<Json> ClientAccountApi::request_with_token(const std::string& method, const std::string& path,
                                                     const Json& body, const std::string& access_token) {
  std::optional<Json> payload;
  if (!body.is_null()) payload = body;
  auto answer = zz::send_request(*client_, method, path, payload, access_token);
  if (!answer) return answer.error();
  if (answer.value().status < 200 || answer.value().status > 299) {
    return ApiError::http(answer.value().status, answer.value().body);
  }
  return answer.value().body;
}

void ClientAccountApi::set_tokens(std::optional<std::string> access, std::optional<std::string> refresh) {
  zz::set_api_tokens(*client_, std::move(access), std::move(refresh));
}

std::optional<std::string> ClientAccountApi::access_token() const { return zz::current_access_token(*client_); }

}  // namespace zz::account
