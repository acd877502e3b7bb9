// The refresh rotation against the double: when no request is needed, the 409 "rotation in
// progress" wait, and how each answer counts.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "api/token_refresh.h"
#include "api_fixture.h"
#include "platform/threads.h"
#include "store/session.h"
#include "support/isolated_home.h"

namespace zz::test {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

class TokenRefreshTest : public ApiTest {};

TEST_F(TokenRefreshTest, DecidesWithoutARequestWhenTheTokensAlreadyTell) {
  using O = std::optional<std::string>;
  struct Case {
    std::string name;
    O caller;
    O access;
    O refresh;
    api::RefreshState expected;
  };
  const Case cases[] = {
      {"caller sent none, client holds one", std::nullopt, "at-new", "rt", api::RefreshState::Refreshed},
      {"another thread already refreshed", "at-old", "at-new", "rt", api::RefreshState::Refreshed},
      {"signed out meanwhile, no refresh token", "at-old", std::nullopt, std::nullopt, api::RefreshState::NotRefreshed},
      {"same token, no refresh token", "at-old", "at-old", std::nullopt, api::RefreshState::NotRefreshed},
      {"nothing at all", std::nullopt, std::nullopt, std::nullopt, api::RefreshState::NotRefreshed},
  };
  for (const Case& c : cases) {
    auto client = make_client();
    api::set_api_tokens(*client, c.access, c.refresh);
    int saved = 0;
    client->set_token_saved_callback(
        [&](const std::string&, const std::optional<std::string>&, const std::optional<std::string>&) { ++saved; });
    auto r = api::refresh_tokens(*client, c.caller);
    ASSERT_TRUE(r.ok()) << c.name;
    EXPECT_EQ(r.value(), c.expected) << c.name;
    EXPECT_EQ(saved, 0) << c.name;
    EXPECT_EQ(client->tokens(), std::make_pair(c.access, c.refresh)) << c.name;
  }
  EXPECT_TRUE(requests_to("/api/auth/refresh").empty());
}

// One scripted exchange with /auth/refresh and what it must come to.
struct Script {
  std::string name;
  Json answers;  // the double's next answers, in order
  bool ok;
  api::RefreshState state;       // when ok
  std::uint16_t status;     // Http error status otherwise
  std::size_t requests;     // refresh requests sent
  std::chrono::milliseconds min_wait;
  std::chrono::milliseconds max_wait;
};

Json conflict(const char* raw) { return {{"status", 409}, {"raw", raw}}; }
Json pair_answer(const std::string& a, const std::string& r) {
  return {{"status", 200}, {"body", {{"accessToken", a}, {"refreshToken", r}}}};
}

TEST_F(TokenRefreshTest, WaitsOutARotationInProgressOnceAndJudgesTheLastAnswer) {
  const auto ok_pair = pair_answer("at-2", "rt-2");
  const Script scripts[] = {
      {"short wait clamped up", {conflict(R"({"code":"REFRESH_ROTATION_IN_PROGRESS","retryAfterMs":100})"), ok_pair},
       true, api::RefreshState::Refreshed, 0, 2, 250ms, 740ms},
      {"long wait clamped down", {conflict(R"({"code":"REFRESH_ROTATION_IN_PROGRESS","retryAfterMs":5000})"), ok_pair},
       true, api::RefreshState::Refreshed, 0, 2, 1500ms, 2500ms},
      {"negative wait", {conflict(R"({"code":"REFRESH_ROTATION_IN_PROGRESS","retryAfterMs":-5})"), ok_pair},
       true, api::RefreshState::Refreshed, 0, 2, 750ms, 1450ms},
      {"fractional wait", {conflict(R"({"code":"REFRESH_ROTATION_IN_PROGRESS","retryAfterMs":300.0})"), ok_pair},
       true, api::RefreshState::Refreshed, 0, 2, 750ms, 1450ms},
      {"wait as text", {conflict(R"({"code":"REFRESH_ROTATION_IN_PROGRESS","retryAfterMs":"300"})"), ok_pair},
       true, api::RefreshState::Refreshed, 0, 2, 750ms, 1450ms},
      {"code under error", {conflict(R"({"error":"REFRESH_ROTATION_IN_PROGRESS"})"), ok_pair},
       true, api::RefreshState::Refreshed, 0, 2, 750ms, 1450ms},
      {"code not a string", {conflict(R"({"code":5,"error":"REFRESH_ROTATION_IN_PROGRESS"})")},
       false, api::RefreshState::NotRefreshed, 409, 1, 0ms, 740ms},
      {"another conflict", {conflict(R"({"code":"TOKEN_REUSED"})")},
       false, api::RefreshState::NotRefreshed, 409, 1, 0ms, 740ms},
      {"conflict twice", {conflict(R"({"code":"REFRESH_ROTATION_IN_PROGRESS","retryAfterMs":250})"),
                          conflict(R"({"code":"REFRESH_ROTATION_IN_PROGRESS","retryAfterMs":250})")},
       false, api::RefreshState::NotRefreshed, 409, 2, 250ms, 740ms},
      {"in progress, then server error", {conflict(R"({"code":"REFRESH_ROTATION_IN_PROGRESS","retryAfterMs":250})"),
                                          {{"status", 502}}},
       false, api::RefreshState::NotRefreshed, 502, 2, 250ms, 740ms},
  };
  for (const Script& s : scripts) {
    auto client = make_client();
    api::set_api_tokens(*client, std::string("at-1"), std::string("rt-1"));
    double_->control("/__control/refresh-script", {{"answers", s.answers}});
    clear_requests();
    const auto start = std::chrono::steady_clock::now();
    auto r = api::refresh_tokens(*client, std::string("at-1"));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(r.ok(), s.ok) << s.name;
    if (s.ok) {
      EXPECT_EQ(r.value(), s.state) << s.name;
    } else {
      ASSERT_TRUE(r.error().is_http()) << s.name;
      EXPECT_EQ(r.error().status, s.status) << s.name;
    }
    EXPECT_EQ(requests_to("/api/auth/refresh").size(), s.requests) << s.name;
    EXPECT_GE(took, s.min_wait) << s.name;
    EXPECT_LT(took, s.max_wait) << s.name;
  }
}

TEST_F(TokenRefreshTest, CountsEachFinalAnswerAsRefreshedNotRefreshedOrAnError) {
  struct Case {
    std::string name;
    Json answer;
    bool ok;
    api::RefreshState state;
    std::uint16_t status;
    std::optional<std::string> access_after;  // nullopt: unchanged
    std::optional<std::string> refresh_after;
  };
  const Case cases[] = {
      {"padded pair", pair_answer(" \t at-2\xC2\xA0", "\nrt-2 "), true, api::RefreshState::Refreshed, 0, "at-2", "rt-2"},
      {"only an access token", {{"status", 200}, {"body", {{"accessToken", "at-2"}}}}, true,
       api::RefreshState::NotRefreshed, 0, std::nullopt, std::nullopt},
      {"blank refresh token", pair_answer("at-2", "   "), true, api::RefreshState::NotRefreshed, 0, std::nullopt,
       std::nullopt},
      {"tokens not strings", {{"status", 200}, {"body", {{"accessToken", 1}, {"refreshToken", true}}}}, true,
       api::RefreshState::NotRefreshed, 0, std::nullopt, std::nullopt},
      {"not JSON", {{"status", 200}, {"raw", "ok"}}, true, api::RefreshState::NotRefreshed, 0, std::nullopt, std::nullopt},
      {"204", {{"status", 204}}, true, api::RefreshState::NotRefreshed, 0, std::nullopt, std::nullopt},
      {"400", {{"status", 400}, {"body", {{"error", "bad"}}}}, true, api::RefreshState::NotRefreshed, 0, std::nullopt,
       std::nullopt},
      {"401", {{"status", 401}}, true, api::RefreshState::NotRefreshed, 0, std::nullopt, std::nullopt},
      {"403", {{"status", 403}}, true, api::RefreshState::NotRefreshed, 0, std::nullopt, std::nullopt},
      {"404", {{"status", 404}}, true, api::RefreshState::NotRefreshed, 0, std::nullopt, std::nullopt},
      {"429", {{"status", 429}, {"body", {{"error", "slow down"}}}}, false, api::RefreshState::NotRefreshed, 429,
       std::nullopt, std::nullopt},
      {"500", {{"status", 500}}, false, api::RefreshState::NotRefreshed, 500, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    auto client = make_client();
    api::set_api_tokens(*client, std::string("at-1"), std::string("rt-1"));
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    client->set_token_saved_callback(
        [&](const std::string& a, const std::optional<std::string>& r, const std::optional<std::string>& replaced) {
          saved.emplace_back(a, r);
          EXPECT_EQ(replaced, std::optional<std::string>("rt-1"));
        });
    double_->control("/__control/refresh-script", {{"answers", Json::array({c.answer})}});
    auto r = api::refresh_tokens(*client, std::string("at-1"));
    ASSERT_EQ(r.ok(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(r.value(), c.state) << c.name;
    } else {
      ASSERT_TRUE(r.error().is_http()) << c.name;
      EXPECT_EQ(r.error().status, c.status) << c.name;
    }
    const auto [access, refresh] = client->tokens();
    EXPECT_EQ(access, c.access_after.value_or("at-1")) << c.name;
    EXPECT_EQ(refresh, c.refresh_after.value_or("rt-1")) << c.name;
    if (c.access_after) {
      ASSERT_EQ(saved.size(), 1u) << c.name;
      EXPECT_EQ(saved[0].first, *c.access_after) << c.name;
      EXPECT_EQ(saved[0].second, c.refresh_after) << c.name;
    } else {
      EXPECT_TRUE(saved.empty()) << c.name;
    }
  }
}

TEST_F(TokenRefreshTest, RotatesForRealAndTheOldRefreshTokenOnlyRecoversTheSameDevice) {
  sign_in(*client_);
  const auto [access1, refresh1] = client_->tokens();
  auto first = api::refresh_tokens(*client_, access1);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.value(), api::RefreshState::Refreshed);
  const auto [access2, refresh2] = client_->tokens();
  EXPECT_NE(refresh2, refresh1);

  // The same install (same recovery key) still holding the used refresh token, as after a run
  // that ended before it stored the answer, gets the session's current pair.
  auto stale = make_client();
  api::set_api_tokens(*stale, access1, refresh1);
  auto second = api::refresh_tokens(*stale, access1);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.value(), api::RefreshState::Refreshed);
  EXPECT_EQ(stale->tokens(), client_->tokens());
  // Another install holding it cannot use it.
  auto other_install = std::make_shared<api::ApiClient>(std::string(64, 'e'), "pc", [this] {
    api::ApiClientOptions o;
    o.host = double_->host();
    o.agent.extra_ca_file = double_->ca_file();
    return o;
  }());
  api::set_api_tokens(*other_install, access1, refresh1);
  auto foreign = api::refresh_tokens(*other_install, access1);
  ASSERT_TRUE(foreign.ok());
  EXPECT_EQ(foreign.value(), api::RefreshState::NotRefreshed);

  // The new pair works, and the next rotation must carry the same install key.
  auto me = api::api_request(*client_, "GET", "/auth/me");
  ASSERT_TRUE(me.ok()) << api::api_error_text(me.error());
  auto other_key = std::make_shared<api::ApiClient>(std::string(64, 'f'), "pc", [this] {
    api::ApiClientOptions o;
    o.host = double_->host();
    o.agent.extra_ca_file = double_->ca_file();
    return o;
  }());
  api::set_api_tokens(*other_key, access2, refresh2);
  auto wrong_key = api::refresh_tokens(*other_key, access2);
  ASSERT_TRUE(wrong_key.ok());
  EXPECT_EQ(wrong_key.value(), api::RefreshState::NotRefreshed);

  // The key read after the client was made (start-up reads it off the UI thread) is the one sent.
  auto late_key = make_client();
  late_key->set_install_key("");
  api::set_api_tokens(*late_key, access2, refresh2);
  late_key->set_install_key(kInstallKey);
  auto right_key = api::refresh_tokens(*late_key, access2);
  ASSERT_TRUE(right_key.ok());
  EXPECT_EQ(right_key.value(), api::RefreshState::Refreshed);
}

// The refreshed pair is in "session.bin" when the refresh returns, written on the refreshing
// thread before anything runs on the UI thread; a run that ends during a slow rotation (its
// answer never stored) comes back with the old pair and keeps the session; a sign-out is never
// undone by a refresh that ends after it.
TEST_F(TokenRefreshTest, ARotatedPairIsSavedFirstAndARunEndingInsideTheRotationKeepsTheSession) {
  const std::filesystem::path folder = fresh_folder("refresh-saved-first");
  store::SessionFile file([folder] { return std::optional<std::filesystem::path>(folder); });
  auto connect_file = [&file](api::ApiClient& client) {
    client.set_token_saved_callback([&file](const std::string& access, const std::optional<std::string>& refresh,
                                            const std::optional<std::string>& replaced) {
      file.write_rotated_tokens(replaced, access, refresh);
    });
  };
  sign_in(*client_);
  connect_file(*client_);
  const auto [access1, refresh1] = client_->tokens();
  ASSERT_TRUE(file.write(store::Session{*access1, refresh1, "u1", "Демо"}));

  // A slow rotation (400 ms at the service) on a worker thread.
  double_->control("/__control/refresh-delay", {{"ms", 400}});
  std::optional<api::ApiResult<api::RefreshState>> outcome;
  platform::JoinableThread worker;
  ASSERT_TRUE(
      worker.start("refresh", [&, access = access1] { outcome.emplace(api::refresh_tokens(*client_, access)); }));
  // The run "ends" inside the rotation: what it had saved is the old pair.
  const std::optional<store::Session> at_the_end = store::load_session_from(folder);
  worker.join();
  ASSERT_TRUE(outcome && outcome->ok());
  ASSERT_EQ(outcome->value(), api::RefreshState::Refreshed);
  const auto [access2, refresh2] = client_->tokens();
  // Saved by the refreshing thread itself.
  const std::optional<store::Session> saved = store::load_session_from(folder);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->access_token, *access2);
  EXPECT_EQ(saved->refresh_token, refresh2);
  EXPECT_EQ(saved->user_name, "Демо");

