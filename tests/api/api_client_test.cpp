// The REST client against the service double over verified TLS: headers, bodies, answer
// mapping, transport failures, redirects, proxies, stalls and connection reuse.

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

#include "api/api_client.h"
#include "api/token_refresh.h"
#include "api/url_encoding.h"
#include "api_fixture.h"

namespace zz::test {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// Adds nothing to ApiTest but the suite name. The client, the service double and the helpers used
// throughout (client_, double_, make_client, sign_in, requests_to, clear_requests) are inherited
// from it.
class ApiClientTest : public ApiTest {};

// Checked from two sides: the echo answer gives the order in which the headers arrived, and the
// double's request log gives their values and the raw body.
TEST_F(ApiClientTest, SendsTheCommonHeadersInOrderAndACompactSortedJsonBody) {
  sign_in(*client_);
  const auto token = api::current_access_token(*client_);
  // Both levels name their keys in reverse (b before a, d before c), so sorted output cannot come
  // from keeping the insertion order.
  auto result = api::api_request(*client_, "POST", "/test/echo", Json{{"b", 1}, {"a", {{"d", 2}, {"c", "x"}}}});
  ASSERT_TRUE(result.ok()) << api::api_error_text(result.error());
  const std::vector<std::string> order = result.value()["headerOrder"];
  const std::vector<std::string> expected = {"accept",        "x-client",      "x-auth-version",
                                             "x-device-name", "x-client-name", "x-device-type",
                                             "authorization", "content-type"};
  // The agent's Host and User-Agent come first, then ours in this order.
  std::vector<std::string> ours;
  // Filtering keeps the arrival order, so a header of ours that is missing, repeated or moved
  // makes the lists differ, while the agent's own headers drop out.
  for (const auto& h : order)
    if (std::find(expected.begin(), expected.end(), h) != expected.end()) ours.push_back(h);
  EXPECT_EQ(ours, expected);

  // Callers pass paths without the /api prefix; the log holds the full path, so /test/echo is
  // looked up as /api/test/echo.
  auto log = requests_to("/api/test/echo");
  ASSERT_EQ(log.size(), 1u);
  const Json& h = log[0]["headers"];
  EXPECT_EQ(h["accept"], "application/json");
  EXPECT_EQ(h["x-client"], "duvuvura_zazi_windows/0.1");
  EXPECT_EQ(h["x-auth-version"], "2");
  EXPECT_EQ(h["x-device-name"], "test-pc");
  EXPECT_EQ(h["x-client-name"], "DUVUVURA WINDOWS ZAZI");
  EXPECT_EQ(h["x-device-type"], "desktop");
  EXPECT_EQ(h["user-agent"], "DUVUVURA WINDOWS ZAZI");
  EXPECT_EQ(h["authorization"], "Bearer " + *token);
  EXPECT_EQ(h["content-type"], "application/json");
  // libcurl can add "Expect: 100-continue" to a request with a body on its own, so its absence is
  // checked explicitly.
  EXPECT_FALSE(h.contains("expect"));
  // Compared as raw text, because comparing parsed JSON would not notice spaces or a different key
  // order.
  EXPECT_EQ(log[0]["body"], R"({"a":{"c":"x","d":2},"b":1})");
}

TEST_F(ApiClientTest, EachMethodGoesAsItselfAndOnlyABodyBringsAContentType) {
  sign_in(*client_);
  struct Case {
    const char* method;
    std::optional<Json> body;
  };
  // nullopt means no body at all, while an empty object is still a body: the last DELETE must send
  // {} with a content type, the one before it must send neither.
  const Case cases[] = {{"GET", std::nullopt}, {"POST", std::nullopt}, {"POST", Json{{"k", 1}}},
                        {"PUT", Json{{"k", 2}}}, {"DELETE", std::nullopt}, {"DELETE", Json::object()}};
  for (const Case& c : cases) {
    auto r = api::api_request(*client_, c.method, "/test/echo", c.body);
    ASSERT_TRUE(r.ok()) << c.method << ": " << api::api_error_text(r.error());
    EXPECT_EQ(r.value()["method"], c.method);
    if (c.body) {
      EXPECT_EQ(r.value()["contentType"], "application/json") << c.method;
      EXPECT_EQ(r.value()["body"], *c.body) << c.method;
    } else {
      // The POST without a body matters most here: libcurl labels a POST as form data by default,
      // and the service must see no content type at all.
      EXPECT_TRUE(r.value()["contentType"].is_null()) << c.method;
      EXPECT_EQ(r.value()["rawLength"], 0) << c.method;
    }
  }
}

// The status alone decides between value and error. Only the wording of an error depends on the
// body.
TEST_F(ApiClientTest, MapsAnswersToBodiesOrHttpErrorsWithTheirTexts) {
  struct Case {
    std::string path;
    bool ok;
    Json body;           // the value on success
    std::uint16_t status;  // on failure
    std::string text;
  };
  // The 201 row carries an "error" key and is still a success. An error text from the service is
  // passed on even when empty (the 400 row), but an HTML or empty body gives way to a general text
  // with the status number, as for 404 and 503.
  const Case cases[] = {
      {"/test/status/204?kind=empty", true, nullptr, 0, ""},
      {"/test/status/200?kind=trailing", true, nullptr, 0, ""},
      {"/test/status/201?text=y", true, Json{{"error", "y"}}, 0, ""},
      {"/test/status/500?text=x", false, nullptr, 500, "x"},
      {"/test/status/400?text=", false, nullptr, 400, ""},
      {"/test/status/404?kind=html", false, nullptr, 404, "Ошибка сервера (404)"},
      {"/test/status/503?kind=empty", false, nullptr, 503, "Ошибка сервера (503)"},
      {"/test/status/302?text=moved", false, nullptr, 302, "moved"},  // no Location: not followed
      {"/nothing-here", false, nullptr, 404, "Not found"},
  };
  for (const Case& c : cases) {
    auto r = api::api_request(*client_, "GET", c.path);
    // Must be an ASSERT: the branch below reads value() or error() according to c.ok, and only one
    // of them is there.
    ASSERT_EQ(r.ok(), c.ok) << c.path;
    if (c.ok) {
      EXPECT_EQ(r.value(), c.body) << c.path;
    } else {
      ASSERT_TRUE(r.error().is_http()) << c.path;
      EXPECT_EQ(r.error().status, c.status) << c.path;
      EXPECT_EQ(api::api_error_text(r.error()), c.text) << c.path;
    }
  }
}

// The detail is the user's words for what went wrong, never libcurl's English text (which
// names the address and port: "Failed to connect to 127.0.0.1 port 9 after 0 ms").
TEST_F(ApiClientTest, FailuresWithoutAStatusAreTransportErrorsWithTheClientsDetail) {
  struct Case {
    std::string name;
    // Each case brings its own client, since several of these failures come from how the client is
    // set up and not from what the service answers.
    std::shared_ptr<api::ApiClient> client;
    std::string path;
    std::string text;
  };
  // The host is the double's, so the connection itself succeeds and the failure can only come from
  // checking the certificate.
  api::ApiClientOptions no_ca;
  no_ca.host = double_->host();
  no_ca.agent.extra_ca_file = "/etc/ssl/certs/ca-certificates.crt";  // system roots only
  // A complete URL, so it has to be encoded before it can travel as the value of the "to"
  // parameter below.
  const std::string to_plain_http = "http://" + double_->host() + "/api/test/echo";
  // Every text is the same frame, "Нет связи с сервером (...)", around the detail for that
  // failure. The .invalid top-level domain is reserved and never resolves, so the host case does
  // not depend on the network.
  const Case cases[] = {
      {"nothing listens", make_client({}, "127.0.0.1:" + std::to_string(closed_port())), "/test/ping",
       "Нет связи с сервером (не удалось подключиться к серверу)"},
      {"connection dropped before the answer", client_, "/test/drop",
       "Нет связи с сервером (сервер закрыл соединение, не ответив)"},
      {"certificate not trusted", std::make_shared<api::ApiClient>(kInstallKey, "pc", no_ca), "/test/ping",
       "Нет связи с сервером (сертификат сервера не прошёл проверку)"},
      {"unresolvable host", make_client({}, "no-such-host.invalid"), "/test/ping",
       "Нет связи с сервером (не найден адрес сервера)"},
      {"redirected off https", client_, "/test/redirect?to=" + api::url_encode_component(to_plain_http),
       "Нет связи с сервером (сервер перенаправил на недопустимый адрес)"},
  };
  for (const Case& c : cases) {
    auto r = api::api_request(*c.client, "GET", c.path);
    ASSERT_FALSE(r.ok()) << c.name;
    ASSERT_TRUE(r.error().is_transport()) << c.name;
    EXPECT_EQ(api::api_error_text(r.error()), c.text) << c.name;
  }
}

TEST_F(ApiClientTest, AnExpiredTokenCostsOneRefreshAndOneResend) {
  sign_in(*client_);
  // Taken before the tokens expire, because the log and the renewed pair are compared with these
  // values further down.
  const auto [old_access, old_refresh] = client_->tokens();
  int saved_calls = 0;
  std::string saved_access;
  std::optional<std::string> saved_refresh;
  std::optional<std::string> seen_inside;
  // The callback refers to locals of this test, so nothing may renew this client's tokens once the
  // test body has ended.
  client_->set_token_saved_callback([&](const std::string& a, const std::optional<std::string>& r,
                                        const std::optional<std::string>&) {
    ++saved_calls;
    saved_access = a;
    saved_refresh = r;
    seen_inside = api::current_access_token(*client_);  // the token lock is free while this runs
  });
  expire_all_tokens();
  // Cleared last, just before the call, so that the log below holds only what this one request
  // caused.
  clear_requests();

  auto r = api::api_request(*client_, "GET", "/test/echo");
  ASSERT_TRUE(r.ok()) << api::api_error_text(r.error());
  EXPECT_EQ(r.value()["method"], "GET");

  // The whole log rather than one path, because the order matters: the refused try, the refresh,
  // then the same request again.
  auto log = double_->requests();
  ASSERT_EQ(log.size(), 3u) << log.dump();
  EXPECT_EQ(log[0]["path"], "/api/test/echo");
  EXPECT_EQ(log[0]["headers"]["authorization"], "Bearer " + *old_access);
  EXPECT_EQ(log[1]["path"], "/api/auth/refresh");
  // The refresh identifies itself by the install key and the refresh token in its body; the
  // expired access token is not sent along.
  EXPECT_FALSE(log[1]["headers"].contains("authorization"));
  EXPECT_EQ(log[1]["headers"]["x-refresh-recovery-key"], kInstallKey);
  EXPECT_EQ(log[1]["headers"]["x-client"], "duvuvura_zazi_windows/0.1");
  // The raw strings supply everything but the token itself: for a refresh token rt-1 the expected
  // body is {"refreshToken":"rt-1"}.
  EXPECT_EQ(log[1]["body"], R"({"refreshToken":")" + *old_refresh + R"("})");
  EXPECT_EQ(log[2]["path"], "/api/test/echo");

  const auto [new_access, new_refresh] = client_->tokens();
  ASSERT_TRUE(new_access && new_refresh);
  EXPECT_NE(*new_access, *old_access);
  // The refresh token is replaced too, so the old one must not be kept after a successful refresh.
  EXPECT_NE(*new_refresh, *old_refresh);
  EXPECT_EQ(log[2]["headers"]["authorization"], "Bearer " + *new_access);
  EXPECT_EQ(saved_calls, 1);
  EXPECT_EQ(saved_access, *new_access);
  EXPECT_EQ(saved_refresh, new_refresh);
  // The read inside the callback already gave the new token, which shows that the client stores
  // the pair before it reports it.
  EXPECT_EQ(seen_inside, new_access);
}

// All threads share one client. Whichever is refused first does the refresh, and the others must
// wait for its result instead of starting their own.
TEST_F(ApiClientTest, ManyThreadsHittingAnExpiredTokenCauseExactlyOneRotation) {
  sign_in(*client_);
  std::atomic<int> saved_calls{0};
  client_->set_token_saved_callback(
      [&](const std::string&, const std::optional<std::string>&, const std::optional<std::string>&) { ++saved_calls; });
  expire_all_tokens();
  // A slow rotation makes every thread's 401 arrive while it is still running.
  double_->control("/__control/refresh-delay", {{"ms", 400}});
  clear_requests();

  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  // Ints rather than bools: vector<bool> packs its elements into shared words, so threads writing
  // neighbouring entries would race. With ints each thread writes only its own element.
  std::vector<int> ok(kThreads, 0);
  std::vector<std::string> users(kThreads);
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      auto r = api::api_request(*client_, "GET", "/test/echo");
      ok[i] = r.ok();
      if (r.ok()) users[i] = r.value().value("userId", "");
    });
  // Joining comes before any read of ok and users, which have no lock of their own.
  for (auto& t : threads) t.join();

  for (int i = 0; i < kThreads; ++i) {
    EXPECT_TRUE(ok[i]) << "thread " << i;
    EXPECT_FALSE(users[i].empty()) << "thread " << i;
  }
  EXPECT_EQ(requests_to("/api/auth/refresh").size(), 1u);
  EXPECT_EQ(saved_calls.load(), 1);
  // Each thread's answer came with the renewed token; a thread that started late (a busy
  // machine) may have sent it at once, the others after their refused try with the old one.
  const auto renewed = client_->tokens().first;
  ASSERT_TRUE(renewed);
  std::size_t with_renewed = 0, with_old = 0;
  // The conditional picks which counter to raise, so each logged request counts once, either under
  // the renewed token or under any other.
  for (const auto& r : requests_to("/api/test/echo"))
    (r["headers"].value("authorization", "") == "Bearer " + *renewed ? with_renewed : with_old) += 1;
  // One successful try per thread makes exactly 8. With 1 to 8 refused tries before them, the echo
  // path sees 9 to 16 requests in all.
  EXPECT_EQ(with_renewed, std::size_t{kThreads});
  // At least one thread must have been refused with the old token, otherwise nothing would have
  // set off the refresh.
  EXPECT_GE(with_old, 1u);
  EXPECT_LE(with_old, std::size_t{kThreads});
}

