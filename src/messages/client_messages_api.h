/*
 * Implements MessagesApi on top of the api layer; Composer calls upload() inside a worker task and
 * posts the outcome back to the UI thread.
 */
#pragma once

// The messages feature's service calls over the shared ApiClient.

#include <memory>

#include "api/api_client.h"
#include "messages/messages_host.h"

namespace zz::messages {

class ClientMessagesApi : public MessagesApi {
 public:
  explicit ClientMessagesApi(std::shared_ptr<api::ApiClient> client) : client_(std::move(client)) {}
  api::ApiResult<Json> request(const std::string& method, const std::string& path, const Json& body) override;
  api::ApiResult<Json> upload(const FileUpload& file, const std::function<void(std::uint32_t)>& progress) override;

 private:
  // Must not be null: request() dereferences it, while upload() passes the pointer on.
  std::shared_ptr<api::ApiClient> client_;
};

}  // namespace zz::messages
