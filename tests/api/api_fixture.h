#pragma once

// A service double per test and an ApiClient aimed at it over verified TLS.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "support/service_double.h"

namespace zz::test {

inline const std::string kInstallKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    double_ = ServiceDouble::start();
    ASSERT_NE(double_, nullptr) << "the service double did not start";
    client_ = make_client();
  }

  // Upload waits shortened so retry paths run quickly; the defaults are checked separately.
  std::shared_ptr<api::ApiClient> make_client(api::AgentSettings agent = {}, std::string host = {},
                                         bool short_upload_waits = true) const {
    api::ApiClientOptions options;
    options.host = host.empty() ? double_->host() : host;
    options.agent = std::move(agent);
    options.agent.extra_ca_file = double_->ca_file();
    if (short_upload_waits) {
      options.uploads.chunk_retry_step = std::chrono::milliseconds(20);
      options.uploads.complete_retry_wait = std::chrono::milliseconds(20);
    }
    return std::make_shared<api::ApiClient>(kInstallKey, "test-pc", options);
  }

  // Signs the client in as the demo user with a fresh token pair.
  void sign_in(api::ApiClient& client) const {
    auto tokens = double_->control("/__control/issue-tokens", {{"email", "demo@zazi.test"}});
    ASSERT_EQ(tokens.status, 200) << tokens.error;
    api::set_api_tokens(client, tokens.body.value("accessToken", ""), tokens.body.value("refreshToken", ""));
  }

  void expire_all_tokens() const { double_->control("/__control/expire-token", nlohmann::json::object()); }

  // Requests the double logged under /api whose path begins with the prefix.
  std::vector<nlohmann::json> requests_to(const std::string& prefix) const {
    std::vector<nlohmann::json> out;
    for (const auto& r : double_->requests())
      if (r.value("path", "").rfind(prefix, 0) == 0) out.push_back(r);
    return out;
  }
  void clear_requests() const { double_->control("/__control/clear-requests"); }

  nlohmann::json control_get(const std::string& path) const { return double_->request("GET", path).body; }

  // An absolute URL on the double, by its configured host or by the other name its
  // certificate carries ("localhost"): the same server, but another host to the client.
  std::string url(const std::string& path) const { return "https://" + double_->host() + path; }
  std::string other_host_url(const std::string& path) const {
    return "https://localhost:" + std::to_string(double_->port()) + path;
  }

  std::unique_ptr<ServiceDouble> double_;
  std::shared_ptr<api::ApiClient> client_;
};

// A port nothing listens on (bound and closed at once).
int closed_port();

}  // namespace zz::test
