/*
 * Sets one environment variable to a series of values and checks that the host is read anew after
 * a change, that unset, empty and blank values give the default, and that the API, socket, upload,
 * sticker and release addresses are built on that host.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "api/service_host.h"

TEST(ServiceHost, EveryAddressFollowsTheOneHostSetting) {
  struct Case {
    const char* env;  // nullptr: unset
    std::string host;
  };
  const Case cases[] = {
      {nullptr, zz::api::kDefaultServiceHost},
      {"", zz::api::kDefaultServiceHost},
      {"   ", zz::api::kDefaultServiceHost},
      {" 127.0.0.1:8443 ", "127.0.0.1:8443"},
      {"chat.example.org", "chat.example.org"},
  };
  for (const Case& c : cases) {
    // Null must remove the variable, which setenv cannot do; the empty string is a case of its
    // own.
    if (c.env)
      ::setenv("DUVUVURA_ZAZI_HOST", c.env, 1);
    else
      ::unsetenv("DUVUVURA_ZAZI_HOST");
    EXPECT_EQ(zz::api::service_host(), c.host);
    EXPECT_EQ(zz::api::api_base_url(), "https://" + c.host + "/api");
    EXPECT_EQ(zz::api::socket_url(), "wss://" + c.host + "/socket.io/?EIO=4&transport=websocket");
    EXPECT_EQ(zz::api::uploads_url_prefix(), "https://" + c.host + "/uploads/");
    EXPECT_EQ(zz::api::sticker_base_url(), "https://" + c.host + "/public/stickers/");
    EXPECT_EQ(zz::api::release_manifest_url(), "https://" + c.host + "/public/windows/zazi-release.json");
  }
  ::unsetenv("DUVUVURA_ZAZI_HOST");
}
