// The update check against the service double: each manifest case with its outcome text, the
// manifest size limit, the bearer token and its refresh.

#include <gtest/gtest.h>

#include "../api/api_fixture.h"
#include "updater/update_check.h"

namespace zz::test {
namespace {

using Json = nlohmann::json;
using namespace zz::updater;

// Runs the update check against the service double and compares the outcome's kind, text and offer
// with what the double was told to serve. A test first sets the double's manifest case and then
// runs the worker body on its own thread, so the outcome is there when the call returns. The
// double's request logs show whether the token was sent, refreshed or left out. Only the
// unreachable service is tested with a separate client.
class UpdateServiceTest : public ApiTest {
 protected:
  Json set_case(Json config) {
    auto r = double_->control("/__control/updates", config);
    EXPECT_EQ(r.status, 200) << r.error;
    return r.body;
  }
  Json update_requests() { return control_get("/__control/update-requests"); }

  // The check as the program runs it: the worker body, its outcome handed over.
  UpdateCheckOutcome run_check(bool manual) {
    std::optional<UpdateCheckOutcome> got;
    // `got` is captured by reference, which holds because the worker body calls back before it
    // returns.
    update_check_worker(client_, manual, [&](UpdateCheckOutcome o) { got = std::move(o); });
    EXPECT_TRUE(got.has_value());
    return got.value_or(UpdateCheckOutcome::failed("no outcome"));
  }
};

struct ServiceCase {
  const char* name;
  Json config;
  UpdateCheckOutcome::Kind kind;
  std::string text;  // Failed; "{host}" stands for the double's host
};

TEST_F(UpdateServiceTest, EachManifestCaseGivesItsOutcome) {
  using K = UpdateCheckOutcome::Kind;
  // The two padded rows sit on either side of the size limit: 65536 bytes must still pass and
  // 70000 must be refused. The text is compared for each row, so offers and up-to-date answers
  // must leave it empty.
  const ServiceCase cases[] = {
      {"newer", {{"case", "newer"}}, K::Offer, ""},
      {"equal", {{"case", "equal"}}, K::UpToDate, ""},
      {"malformed", {{"case", "malformed"}}, K::Failed, "описание обновления повреждено"},
      {"foreign host", {{"case", "foreign-host"}}, K::Failed, "адрес обновления не на {host}"},
      {"manifest of exactly 65536 bytes", {{"case", "newer"}, {"padTo", 65536}}, K::Offer, ""},
      {"manifest of 70000 bytes", {{"case", "newer"}, {"padTo", 70000}}, K::Failed,
       "Нет связи с сервером (файл слишком большой)"},
      {"custom: no build", {{"case", "custom"}, {"raw", R"({"version":"0.9.0"})"}}, K::Failed,
       "нет сборки для этой разрядности"},
  };
  // The manual flag must come back unchanged and must not alter the kind or the text.
  for (bool manual : {false, true}) {
    for (const ServiceCase& c : cases) {
      const Json answer = set_case(c.config);
      if (c.config.contains("padTo")) {
        // Proves that the double really padded the manifest. If it had not, the 65536 row would
        // pass with a small manifest and say nothing about the limit.
        ASSERT_EQ(answer.value("manifestBytes", 0), c.config["padTo"]) << c.name;
      }
      const UpdateCheckOutcome o = run_check(manual);
      std::string text = c.text;
      if (auto at = text.find("{host}"); at != std::string::npos) text.replace(at, 6, double_->host());
      EXPECT_EQ(o.kind, c.kind) << c.name << ": " << o.text;
      EXPECT_EQ(o.text, text) << c.name;
      EXPECT_EQ(o.manual, manual) << c.name;
      if (c.kind == K::Offer) {
        EXPECT_EQ(o.offer.version, "0.8.0") << c.name;
        EXPECT_EQ(o.offer.url, url("/public/windows/files/zazi-0.8.0")) << c.name;
        // The expected digest and size come from the double's reply, so they follow the file it
        // serves.
        EXPECT_EQ(o.offer.sha256, answer.value("sha256", "")) << c.name;
        EXPECT_EQ(o.offer.size, answer.value("fileSize", 0u)) << c.name;
        EXPECT_EQ(o.offer.notes, "Исправления и улучшения") << c.name;
      }
    }
  }
}

TEST_F(UpdateServiceTest, TheManifestCarriesTheTokenWhenSignedInAndWorksWithoutOne) {
  set_case({{"case", "newer"}});
  EXPECT_EQ(run_check(false).kind, UpdateCheckOutcome::Kind::Offer);
  sign_in(*client_);
  EXPECT_EQ(run_check(false).kind, UpdateCheckOutcome::Kind::Offer);
  const Json log = update_requests();
  ASSERT_EQ(log.size(), 2u);
  // Each default is the opposite of the expected value, so an entry without the field fails
  // instead of passing.
  EXPECT_FALSE(log[0].value("bearer", true));
  EXPECT_TRUE(log[1].value("bearer", false));
}

TEST_F(UpdateServiceTest, AnExpiredTokenIsRefreshedOnceAndTheManifestFetchedAgain) {
  set_case({{"case", "newer"}, {"requireAuth", true}});
  sign_in(*client_);
  // A copy of the access token, so the refresh cannot change the value compared below.
  const auto before = client_->tokens().first;
  expire_all_tokens();

  const UpdateCheckOutcome o = run_check(true);
  EXPECT_EQ(o.kind, UpdateCheckOutcome::Kind::Offer) << o.text;
  EXPECT_NE(client_->tokens().first, before);
  EXPECT_EQ(requests_to("/api/auth/refresh").size(), 1u);
  // The first request carries the expired token and is refused; the second follows the single
  // refresh.
  EXPECT_EQ(update_requests().size(), 2u);
}

TEST_F(UpdateServiceTest, AManifestRefusedWithoutASessionGivesTheServerErrorText) {
  set_case({{"case", "newer"}, {"requireAuth", true}});
  const UpdateCheckOutcome o = run_check(true);
  EXPECT_EQ(o.kind, UpdateCheckOutcome::Kind::Failed);
  EXPECT_EQ(o.text, "Ошибка сервера (401)");
  EXPECT_TRUE(requests_to("/api/auth/refresh").empty()) << "nothing to refresh when signed out";
}

TEST_F(UpdateServiceTest, AnUnreachableServiceGivesTheTransportText) {
  // Nothing listens on this port, so the connection itself fails and no server answer is involved.
  auto client = make_client({}, "127.0.0.1:" + std::to_string(closed_port()));
  const UpdateCheckOutcome o = check_release_manifest(*client, true);
  EXPECT_EQ(o.kind, UpdateCheckOutcome::Kind::Failed);
  // rfind from position 0 tests for a prefix. The reason inside the brackets depends on the
  // system, so only the opening words and the closing bracket are fixed.
  EXPECT_EQ(o.text.rfind("Нет связи с сервером (", 0), 0u) << o.text;
  EXPECT_EQ(o.text.back(), ')');
}

}  // namespace
}  // namespace zz::test