  // The next start from what the ended run had saved keeps the session.
  ASSERT_TRUE(at_the_end);
  auto next_start = make_client();
  api::set_api_tokens(*next_start, at_the_end->access_token, at_the_end->refresh_token);
  auto resumed = api::refresh_tokens(*next_start, at_the_end->access_token);
  ASSERT_TRUE(resumed.ok());
  EXPECT_EQ(resumed.value(), api::RefreshState::Refreshed);
  auto me = api::api_request(*next_start, "GET", "/auth/me");
  ASSERT_TRUE(me.ok()) << api::api_error_text(me.error());

  // The UI thread's copy of the session, still with the replaced pair, does not bring it back.
  ASSERT_TRUE(file.write(store::Session{*access1, refresh1, "u1", "Демо Переименованный"}));
  EXPECT_EQ(store::load_session_from(folder)->refresh_token, refresh2);
  EXPECT_EQ(store::load_session_from(folder)->user_name, "Демо Переименованный");

  // Signed out while a refresh runs: the file stays gone.
  platform::JoinableThread late;
  std::optional<api::ApiResult<api::RefreshState>> late_outcome;
  ASSERT_TRUE(late.start("refresh", [&] { late_outcome.emplace(api::refresh_tokens(*client_, access2)); }));
  file.remove();
  late.join();
  ASSERT_TRUE(late_outcome && late_outcome->ok());
  EXPECT_FALSE(store::load_session_from(folder).has_value());
  double_->control("/__control/refresh-delay", {{"ms", 0}});
}