// Three ways to the same end, told apart by how many requests each may cost.
TEST_F(ApiClientTest, A401TheRefreshCannotCureEndsAsSessionExpired) {
  struct Case {
    std::string name;
    // Puts a newly made client into the state the case needs; it runs before the log is cleared,
    // so its own requests are not counted.
    std::function<void(api::ApiClient&)> prepare;
    std::string path;
    std::size_t refresh_requests;
    std::size_t path_requests;
  };
  // The last two numbers are refresh requests and requests to the path. Without tokens there is
  // nothing to refresh with (0, 1); a refused refresh brings no resend (1, 1); after a good
  // refresh the request goes out once more and its second 401 is final (1, 2).
  const Case cases[] = {
      {"no tokens at all", [](api::ApiClient&) {}, "/test/echo", 0, 1},
      {"refresh token refused",
       [this](api::ApiClient& c) {
         sign_in(c);
         // Keeps the valid access token but swaps in a refresh token the service does not know, so
         // that the refresh itself is refused.
         api::set_api_tokens(c, api::current_access_token(c), std::string("rt-unknown"));
         expire_all_tokens();
       },
       "/test/echo", 1, 1},
      {"still 401 after a good refresh", [this](api::ApiClient& c) { sign_in(c); }, "/test/unauthorized", 1, 2},
  };
  for (const Case& c : cases) {
    // A new client for each case, so that tokens left by one case cannot change the next.
    auto client = make_client();
    c.prepare(*client);
    clear_requests();
    auto r = api::api_request(*client, "GET", c.path);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_TRUE(r.error().is_session_expired()) << c.name;
    EXPECT_EQ(api::api_error_text(r.error()), "Сеанс истёк, войдите снова") << c.name;
    EXPECT_EQ(requests_to("/api/auth/refresh").size(), c.refresh_requests) << c.name;
    EXPECT_EQ(requests_to("/api" + c.path).size(), c.path_requests) << c.name;
  }
}

