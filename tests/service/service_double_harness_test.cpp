#include <gtest/gtest.h>

#include "support/service_double.h"

using zz::test::ServiceDouble;

// C++ tests drive the double through this launcher: it must start, verify TLS with the CA it
// made, and carry control calls and bearer tokens.
TEST(ServiceDoubleHarness, StartsOverVerifiedTlsAndAnswersControlCalls) {
  auto d = ServiceDouble::start();
  ASSERT_NE(d, nullptr);
  EXPECT_GT(d->port(), 0);

  auto tokens = d->control("/__control/issue-tokens", {{"email", "demo@zazi.test"}});
  ASSERT_EQ(tokens.status, 200) << tokens.error;
  std::string access = tokens.body.value("accessToken", "");
  ASSERT_FALSE(access.empty());

  auto me = d->request("GET", "/api/auth/me", nullptr, access);
  EXPECT_EQ(me.status, 200);
  EXPECT_EQ(me.body.value("email", ""), "demo@zazi.test");

  auto anonymous = d->request("GET", "/api/auth/me");
  EXPECT_EQ(anonymous.status, 401);
  EXPECT_EQ(anonymous.body.value("error", ""), "Unauthorized");

  auto log = d->requests();
  ASSERT_TRUE(log.is_array());
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.back()["path"], "/api/auth/me");
}

TEST(ServiceDoubleHarness, StopsCleanlyAndRefusesConnectionsAfterwards) {
  auto d = ServiceDouble::start();
  ASSERT_NE(d, nullptr);
  d->stop();
  auto reply = d->request("GET", "/api/auth/me");
  EXPECT_EQ(reply.status, 0);
  EXPECT_FALSE(reply.error.empty());
}
