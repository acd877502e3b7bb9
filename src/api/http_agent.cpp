#include "api/http_agent.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <string>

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

// The body is still being sent (else the answer is awaited or read).
bool sending_body(const Transfer& t) {
  return t.body_total > 0 && (t.last_ul < 0 || static_cast<std::uint64_t>(t.last_ul) < t.body_total);
}

std::chrono::milliseconds stall_limit(const Transfer& t) {
  return sending_body(t) ? t.settings->write_timeout : t.settings->read_timeout;
}

// True, with the failure's text kept, once no byte has moved for longer than the limit.
bool stalled(Transfer& t, Clock::time_point now) {
  const auto limit = stall_limit(t);
  if (now - t.last_change <= limit) return false;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
  t.stall_text = std::string("Operation timed out: nothing ") + (sending_body(t) ? "sent" : "received") + " for " +
                 std::to_string(ms) + " ms";
  return true;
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
  return stalled(*t, now) ? 1 : 0;
}

// Runs the transfer to its end on the calling thread. libcurl's own blocking call looks at a
// transfer once a second even when nothing is due, so a worker waiting for a slow answer would
// wake the program every second; here the thread sleeps until a socket is ready or the next
// deadline comes: one of libcurl's timers (connection set-up, the whole-request limit) or the
// stall limit.
CURLcode run_transfer(Transfer& t) {
  // A poll's timeout is an int of milliseconds; limits longer than this are waited in turns.
  constexpr long long kLongestPollMs = 60LL * 60 * 1000;
  CURLM* multi = curl_multi_init();
  if (!multi) return CURLE_OUT_OF_MEMORY;
  if (curl_multi_add_handle(multi, t.curl) != CURLM_OK) {
    curl_multi_cleanup(multi);
    return CURLE_FAILED_INIT;
  }
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* m = curl_multi_info_read(multi, &left))
        if (m->msg == CURLMSG_DONE && m->easy_handle == t.curl) result = m->data.result;
      break;
    }
    // libcurl calls the progress callback as it works; a transfer it had no reason to look at
    // is judged here.
    const auto now = Clock::now();
    if (stalled(t, now)) {
      result = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    const auto stall_at = t.last_change + stall_limit(t);
    const long long to_stall = std::chrono::ceil<std::chrono::milliseconds>(stall_at - now).count() + 1;
    long due = -1;
    curl_multi_timeout(multi, &due);
    const long long wait = due < 0 ? to_stall : std::min<long long>(due, to_stall);
    const int wait_ms = static_cast<int>(std::clamp<long long>(wait, 0, kLongestPollMs));
    if (curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
  }
  curl_multi_remove_handle(multi, t.curl);
  curl_multi_cleanup(multi);
  return result;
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
    response.failure = transport_failure_reason(CURLE_FAILED_INIT);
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

  const CURLcode rc = run_transfer(t);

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
      // A stall ends the transfer from its progress callback (or the wait loop): a timeout to
      // the user either way.
      const bool stall = !t.stall_text.empty();
      response.failure = transport_failure_reason(stall ? CURLE_OPERATION_TIMEDOUT : rc);
      if (settings_.trace) {
        const std::string detail = stall                     ? t.stall_text
                                   : error_buffer[0] != '\0' ? std::string(error_buffer)
                                                             : std::string(curl_easy_strerror(rc));
        settings_.trace("request failed: " + request.method + " " + std::to_string(static_cast<int>(rc)) + " " +
                        detail);
      }
    }
  }

  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return response;
}

std::string transport_failure_reason(int curl_code) {
  // libcurl's own text is English and speaks of sockets and handshakes; its error buffer names
  // addresses and ports besides. The user is told what it means for them.
  switch (curl_code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_QUIC_CONNECT_ERROR:
      return "не удалось подключиться к серверу";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "не найден адрес сервера";
    case CURLE_OPERATION_TIMEDOUT:
      return "сервер не ответил вовремя";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
      return "не удалось установить защищённое соединение";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return "сертификат сервера не прошёл проверку";
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
      return "не удалось прочитать сертификаты для проверки сервера";
    case CURLE_SEND_ERROR:
      return "соединение прервано при отправке";
    case CURLE_RECV_ERROR:
      return "соединение прервано при получении ответа";
    case CURLE_GOT_NOTHING:
      return "сервер закрыл соединение, не ответив";
    case CURLE_PARTIAL_FILE:
      return "ответ сервера оборвался";
    case CURLE_WEIRD_SERVER_REPLY:
      return "непонятный ответ сервера";
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
      return "ошибка протокола HTTP";
    case CURLE_BAD_CONTENT_ENCODING:
      return "ответ сервера повреждён";
    case CURLE_FILESIZE_EXCEEDED:
      return "ответ сервера слишком велик";
    case CURLE_TOO_MANY_REDIRECTS:
      return "слишком много перенаправлений";
    case CURLE_UNSUPPORTED_PROTOCOL:
      // Only https is followed: a redirect elsewhere ends here.
      return "сервер перенаправил на недопустимый адрес";
    case CURLE_URL_MALFORMAT:
      return "некорректный адрес сервера";
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "не найден адрес прокси-сервера";
    case CURLE_PROXY:
      return "ошибка прокси-сервера";
    case CURLE_READ_ERROR:
      return "не удалось прочитать отправляемые данные";
    case CURLE_SEND_FAIL_REWIND:
      return "не удалось отправить данные повторно";
    case CURLE_WRITE_ERROR:
      return "не удалось принять ответ сервера";
    case CURLE_ABORTED_BY_CALLBACK:
      return "запрос прерван";
    case CURLE_AGAIN:
    case CURLE_NO_CONNECTION_AVAILABLE:
      return "нет свободного соединения";
    case CURLE_OUT_OF_MEMORY:
      return "не хватает памяти";
    case CURLE_FAILED_INIT:
      return "не удалось начать запрос";
    default:
      return "ошибка соединения (код " + std::to_string(curl_code) + ")";
  }
}

bool url_is_on_host(std::string_view url, std::string_view host) {
  if (host.empty()) return false;
  std::string prefix = "https://";
  prefix.append(host);
  prefix.push_back('/');
  return starts_with_nocase(url, prefix);
}

}  // namespace zz::api