TEST_F(ApiClientTest, ARefreshThatFailsReturnsItsErrorAndKeepsTheTokens) {
  sign_in(*client_);
  const auto before = client_->tokens();
  expire_all_tokens();
  // The innermost braces build one answer object and the pair around it makes "answers" a list,
  // here with a single 503 entry.
  double_->control("/__control/refresh-script", {{"answers", {{{"status", 503}, {"body", {{"error", "занято"}}}}}}});
  auto r = api::api_request(*client_, "GET", "/test/echo");
  ASSERT_FALSE(r.ok());
  ASSERT_TRUE(r.error().is_http());
  EXPECT_EQ(r.error().status, 503);
  EXPECT_EQ(api::api_error_text(r.error()), "занято");
  // A 503 says nothing about whether the refresh token is still good, so the pair stays and a
  // later request can try again. Only a refusal ends the session.
  EXPECT_EQ(client_->tokens(), before);
}

TEST_F(ApiClientTest, PublicPostCarriesTheSignInHeaderNoTokenAndReturnsAnyStatus) {
  // Signed in on purpose: without a token in the client, the missing authorization header below
  // would prove nothing.
  sign_in(*client_);
  clear_requests();
  auto r = api::api_post_public(*client_, "/auth/login", Json{{"email", "demo@zazi.test"}, {"password", "wrong"}});
  // ok() here means only that an answer arrived. The caller reads the status itself, so a 401 is a
  // value and not an error.
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().status, 401);
  EXPECT_EQ(r.value().body.value("error", ""), "Неверная почта или пароль");
  auto log = double_->requests();
  ASSERT_EQ(log.size(), 1u) << "a 401 here must not start a refresh";
  EXPECT_EQ(log[0]["headers"]["x-duvuvura-client"], "mobile");
  EXPECT_EQ(log[0]["headers"]["content-type"], "application/json");
  EXPECT_EQ(log[0]["headers"]["x-device-type"], "desktop");
  EXPECT_FALSE(log[0]["headers"].contains("authorization"));
  EXPECT_EQ(log[0]["body"], R"({"email":"demo@zazi.test","password":"wrong"})");
}

