#include "api/http_agent.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>

namespace zz::api {

namespace {

void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[i]) != lower(prefix[i])) return false;
  return true;
}

using Clock = std::chrono::steady_clock;

// The methods HTTP defines as idempotent: the same request twice leaves what one leaves.
bool resend_safe(std::string_view method) {
  return method == "GET" || method == "HEAD" || method == "PUT" || method == "DELETE" || method == "OPTIONS";
}

// Everything the callbacks of one transfer need.
struct Transfer {
  CURL* curl = nullptr;
  const HttpRequest* request = nullptr;
  const BodySink* sink = nullptr;
  const AgentSettings* settings = nullptr;

  // Status lines seen so far: the current header block and the last complete one.
  long block_status = 0;
  bool block_has_location = false;
  long complete_status = 0;
  bool complete_has_location = false;

  bool stopped_by_sink = false;
  bool stopped_by_reader = false;

  // Stall supervision.
  std::uint64_t body_total = 0;
  curl_off_t last_dl = -1;
  curl_off_t last_ul = -1;
  Clock::time_point last_change = Clock::now();
  bool connected = false;
  std::string stall_text;
};

size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t len = size * n;
  std::string_view line(data, len);
  if (starts_with_nocase(line, "HTTP/")) {
    // "HTTP/1.1 200 OK": the code follows the first space.
    t->block_status = 0;
    t->block_has_location = false;
    auto space = line.find(' ');
    if (space != std::string_view::npos) {
      long code = 0;
      for (std::size_t i = space + 1; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
        code = code * 10 + (line[i] - '0');
      t->block_status = code;
    }
  } else if (line == "\r\n" || line == "\n") {
    t->complete_status = t->block_status;
    t->complete_has_location = t->block_has_location;
  } else if (starts_with_nocase(line, "location:")) {
    t->block_has_location = true;
  }
  return len;
}

size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t len = size * n;
  long code = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
  if (!(*t->sink)(static_cast<std::uint16_t>(code), std::string_view(data, len))) {
    t->stopped_by_sink = true;
    return 0;  // makes the transfer fail with a write error, which perform() does not report
  }
  return len;
}

size_t on_read(char* buffer, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  long got = t->request->body_reader(buffer, size * n);
  if (got < 0) {
    t->stopped_by_reader = true;
    return CURL_READFUNC_ABORT;
  }
  return static_cast<size_t>(got);
}

// Per-read and per-write stall limits: libcurl only knows overall and average-speed limits,
// so the progress callback watches for bytes moving in either direction.
int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  const auto now = Clock::now();
  if (!t->connected) {
    curl_off_t pre = 0;
    if (curl_easy_getinfo(t->curl, CURLINFO_PRETRANSFER_TIME_T, &pre) == CURLE_OK && pre > 0) {
      t->connected = true;
      t->last_change = now;  // the connect timeout covered the time until here
    }
  }
  if (dlnow != t->last_dl || ulnow != t->last_ul) {
    t->last_dl = dlnow;
    t->last_ul = ulnow;
    t->last_change = now;
    return 0;
  }
  const bool sending = t->body_total > 0 && static_cast<std::uint64_t>(ulnow) < t->body_total;
  const auto limit = sending ? t->settings->write_timeout : t->settings->read_timeout;
  if (now - t->last_change > limit) {
    const auto seconds = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
    t->stall_text = std::string("Operation timed out: nothing ") + (sending ? "sent" : "received") +
                    " for " + std::to_string(seconds) + " ms";
    return 1;
  }
  return 0;
}

}  // namespace

struct HttpAgent::Shared {
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].unlock();
  }
};

HttpAgent::HttpAgent(AgentSettings settings) : settings_(std::move(settings)), shared_(std::make_unique<Shared>()) {
  global_init_once();
  if (!settings_.share_connections) return;
  CURLSH* share = curl_share_init();
  if (!share) return;  // requests still work, each on its own connection
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Shared::lock);
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
  curl_share_setopt(share, CURLSHOPT_USERDATA, shared_.get());
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  shared_->share = share;
}

HttpAgent::~HttpAgent() {
  if (shared_->share) curl_share_cleanup(shared_->share);
}

HttpResponse HttpAgent::perform(const HttpRequest& request, const BodySink& sink) const {
  HttpResponse response;
  CURL* curl = curl_easy_init();
  if (!curl) {
    response.failure = "cannot create a request";
    return response;
  }
  Transfer t;
  t.curl = curl;
  t.request = &request;
  t.sink = &sink;
  t.settings = &settings_;

  char error_buffer[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(curl, CURLOPT_PROXY, "");  // no proxy, none from the environment either
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, settings_.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connect_timeout.count()));
  if (request.overall_timeout.count() > 0)
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.overall_timeout.count()));
  if (!settings_.extra_ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings_.extra_ca_file.c_str());
  if (shared_->share) {
    curl_easy_setopt(curl, CURLOPT_SHARE, shared_->share);
    // On a kept-alive connection that breaks before any answer, libcurl sends the request
    // again on a new one, though the service may have acted on it already: a message or an
    // upload's completion would then be made twice. Such a request gets a connection of its
    // own, which libcurl never resends on; whether to try again is the caller's to decide.
    if (!resend_safe(request.method)) curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  }

  curl_slist* headers = nullptr;
  bool has_content_type = false;
  for (const std::string& h : request.headers) {
    headers = curl_slist_append(headers, h.c_str());
    if (starts_with_nocase(h, "content-type:")) has_content_type = true;
  }
  // No "Expect: 100-continue" round trip before large bodies.
  headers = curl_slist_append(headers, "Expect:");

  if (request.body_reader) {
    t.body_total = request.body_length;
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.body_length));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, on_read);
    curl_easy_setopt(curl, CURLOPT_READDATA, &t);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (request.has_body) {
    t.body_total = request.body_size;
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body_size));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body_data ? request.body_data : "");
    if (request.method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // libcurl would label a posted body as a form otherwise.
    if (!has_content_type) headers = curl_slist_append(headers, "Content-Type:");
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    if (request.method != "GET") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);

  const CURLcode rc = curl_easy_perform(curl);

  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  char* effective = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
    response.effective_url = effective;
  response.stopped_by_sink = t.stopped_by_sink;
  response.stopped_by_reader = t.stopped_by_reader;

  if (rc == CURLE_OK) {
    response.status = static_cast<std::uint16_t>(code);
    response.status_arrived = true;
  } else {
    // An answer whose headers had fully arrived still counts as an answer, unless it was a
    // redirect that was being followed when the failure happened.
    const long s = t.complete_status;
    const bool following = s >= 300 && s < 400 && t.complete_has_location;
    response.status_arrived = s >= 200 && !following;
    if (response.status_arrived) response.status = static_cast<std::uint16_t>(s);
    if (!t.stopped_by_sink && !t.stopped_by_reader) {
      if (!t.stall_text.empty())
        response.failure = t.stall_text;
      else if (error_buffer[0] != '\0')
        response.failure = error_buffer;
      else
        response.failure = curl_easy_strerror(rc);
    }
  }

  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return response;
}

bool url_is_on_host(std::string_view url, std::string_view host) {
  if (host.empty()) return false;
  std::string prefix = "https://";
  prefix.append(host);
  prefix.push_back('/');
  return starts_with_nocase(url, prefix);
}

}  // namespace zz::api
