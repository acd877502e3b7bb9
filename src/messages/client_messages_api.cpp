#include "messages/client_messages_api.h"

namespace zz::messages {

api::ApiResult<Json> ClientMessagesApi::request(const std::string& method, const std::string& path, const Json& body) {
  std::optional<Json> payload;
  if (!body.is_null()) payload = body;
  return api::api_request(*client_, method, path, std::move(payload));
}

}  // namespace zz::messages