TEST_F(ApiClientTest, EmptyIdsSendNothingAndEncodedValuesArriveWhole) {
  sign_in(*client_);
  clear_requests();
  // An empty last segment, an empty middle segment and a path without its leading slash. With
  // DELETE, a path that lost its id could address something wider than one chat.
  for (const std::string& path : std::vector<std::string>{"/chats/" + api::url_encode_component(""), "/chats//info", "chats"}) {
    auto r = api::api_request(*client_, "DELETE", path);
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_TRUE(r.error().is_transport()) << path;
  }
  // The three failures above came from the client itself; no request reached the service.
  EXPECT_TRUE(double_->requests().empty());

  // Each of these characters means something in a URL: unencoded, & would start a new parameter
  // and # would end the query.
  const std::string tricky = "a&b=c#d /e?";
  auto r = api::api_request(*client_, "GET", "/test/echo?x=" + api::url_encode_component(tricky) + "&y=1");
  ASSERT_TRUE(r.ok()) << api::api_error_text(r.error());
  // Comparing the whole object also shows that no third parameter came out of the tricky value.
  EXPECT_EQ(r.value()["query"], (Json{{"x", tricky}, {"y", "1"}}));
}

TEST_F(ApiClientTest, RedirectsKeepTheTokenOnTheServiceHostOnlyAndNeverLeaveHttps) {
  sign_in(*client_);
  const auto token = *current_access_token(*client_);

  // Same host: followed, token kept.
  auto same = api::api_request(*client_, "GET", "/test/redirect?to=" + api::url_encode_component("/api/test/echo"));
  ASSERT_TRUE(same.ok()) << api::api_error_text(same.error());
  // The echo names a user only if the token arrived, so a filled userId shows it was sent again
  // after the redirect.
  EXPECT_FALSE(same.value().value("userId", "").empty());

  // Another host: followed without the token; its 401 is that host's answer, not a session end.
  clear_requests();
  auto other = api::api_request(*client_, "GET",
                           "/test/redirect?to=" + api::url_encode_component(other_host_url("/api/test/echo")));
  ASSERT_FALSE(other.ok());
  ASSERT_TRUE(other.error().is_http());
  EXPECT_EQ(other.error().status, 401);
  auto log = double_->requests();
  ASSERT_EQ(log.size(), 2u) << log.dump();  // no refresh was attempted
  // localhost on the same port reaches the same double under another name. That makes it a
  // different host for the client while both hops still appear in one log.
  EXPECT_EQ(log[1]["headers"]["host"], "localhost:" + std::to_string(double_->port()));
  EXPECT_FALSE(log[1]["headers"].contains("authorization"));
  EXPECT_EQ(api::current_access_token(*client_), token);

  // Plain http: not followed.
  clear_requests();
  auto plain = api::api_request(*client_, "GET",
                           "/test/redirect?to=" + api::url_encode_component("http://" + double_->host() + "/api/test/echo"));
  ASSERT_FALSE(plain.ok());
  EXPECT_TRUE(plain.error().is_transport());
  // Only the redirect itself was requested; the hop to plain http was refused before sending.
  EXPECT_EQ(double_->requests().size(), 1u);
}

