#pragma once

// The one HTTPS agent that serves every request of the program: API calls, uploads and
// downloads. Requests are blocking, one per calling thread; connections, DNS answers and TLS
// sessions are shared between the threads so that requests reuse open connections.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zz::api {

struct AgentSettings {
  std::string user_agent = "DUVUVURA WINDOWS ZAZI";
  // Connection set-up (TCP and TLS).
  std::chrono::milliseconds connect_timeout{20000};
  // Longest stall while waiting for or reading the answer.
  std::chrono::milliseconds read_timeout{60000};
  // Longest stall while sending the request body.
  std::chrono::milliseconds write_timeout{30000};
  // Extra trusted roots (PEM) added to the system's; empty for none.
  std::string extra_ca_file;
  // Off only to measure what connection reuse saves: every request then opens its own
  // connection and TLS session.
  bool share_connections = true;
  // Told libcurl's own text of each failed transfer, for the trace log (called on the
  // requesting thread); the user is told the failure in their words (HttpResponse::failure).
  std::function<void(const std::string&)> trace;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  // "Name: value" lines, sent in this order after the agent's own Host and User-Agent.
  std::vector<std::string> headers;

  // Body, either in memory (not owned: must outlive the request) ...
  const char* body_data = nullptr;
  std::size_t body_size = 0;
  bool has_body = false;
  // ... or streamed: the reader fills up to n bytes and returns how many it wrote, 0 at the
  // end; a negative value aborts the request (the reader keeps its own reason).
  std::function<long(char* buffer, std::size_t n)> body_reader;
  std::uint64_t body_length = 0;

  // Whole-request limit; zero for none.
  std::chrono::milliseconds overall_timeout{0};
};

struct HttpResponse {
  // The status of the final answer, 0 when none arrived.
  std::uint16_t status = 0;
  // The URL the answer came from, after redirects.
  std::string effective_url;
  // Set when the request failed before or while reading: what went wrong, in the user's words
  // (transport_failure_reason).
  std::string failure;
  // The answer's headers had fully arrived when the failure happened.
  bool status_arrived = false;
  // The body sink asked to stop; failure is empty in that case.
  bool stopped_by_sink = false;
  // The body reader aborted; failure is empty in that case.
  bool stopped_by_reader = false;
};

// Receives the answer body block by block, with the final status; false stops the transfer.
using BodySink = std::function<bool(std::uint16_t status, std::string_view data)>;

class HttpAgent {
 public:
  explicit HttpAgent(AgentSettings settings = {});
  ~HttpAgent();
  HttpAgent(const HttpAgent&) = delete;
  HttpAgent& operator=(const HttpAgent&) = delete;

  const AgentSettings& settings() const { return settings_; }

  // Sends the request and streams the answer body into the sink. Redirects are followed, at
  // most 5 and only to https; a custom Authorization header never goes to another host.
  // Proxies are never used, whatever the environment says.
  HttpResponse perform(const HttpRequest& request, const BodySink& sink) const;

 private:
  struct Shared;
  AgentSettings settings_;
  std::unique_ptr<Shared> shared_;
};

// The user's words for a transfer that ended with this libcurl code (a CURLcode): "не удалось
// подключиться к серверу", "сервер не ответил вовремя", ...; a code without words of its own
// gives its number. Never libcurl's English text.
std::string transport_failure_reason(int curl_code);

// True when the URL is an https URL on the given host ("host" or "host:port"), compared
// without regard to letter case: "https://" + host + "/" begins it.
bool url_is_on_host(std::string_view url, std::string_view host);

}  // namespace zz::api
