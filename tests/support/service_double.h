#pragma once

// Starts the local service double (tests/service/server.js) for one test process and talks
// to its control surface. The double listens on a free port over HTTPS with a CA made at
// start; ca_file() names that CA for the client's extra trust setting.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zz::test {

struct DoubleReply {
  long status = 0;
  nlohmann::json body;  // null when the answer is empty or not JSON
  std::string error;    // transport failure text
};

// An HTTPS request to a double at `host` ("127.0.0.1:<port>") whose CA is `ca_file`, also one
// another process started (the run command's).
DoubleReply request_to_double(const std::string& host, const std::string& ca_file, const std::string& method,
                              const std::string& path, const nlohmann::json& body = nullptr,
                              const std::string& bearer = {});

class ServiceDouble {
 public:
  // Returns nullptr (and prints why) when node or the double cannot start.
  static std::unique_ptr<ServiceDouble> start(const std::vector<std::string>& extra_args = {});
  ~ServiceDouble();
  ServiceDouble(const ServiceDouble&) = delete;
  ServiceDouble& operator=(const ServiceDouble&) = delete;

  int port() const { return port_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::string& ca_file() const { return ca_file_; }

  using Reply = DoubleReply;
  // Any HTTPS request to the double, e.g. control("POST", "/__control/emit", {...}).
  Reply request(const std::string& method, const std::string& path, const nlohmann::json& body = nullptr,
                const std::string& bearer = {}) const {
    return request_to_double(host(), ca_file_, method, path, body, bearer);
  }
  Reply control(const std::string& path, const nlohmann::json& body = nlohmann::json::object()) const {
    return request("POST", path, body);
  }
  // The requests the double received under /api, oldest first.
  nlohmann::json requests() const { return request("GET", "/__control/requests").body; }

  void stop();

 private:
  ServiceDouble() = default;
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
  std::string ca_file_;
};

}  // namespace zz::test