TEST_F(ApiClientTest, ProxySettingsOfTheEnvironmentAreIgnored) {
  // Each variable points to a port where nothing listens, so a client that obeyed any of them
  // could not connect.
  for (const char* var : {"https_proxy", "HTTPS_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"})
    ::setenv(var, ("http://127.0.0.1:" + std::to_string(closed_port())).c_str(), 1);
  ::unsetenv("NO_PROXY");
  ::unsetenv("no_proxy");
  // Made after the variables are set, so that reading them at construction would show up as well
  // as reading them per request.
  auto client = make_client();
  auto r = api::api_request(*client, "GET", "/test/ping");
  // Unset before the first ASSERT, which returns from the test on failure and would leave the
  // variables set for later tests in this process.
  for (const char* var : {"https_proxy", "HTTPS_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) ::unsetenv(var);
  ASSERT_TRUE(r.ok()) << api::api_error_text(r.error());
  EXPECT_EQ(r.value()["ok"], true);
}

TEST_F(ApiClientTest, AStalledAnswerEndsAtTheReadTimeoutButASlowOneWithinItSucceeds) {
  api::AgentSettings quick;
  quick.read_timeout = 1500ms;
  auto client = make_client(quick);
  struct Case {
    int server_ms;
    bool ok;
  };
  // The stall lasts well past the timeout, so ending at the timeout shows however slowly a
  // loaded machine gets there; the slow answer leaves the timeout room for the same.
  for (const Case c : {Case{10000, false}, Case{200, true}}) {
    const auto start = std::chrono::steady_clock::now();
    auto r = api::api_request(*client, "GET", "/test/slow?ms=" + std::to_string(c.server_ms));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.ok(), c.ok) << c.server_ms;
    if (!c.ok) {
      ASSERT_TRUE(r.error().is_transport());
      // error().text is the bare detail; api_error_text puts the "Нет связи с сервером" frame
      // around it.
      EXPECT_EQ(r.error().text, "сервер не ответил вовремя");
      // Together the limits say the wait ended because of the 1500 ms timeout: not before it, and
      // well ahead of the answer due at 10000 ms.
      EXPECT_LT(took, 6000ms);
      EXPECT_GE(took, 1500ms);
    }
  }
}

// A thread's voluntary context switches: each is one wake-up after it slept.
long long voluntary_switches(pid_t tid) {
  // Linux keeps one status file per thread under /proc/self/task, so the count leaves out the
  // test's other threads.
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  std::string line;
  // The match must be at the start of the line, which keeps out the nonvoluntary counter. The
  // label is 24 characters long, and atoll skips the blank between it and the number.
  while (std::getline(status, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atoll(line.c_str() + 24);
  // Reached when the file cannot be opened, as for a thread that has ended, or has no such line.
  // The caller checks for it before trusting the difference.
  return -1;
}

// A request waiting for a slow answer sleeps until the answer (or one of its deadlines)
// comes: a program whose service is slow to answer is otherwise at rest, and its waiting
// workers must not wake it. The wait is counted while the service holds the answer; a busy
// machine delays wake-ups, it does not add any.
TEST_F(ApiClientTest, ARequestWaitingForItsAnswerSleepsUntilItComes) {
  // Atomic because the waiting thread writes it and this one reads it. It is set before the
  // request is sent, so it is valid once the request appears in the log.
  std::atomic<pid_t> tid{0};
  // decltype only names the result type; the call inside it is never carried out.
  std::optional<decltype(api::api_request(*client_, "GET", ""))> result;
  std::thread waiting([&] {
    tid = ::gettid();
    result = api::api_request(*client_, "GET", "/test/slow?ms=6000");
  });
  // Counted from a second after the service has the request (the connection's set-up is over
  // by then), for four of its six seconds.
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  // The double's log tells when the request has arrived; the deadline keeps a request that never
  // arrives from hanging the test.
  while (requests_to("/api/test/slow").empty() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(20ms);
  ASSERT_FALSE(requests_to("/api/test/slow").empty());
  std::this_thread::sleep_for(1s);
  const long long before = voluntary_switches(tid);
  std::this_thread::sleep_for(4s);
  const long long after = voluntary_switches(tid);
  // result is written by the other thread, so it may be read only after the join.
  waiting.join();
  ASSERT_TRUE(result && result->ok()) << (result ? api::api_error_text(result->error()) : "no result");
  ASSERT_GE(before, 0);
  // One wake-up is tolerated. A wait that polled once a second would already show about four.
  EXPECT_LE(after - before, 1) << "wake-ups of the waiting thread in 4 s";
}

TEST_F(ApiClientTest, SequentialRequestsReuseOneConnectionUnlessSharingIsOff) {
  // remotePort is the client's end of the connection as the service sees it, so equal ports mean
  // the same connection. A failed request gives -1.
  auto port_of = [](api::ApiClient& c) {
    auto r = api::api_request(c, "GET", "/test/ping");
    return r.ok() ? r.value().value("remotePort", -1) : -1;
  };
  const int a = port_of(*client_);
  const int b = port_of(*client_);
  // Rules out two failed requests, whose equal -1 would pass the comparison below.
  ASSERT_GT(a, 0);
  EXPECT_EQ(a, b);

  api::AgentSettings fresh;
  fresh.share_connections = false;
  auto unshared = make_client(fresh);
  const int c = port_of(*unshared);
  const int d = port_of(*unshared);
  ASSERT_GT(c, 0);
  EXPECT_NE(c, d);
}

TEST_F(ApiClientTest, WorkerBodiesHandTheirResultsOn) {
  // Stays empty until the callback runs, so has_value() tells a callback that was never called
  // from one that delivered an error.
  std::optional<api::ApiResult<api::HttpAnswer>> delivered;
  api::post_public_json_worker("/auth/login", Json{{"email", "demo@zazi.test"}, {"password", "x"}}, client_,
                          [&](api::ApiResult<api::HttpAnswer> r) { delivered.emplace(std::move(r)); });
  // The worker runs here on the calling thread and hands over its result before it returns, so no
  // waiting is needed.
  ASSERT_TRUE(delivered.has_value());
  ASSERT_TRUE(delivered->ok());
  EXPECT_EQ(delivered->value().status, 401);

  sign_in(*client_);
  const auto token = api::current_access_token(*client_);
  std::optional<api::ApiResult<api::RefreshState>> reauth;
  std::uint64_t generation = 0;
  // The token passed is still the client's current one, so a real refresh is due. The 42 is only
  // handed back, letting a caller match the result to its request.
  api::socket_reauth_worker(token, 42, client_, [&](api::ApiResult<api::RefreshState> r, std::uint64_t g) {
    reauth.emplace(std::move(r));
    generation = g;
  });
  ASSERT_TRUE(reauth.has_value() && reauth->ok());
  EXPECT_EQ(reauth->value(), api::RefreshState::Refreshed);
  EXPECT_EQ(generation, 42u);
  EXPECT_NE(api::current_access_token(*client_), token);

  clear_requests();
  // There is no callback and no result, so the double's log is the only evidence that the request
  // was sent.
  api::post_and_forget_worker("/test/echo", Json{{"k", 1}}, client_);
  EXPECT_EQ(requests_to("/api/test/echo").size(), 1u);
}

}  // namespace
}  // namespace zz::test

namespace zz::test {
namespace {

// The agent itself: a body the other side stops reading ends at the write timeout, whatever
// the (longer) read timeout says.
TEST_F(ApiClientTest, ABodyTheServerStopsReadingEndsAtTheWriteTimeout) {
  // Uses HttpAgent directly, because the body reader, the trace and the two separate timeouts
  // belong to its request and settings.
  api::AgentSettings settings;
  settings.extra_ca_file = double_->ca_file();
  settings.write_timeout = std::chrono::milliseconds(700);
  // Far longer than the write timeout, so the elapsed time shows which of the two limits ended the
  // request.
  settings.read_timeout = std::chrono::milliseconds(60000);
  std::vector<std::string> traced;
  settings.trace = [&traced](const std::string& line) { traced.push_back(line); };
  api::HttpAgent agent(settings);

  api::HttpRequest request;
  request.method = "POST";
  request.url = url("/files/unread");
  request.headers = {"Content-Type: application/octet-stream"};
  // 1 GiB, far more than socket buffers hold, so sending must stall once the other side stops
  // reading. The reader makes the bytes up, so they are never all in memory.
  request.body_length = std::uint64_t{1} << 30;
  std::uint64_t produced = 0;
  request.body_reader = [&](char* out, std::size_t n) -> long {
    // The minimum is taken in 64 bits before narrowing. With 100 bytes left and room for 65536 it
    // gives 100, and on the next call 0, which ends the body.
    const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(n, request.body_length - produced));
    std::memset(out, 0, k);
    produced += k;
    return static_cast<long>(k);
  };
  const auto start = std::chrono::steady_clock::now();
  api::HttpResponse r = agent.perform(request, [](std::uint16_t, std::string_view) { return true; });
  const auto took = std::chrono::steady_clock::now() - start;
  // No status line came back, so the failure text is all the caller has to go on.
  EXPECT_FALSE(r.status_arrived);
  // The user is told a timeout; the trace tells which limit ran out.
  EXPECT_EQ(r.failure, "сервер не ответил вовремя");
  ASSERT_EQ(traced.size(), 1u);
  EXPECT_NE(traced[0].find("nothing sent for 700 ms"), std::string::npos) << traced[0];
  // Generous for a loaded machine, yet far below the 60 s read timeout, which therefore cannot be
  // what ended the request.
  EXPECT_LT(took, std::chrono::seconds(10));
  // Part of the body was never asked for, so the request ended while still sending and not while
  // waiting for an answer.
  EXPECT_LT(produced, request.body_length);
}

}  // namespace
}  // namespace zz::test
