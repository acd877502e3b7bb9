/*
 * Implements the AccountApi interface on top of one ApiClient held by shared pointer. Requests
 * come in two forms: those without a token argument, and the _with_token ones, for which the
 * caller supplies the access token. The client pointer is the object's only state.
 */
#pragma once

// The account actions' service calls over the shared ApiClient.

#include <memory>

#include "account/account_api.h"
#include "api/api_client.h"

namespace zz::account {

class ClientAccountApi : public AccountApi {
 public:
  // Taken by value and moved in, so this object becomes a co-owner and the client lives at least
  // as long as it.
  explicit ClientAccountApi(std::shared_ptr<api::ApiClient> client) : client_(std::move(client)) {}

  api::ApiResult<PublicReply> post_public(const std::string& path, const Json& body) override;
  api::ApiResult<Json> request(const std::string& method, const std::string& path, const Json& body) override;
  api::ApiResult<bool> request_pieces(const api::RestCall& call, const Pieces& pieces) override;
  api::ApiResult<Json> upload(const std::string& method, const std::string& path, const std::string& field, const std::string& file_path,
                         const std::string& file_name, const std::string& mime_type) override;
  api::ApiResult<Json> request_with_token(const std::string& method, const std::string& path, const Json& body,
                                     const std::string& access_token) override;
  api::ApiResult<bool> request_pieces_with_token(const api::RestCall& call, const std::string& access_token,
                                                 const Pieces& pieces) override;
  void set_tokens(std::optional<std::string> access, std::optional<std::string> refresh) override;
  std::optional<std::string> access_token() const override;

  // A reference to the member: copy the shared_ptr to keep the client longer than this object.
  const std::shared_ptr<api::ApiClient>& client() const { return client_; }

 private:
  std::shared_ptr<api::ApiClient> client_;
};

}  // namespace zz::account
