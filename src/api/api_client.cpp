/*
 * Builds, sends and judges the HTTP calls to the service. A call has its path checked, gets the
 * common headers and an optional token, and goes to the agent; the answer becomes either a value
 * or an ApiError. Authenticated calls pass through request_renewing, which may refresh the tokens
 * once and send again, while public calls and those with a given token are sent once. The client
 * object holds the tokens under a mutex, with an epoch that tells a refresh whether the tokens it
 * started from are still the current ones.
 */
#include "api/api_client.h"

#include "api/service_host.h"
#include "model/json_nesting.h"
#include "api/token_refresh.h"

namespace zz::api {

namespace {

// Strict UTF-8 check (no overlongs, no surrogates, nothing above U+10FFFF).
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // n is the number of continuation bytes still to come, and cp gathers the code point's bits.
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // i + n is the index of the last byte needed. A lone 0xD0 at the end of a one-byte string
    // gives 0 + 1 >= 1 and is refused before the read.
    if (i + n >= s.size()) return false;  // truncated sequence
    for (std::size_t k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // E0 80 80 decodes to 0, below 0x800, so it is overlong; ED A0 80 decodes to 0xD800, a
    // surrogate. Both pass the byte checks above and are caught only here.
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

// base_url_ is built from host_, so host_ must stay declared before it in the class: members are
// initialized in declaration order, not in the order of this list.
ApiClient::ApiClient(std::string install_key, std::string device_name, ApiClientOptions options)
    : install_key_(std::move(install_key)),
      device_name_(std::move(device_name)),
      host_(options.host.empty() ? service_host() : options.host),
      base_url_("https://" + host_ + "/api"),
      agent_([&options] {
        AgentSettings s = options.agent;
        // A file named in the options wins; the default only fills an empty setting.
        if (s.extra_ca_file.empty()) s.extra_ca_file = extra_ca_file();
        return s;
      }()),
      uploads_(options.uploads) {}

std::string ApiClient::install_key() const {
  // The key can be replaced while requests run, so it is read under the lock and handed out as a
  // copy.
  std::lock_guard<std::mutex> lock(token_mutex_);
  return install_key_;
}

void ApiClient::set_install_key(std::string key) {
  std::lock_guard<std::mutex> lock(token_mutex_);
  install_key_ = std::move(key);
}

// Both are read under one lock, so a caller never gets the access token of one pair with the
// refresh token of another.
std::pair<std::optional<std::string>, std::optional<std::string>> ApiClient::tokens() const {
  std::lock_guard<std::mutex> lock(token_mutex_);
  return {access_token_, refresh_token_};
}

void ApiClient::set_tokens(std::optional<std::string> access, std::optional<std::string> refresh) {
  std::lock_guard<std::mutex> lock(token_mutex_);
  access_token_ = std::move(access);
  refresh_token_ = std::move(refresh);
  // A new epoch also lifts an earlier refusal: with epoch 3 refused, this makes it 4, and
  // token_snapshot no longer reports the tokens as refused.
  ++token_epoch_;
}

ApiClient::TokenSnapshot ApiClient::token_snapshot() const {
  std::lock_guard<std::mutex> lock(token_mutex_);
  return {access_token_, refresh_token_, token_epoch_, refused_epoch_ == token_epoch_};
}

void ApiClient::mark_refresh_refused(std::uint64_t epoch) {
  std::lock_guard<std::mutex> lock(token_mutex_);
  // A refusal of tokens that have since been replaced says nothing about the new ones, so it is
  // ignored.
  if (epoch == token_epoch_) refused_epoch_ = epoch;
}

// Returns false and stores nothing when set_tokens ran after the refresh took its snapshot;
// otherwise a late refresh would overwrite a newer sign-in or undo a sign-out. The epoch is not
// raised, as it counts replacements by set_tokens, not rotations.
bool ApiClient::store_rotated_tokens(std::uint64_t epoch, std::string access, std::string refresh) {
  std::lock_guard<std::mutex> lock(token_mutex_);
  if (epoch != token_epoch_) return false;
  access_token_ = std::move(access);
  refresh_token_ = std::move(refresh);
  return true;
}

void ApiClient::set_token_saved_callback(TokenSavedCallback callback) {
  std::lock_guard<std::mutex> lock(callback_mutex_);
  token_saved_ = std::move(callback);
}

void ApiClient::run_token_saved_callback(const std::string& access, const std::optional<std::string>& refresh,
                                         const std::optional<std::string>& replaced_refresh) {
  // Held during the call, so set_token_saved_callback returns only once a running callback has
  // ended. The callback must therefore not set the callback itself, or it would lock this mutex
  // twice. The tokens have their own mutex and can be read from inside it.
  std::lock_guard<std::mutex> lock(callback_mutex_);
  if (token_saved_) token_saved_(access, refresh, replaced_refresh);
}

// The result goes into a request header, so only printable ASCII is kept. A null name, broken
// UTF-8, or nothing left but spaces gives the fallback.
std::string device_name_from_computer_name(const char* computer_name) {
  std::string fallback = "Windows PC";
  if (!computer_name) return fallback;
  std::string_view raw(computer_name);
  if (!valid_utf8(raw)) return fallback;
  std::string kept;
  for (char c : raw) {
    const auto b = static_cast<unsigned char>(c);
    // Other characters are dropped, not replaced: "ПК-7" becomes "-7".
    if (b >= 32 && b <= 126) kept.push_back(c);
  }
  const auto first = kept.find_first_not_of(' ');
  if (first == std::string::npos) return fallback;
  const auto last = kept.find_last_not_of(' ');
  // For " PC 1 " first is 1 and last is 4, so four characters are taken: "PC 1".
  return kept.substr(first, last - first + 1);
}

// The path is appended as it is and must begin with a slash, since the base address ends without
// one. Run check_request_path before this.
HttpRequest common_request(const ApiClient& client, std::string_view method, std::string_view path) {
  HttpRequest r;
  r.method = std::string(method);
  r.url = client.base_url() + std::string(path);
  r.headers = {
      "Accept: application/json",
      "X-Client: duvuvura_zazi_windows/0.1",
      "X-Auth-Version: 2",
      "X-Device-Name: " + client.device_name(),
      "X-Client-Name: DUVUVURA WINDOWS ZAZI",
      "X-Device-Type: desktop",
  };
  return r;
}

// Returns the error, or nothing when the path may be sent.
std::optional<ApiError> check_request_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return ApiError::transport("некорректный адрес запроса");
  for (char c : path) {
    const auto b = static_cast<unsigned char>(c);
    // Refuses spaces and control characters, line breaks included. Bytes above 127 pass.
    if (b <= 32 || b == 127) return ApiError::transport("некорректный адрес запроса");
  }
  // The checks below concern the route only; a query such as "?next=//x" may hold what a route may
  // not.
  const std::string_view route = path.substr(0, path.find('?'));
  // An empty id pasted into a path leaves "/chats/" or "/chats//messages", which could reach a
  // different route than the one meant. The lone "/" is allowed.
  if (route.size() > 1 && (route.back() == '/' || route.find("//") != std::string_view::npos))
    return ApiError::transport("пустой идентификатор в адресе запроса");
  // A "." or ".." segment would be resolved into another route by the HTTP library.
  for (std::size_t begin = 1; begin <= route.size();) {
    std::size_t end = route.find('/', begin);
    if (end == std::string_view::npos) end = route.size();
    // For "/a/../b" the segments are [1,2) "a" and then [3,5) "..", which is refused. Whole
    // segments are compared, so a name like "a..b" passes.
    const std::string_view segment = route.substr(begin, end - begin);
    if (segment == "." || segment == "..") return ApiError::transport("некорректный адрес запроса");
    begin = end + 1;
  }
  return std::nullopt;
}

// Empty, malformed and too deeply nested texts all give null, so a caller cannot tell them from a
// literal null.
nlohmann::json parse_answer_body(std::string_view text) {
  // Nested past the bound counts as not JSON: it is refused before anything walks it.
  nlohmann::json j = model::parse_bounded_json(text);
  if (j.is_discarded()) return nullptr;
  return j;
}

std::string json_body_text(const nlohmann::json& body) {
  // With the replace handler, invalid UTF-8 in a string is sent as the replacement character; the
  // default handler would throw instead.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

bool successful(std::uint16_t status) { return status >= 200 && status <= 299; }

// A successful answer's body to `pieces` as it arrives; an error's kept as its text (empty
// when its reading failed after the status).
ApiResult<HttpTextAnswer> perform_piece_request(const ApiClient& client, const HttpRequest& request,
                                                const BodyPieces& pieces) {
  HttpTextAnswer answer;
  HttpResponse r = client.agent().perform(request, [&answer, &pieces](std::uint16_t status, std::string_view data) {
    // The status decides where each piece goes. A false from `pieces` stops the transfer and shows
    // up below as stopped_by_sink.
    if (successful(status)) return pieces(data);
    answer.body.append(data);
    return true;
  });
  // Without a status there is no answer to judge. A failure after the status is not an error here;
  // it only clears `whole`.
  if (!r.status_arrived) return ApiError::transport(r.failure);
  answer.status = r.status;
  answer.whole = r.failure.empty() && !r.stopped_by_sink;
  // Half an error text is dropped. A successful body went to `pieces`, which may already have
  // taken part of it, so `whole` is the only sign that it is complete.
  if (!answer.whole) answer.body = std::string();
  // Judged by the address that answered in the end, after any redirects; request_renewing relies
  // on it.
  answer.from_service_host = url_is_on_host(r.effective_url, client.host());
  return answer;
}

// The answer's body as its text, whatever the status; empty when its reading failed after
// the status.
ApiResult<HttpTextAnswer> perform_text_request(const ApiClient& client, const HttpRequest& request) {
  std::string body;
  auto answer = perform_piece_request(client, request, [&body](std::string_view piece) {
    body.append(piece);
    return true;
  });
  // A successful body is handed over only when complete. An error's text is already in the answer.
  if (answer && answer.value().whole && successful(answer.value().status)) answer.value().body = std::move(body);
  return answer;
}

// One request of send_request, its answer taken by `perform`.
template <typename Perform>
auto send_with(const ApiClient& client, std::string_view method, std::string_view path,
               const std::optional<nlohmann::json>& body, const std::optional<std::string>& access_token,
               Perform perform) -> decltype(perform(client, HttpRequest{})) {
  if (auto bad = check_request_path(path)) return *bad;
  HttpRequest request = common_request(client, method, path);
  // The base address is always https on the service host, so the token may go with it.
  if (access_token) request.headers.push_back("Authorization: Bearer " + *access_token);
  // The request only points into this string, so it must live outside the `if` below and until
  // `perform` returns.
  std::string payload;
  // No body means no Content-Type either. A JSON null inside the optional would be sent as the
  // text "null", which is why callers with a RestCall turn null into an empty optional.
  if (body) {
    payload = json_body_text(*body);
    request.headers.push_back("Content-Type: application/json");
    request.has_body = true;
    request.body_data = payload.data();
    request.body_size = payload.size();
  }
  return perform(client, request);
}

}  // namespace

// Fails only when no status arrived or the request was not sent; a 404 or 500 is still a value
// here, and judging it is left to the caller.
ApiResult<HttpAnswer> perform_json_request(const ApiClient& client, const HttpRequest& request) {
  auto text = perform_text_request(client, request);
  if (!text) return text.error();
  HttpAnswer answer;
  answer.status = text.value().status;
  // A body whose reading failed after the status counts as null, as an empty one does.
  answer.body = parse_answer_body(text.value().body);
  answer.from_service_host = text.value().from_service_host;
  return answer;
}

// A single try with the given token: a 401 comes back as an ordinary answer, with no refresh.
ApiResult<HttpAnswer> send_request(const ApiClient& client, std::string_view method, std::string_view path,
                                   const std::optional<nlohmann::json>& body,
                                   const std::optional<std::string>& access_token) {
  return send_with(client, method, path, body, access_token, perform_json_request);
}

namespace {

// The answer's body moves into the result: a large one (a long chat list) is not copied.
ApiResult<nlohmann::json> judge(HttpAnswer&& a) {
  if (a.status >= 200 && a.status <= 299) return std::move(a.body);
  return ApiError::http(a.status, std::move(a.body));
}

// Whether a successful body went on whole; an error's read as JSON, as every error body is.
ApiResult<bool> judge(HttpTextAnswer&& a) {
  // A 2xx gives a value even when the body was cut short or stopped; the caller must look at the
  // bool.
  if (successful(a.status)) return a.whole;
  return ApiError::http(a.status, parse_answer_body(a.body));
}

// The authenticated request through `send` (a token, or none), with one token refresh and one
// resend on a 401 from the service host.
template <typename Send>
auto request_renewing(ApiClient& client, Send send) -> decltype(judge(std::move(send(std::nullopt).value()))) {
  std::optional<std::string> token = current_access_token(client);
  auto first = send(token);
  if (!first) return first.error();
  // A 401 from somewhere a redirect led is that host's answer, not the end of the session.
  if (first.value().status != 401 || !first.value().from_service_host) return judge(std::move(first.value()));

  auto refreshed = refresh_tokens(client, token);
  // A refresh that failed is returned as its own error. Only NotRefreshed means the session is
  // over, so a lost connection is not taken for a sign-out.
  if (!refreshed) return refreshed.error();
  if (refreshed.value() == RefreshState::NotRefreshed) return ApiError::session_expired();

  // Read again because the local copy is still the refused token.
  token = current_access_token(client);
  auto second = send(token);
  if (!second) return second.error();
  // There is no third try: a second 401 from the service host ends the session, while one from
  // another host is judged as a plain HTTP error.
  if (second.value().status == 401 && second.value().from_service_host) return ApiError::session_expired();
  return judge(std::move(second.value()));
}

}  // namespace

// The body is used by reference in both tries, so it must not be moved into the first.
ApiResult<nlohmann::json> api_request(ApiClient& client, std::string_view method, std::string_view path,
                                      std::optional<nlohmann::json> body) {
  return request_renewing(
      client, [&](const std::optional<std::string>& token) { return send_request(client, method, path, body, token); });
}

// `pieces` sees only the bytes of a 2xx answer, so a first try refused with 401 leaves nothing in
// it before the resend.
ApiResult<bool> api_request_pieces(ApiClient& client, const RestCall& call, const BodyPieces& pieces) {
  std::optional<nlohmann::json> body;
  if (!call.body.is_null()) body = call.body;
  const auto perform = [&pieces](const ApiClient& c, const HttpRequest& request) {
    return perform_piece_request(c, request, pieces);
  };
  return request_renewing(client, [&](const std::optional<std::string>& token) {
    return send_with(client, call.method, call.path, body, token, perform);
  });
}

// Uses the caller's token and never the client's own, so it fits a session the client no longer
// carries. A 401 comes back as an HTTP error, with no refresh.
ApiResult<bool> api_request_pieces_with_token(const ApiClient& client, const RestCall& call,
                                              const std::string& access_token, const BodyPieces& pieces) {
  std::optional<nlohmann::json> body;
  if (!call.body.is_null()) body = call.body;
  const auto perform = [&pieces](const ApiClient& c, const HttpRequest& request) {
    return perform_piece_request(c, request, pieces);
  };
  auto answer = send_with(client, call.method, call.path, body, access_token, perform);
  if (!answer) return answer.error();
  return judge(std::move(answer.value()));
}

ApiResult<nlohmann::json> api_request(ApiClient& client, const RestCall& call) {
  std::optional<nlohmann::json> body;
  if (!call.body.is_null()) body = call.body;
  return api_request(client, call.method, call.path, std::move(body));
}

// Carries no token and never renews, and any status is returned as a value: sign-in replies are
// read from their status and body together.
ApiResult<HttpAnswer> api_post_public(const ApiClient& client, std::string_view path, const nlohmann::json& body) {
  if (auto bad = check_request_path(path)) return *bad;
  HttpRequest request = common_request(client, "POST", path);
  request.headers.push_back("X-Duvuvura-Client: mobile");
  request.headers.push_back("Content-Type: application/json");
  // Must outlive perform_json_request, because the request holds only a pointer to it.
  const std::string payload = json_body_text(body);
  request.has_body = true;
  request.body_data = payload.data();
  request.body_size = payload.size();
  return perform_json_request(client, request);
}

std::optional<std::string> current_access_token(const ApiClient& client) { return client.tokens().first; }

void set_api_tokens(ApiClient& client, std::optional<std::string> access, std::optional<std::string> refresh) {
  client.set_tokens(std::move(access), std::move(refresh));
}

// The arguments are taken by value and the client is shared, so they stay alive for the whole call
// even if the starter is gone. `deliver` may be empty.
void post_public_json_worker(std::string path, nlohmann::json body, std::shared_ptr<ApiClient> client,
                             std::function<void(ApiResult<HttpAnswer>)> deliver) {
  auto result = api_post_public(*client, path, body);
  if (deliver) deliver(std::move(result));
}

// An authenticated call whose result is dropped, failures included. It can still refresh the
// client's tokens on a 401.
void post_and_forget_worker(std::string path, nlohmann::json body, std::shared_ptr<ApiClient> client) {
  (void)api_request(*client, "POST", path, std::move(body));
}

}  // namespace zz::api
