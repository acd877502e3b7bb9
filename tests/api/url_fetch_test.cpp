// Whole-URL fetches against the service double: the bearer token and its refresh only for the
// service host, the rule that a 401 from a foreign host never ends the session, other statuses
// and the size limit.

#include <gtest/gtest.h>

#include "api/url_fetch.h"
#include "api_fixture.h"
#include "temp_files.h"

namespace zz::test {
namespace {

class UrlFetchTest : public ApiTest {};

// A 401 from the service host is the session's business; from any other host it is only that
// host's refusal, and must neither refresh tokens nor end the session.
struct UnauthorizedCase {
  const char* name;
  bool foreign;
  bool signed_in;
  bool fetch_ok;             // fetch_url_bytes
  api::ApiError::Kind fetch_error;
  bool download_ok;          // download_url_to_file
  api::ApiError::Kind download_error;
  std::size_t refreshes;     // per call pair
};

TEST_F(UrlFetchTest, UnauthorizedAnswersByHost) {
  using EK = api::ApiError::Kind;
  const UnauthorizedCase cases[] = {
      {"foreign host, signed in", true, true, false, EK::Http, false, EK::Http, 0},
      {"foreign host, signed out", true, false, false, EK::Http, false, EK::Http, 0},
      {"service host, token expired", false, true, true, EK::Http, true, EK::Http, 1},
      {"service host, signed out", false, false, false, EK::Http, false, EK::SessionExpired, 0},
  };
  TempDir dir;
  for (const UnauthorizedCase& c : cases) {
    auto client = make_client();
    if (c.signed_in) sign_in(*client);
    expire_all_tokens();
    clear_requests();
    const std::string address = c.foreign ? other_host_url("/files/protected/100") : url("/files/protected/100");

    auto bytes = api::fetch_url_bytes(*client, address, 1000);
    ASSERT_EQ(bytes.ok(), c.fetch_ok) << c.name;
    if (c.fetch_ok) {
      EXPECT_EQ(bytes.value(), pattern(100)) << c.name;
    } else {
      EXPECT_EQ(bytes.error().kind, c.fetch_error) << c.name;
      EXPECT_EQ(bytes.error().status, 401) << c.name;
    }
    expire_all_tokens();
    auto file = api::download_url_to_file(*client, address, dir / "f.bin", 1000);
    ASSERT_EQ(file.ok(), c.download_ok) << c.name;
    if (c.download_ok) {
      EXPECT_EQ(read_file(dir / "f.bin"), pattern(100)) << c.name;
    } else {
      EXPECT_EQ(file.error().kind, c.download_error) << c.name;
    }
    EXPECT_EQ(requests_to("/api/auth/refresh").size(), 2 * c.refreshes) << c.name;
  }
}

TEST_F(UrlFetchTest, FetchRefusesOtherStatusesAndBodiesOverTheLimit) {
  auto missing = api::fetch_url_bytes(*client_, url("/files/status/404"), 1000);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, api::ApiError::Kind::Http);
  EXPECT_EQ(missing.error().status, 404);
  EXPECT_TRUE(missing.error().body.is_null());

  auto big = api::fetch_url_bytes(*client_, url("/files/bytes/1001"), 1000);
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(api::api_error_text(big.error()), "Нет связи с сервером (файл слишком большой)");
  auto exact = api::fetch_url_bytes(*client_, url("/files/bytes/1000"), 1000);
  ASSERT_TRUE(exact.ok());
  EXPECT_EQ(exact.value().size(), 1000u);
}

}  // namespace
}  // namespace zz::test
