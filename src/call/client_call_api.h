#pragma once

// The call feature's service calls over the shared ApiClient.

#include <memory>

#include "api/api_client.h"
#include "call/call_host.h"

namespace zz::call {

class ClientCallApi : public CallApi {
 public:
  explicit ClientCallApi(std::shared_ptr<api::ApiClient> client) : client_(std::move(client)) {}
  api::ApiResult<Json> request(const std::string& method, const std::string& path, const Json& body) override {
    return api::api_request(*client_, api::RestCall{method, path, body});
  }

 private:
  std::shared_ptr<api::ApiClient> client_;
};

}  // namespace zz::call