// A strict service refuses a refresh token used before (here: rotated by another run of
// the same install, the grace for that turned off). Every request that met the expired
// access token waits for the one refresh; once it is refused none sends the token again, nor
// does the socket's check after them. A new sign-in's tokens are asked about afresh.
TEST_F(TokenRefreshTest, ARefusedRefreshTokenIsSentOnceHoweverManyRequestsMetThe401) {
  sign_in(*client_);
  const auto [access1, refresh1] = client_->tokens();
  auto other_run = make_client();
  api::set_api_tokens(*other_run, access1, refresh1);
  ASSERT_TRUE(api::refresh_tokens(*other_run, access1).ok());
  double_->control("/__control/refresh-grace", {{"ms", 0}});
  double_->control("/__control/expire-token", {{"token", *access1}});
  clear_requests();

  constexpr int kRequests = 4;
  std::vector<std::optional<api::ApiResult<nlohmann::json>>> outcomes(kRequests);
  {
    std::vector<platform::JoinableThread> threads(kRequests);
    for (int i = 0; i < kRequests; ++i)
      ASSERT_TRUE(
          threads[i].start("request", [&, i] { outcomes[i].emplace(api::api_request(*client_, "GET", "/auth/me")); }));
    for (auto& t : threads) t.join();
  }
  for (const auto& o : outcomes) {
    ASSERT_TRUE(o && !o->ok());
    EXPECT_TRUE(o->error().is_session_expired());
  }
  auto socket_check = api::refresh_tokens(*client_, access1);
  ASSERT_TRUE(socket_check.ok());
  EXPECT_EQ(socket_check.value(), api::RefreshState::NotRefreshed);
  EXPECT_EQ(requests_to("/api/auth/refresh").size(), 1u);
  EXPECT_EQ(client_->tokens(), std::make_pair(access1, refresh1));

  sign_in(*client_);
  const auto [access2, refresh2] = client_->tokens();
  auto next_session = api::refresh_tokens(*client_, access2);
  ASSERT_TRUE(next_session.ok());
  EXPECT_EQ(next_session.value(), api::RefreshState::Refreshed);
  EXPECT_EQ(requests_to("/api/auth/refresh").size(), 2u);
}

TEST_F(TokenRefreshTest, ATransportFailureLeavesTheTokensAlone) {
  auto client = make_client({}, "127.0.0.1:" + std::to_string(closed_port()));
  api::set_api_tokens(*client, std::string("at-1"), std::string("rt-1"));
  auto r = api::refresh_tokens(*client, std::string("at-1"));
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().is_transport());
  EXPECT_EQ(client->tokens(), std::make_pair(std::optional<std::string>("at-1"), std::optional<std::string>("rt-1")));
}

}  // namespace
}  // namespace zz::test
