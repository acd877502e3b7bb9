#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <cstdlib>
#include <memory>
#include <string>

#include "api/api_client.h"
#include "main/app.h"
#include "main/shell/app_state.h"
#include "main/shell/ui_thread.h"
#include "shell/isolated_home.h"
#include "store/session.h"
#include "store/settings.h"
#include "support/service_double.h"

namespace {

using zz::AppState;
using zz::test::ServiceDouble;

bool pump_until(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// The program started against the local service double with a stored session.
struct Started {
  std::unique_ptr<ServiceDouble> service;
  std::string user_id;
  std::unique_ptr<zz::ShellApp> app;

  bool prop(const char* name) const { return app->window()->property(name).toBool(); }
  std::string text(const char* name) const { return app->window()->property(name).toString().toStdString(); }
  nlohmann::json sockets() const { return service->request("GET", "/__control/sockets").body; }

  // Starts the double and stores a session of its demo user (none when with_session is false).
  void prepare(bool with_session) {
    zz::test::isolated_home();
    service = ServiceDouble::start();
    ASSERT_NE(service, nullptr);
    ::setenv("DUVUVURA_ZAZI_HOST", service->host().c_str(), 1);
    ::setenv("DUVUVURA_ZAZI_CA_FILE", service->ca_file().c_str(), 1);
    zz::delete_session_file();
    if (!with_session) return;
    auto tokens = service->control("/__control/issue-tokens", {{"email", "demo@zazi.test"}});
    ASSERT_EQ(tokens.status, 200) << tokens.error;
    user_id = tokens.body["user"].value("_id", "");
    zz::save_session(zz::Session{tokens.body.value("accessToken", ""), tokens.body.value("refreshToken", ""),
                                 user_id, "Демо"});
  }
  void start(zz::StartOptions options = {}) {
    app = std::make_unique<zz::ShellApp>();
    ASSERT_FALSE(app->start(options).has_value());
  }
  ~Started() {
    if (app) app->finish();
  }
};

// Start-up with a stored session enters the signed-in state at once: the main screen, the
// socket thread, and the connection state shown once the service accepts the token.
TEST(StartUp, StoredSessionSignsInAndConnects) {
  Started s;
  ASSERT_NO_FATAL_FAILURE(s.prepare(true));
  ASSERT_NO_FATAL_FAILURE(s.start());
  EXPECT_TRUE(s.prop("signed_in"));
  EXPECT_EQ(s.text("signed_in_user_name"), "Демо");
  EXPECT_TRUE(s.app->window()->isVisible());
  ASSERT_TRUE(pump_until([&] { return s.prop("connection_online"); }));
  EXPECT_NE(s.text("connection_status_text").find("в сети"), std::string::npos);
  const auto sockets = s.sockets();
  ASSERT_EQ(sockets.size(), 1u) << sockets.dump();
  EXPECT_EQ(sockets[0].value("userId", ""), s.user_id);
}

// The service refuses the expired token: the shell refreshes it, hands the new token to the
// socket thread, which connects again; the new tokens reach "session.bin".
TEST(StartUp, RefusedSocketTokenIsRefreshedAndTheSocketReconnects) {
  Started s;
  ASSERT_NO_FATAL_FAILURE(s.prepare(true));
  const std::string old_access = zz::load_session()->access_token;
  ASSERT_NO_FATAL_FAILURE(s.start());
  ASSERT_TRUE(pump_until([&] { return s.prop("connection_online"); }));
  s.service->control("/__control/expire-token", {{"token", old_access}});
  s.service->control("/__control/drop-sockets");
  ASSERT_TRUE(pump_until([&] { return !s.prop("connection_online"); }));
  ASSERT_TRUE(pump_until([&] { return s.prop("connection_online"); }));
  EXPECT_TRUE(s.prop("signed_in"));
  ASSERT_TRUE(pump_until([&] {
    auto stored = zz::load_session();
    return stored && stored->access_token != old_access;
  }));
  auto stored = zz::load_session();
  EXPECT_EQ(stored->user_id, s.user_id);
  bool refreshed = false;
  for (const auto& r : s.service->requests())
    if (r.value("path", "") == "/api/auth/refresh") refreshed = true;
  EXPECT_TRUE(refreshed);
}

// A refused token that cannot be refreshed ends the session with the expiry notice.
TEST(StartUp, UnrefreshableSocketTokenEndsTheSession) {
  Started s;
  ASSERT_NO_FATAL_FAILURE(s.prepare(true));
  const std::string old_access = zz::load_session()->access_token;
  ASSERT_NO_FATAL_FAILURE(s.start());
  ASSERT_TRUE(pump_until([&] { return s.prop("connection_online"); }));
  s.service->control("/__control/refresh-script",
                     {{"answers", nlohmann::json::array({{{"status", 401}, {"body", {{"error", "Refresh token invalid"}}}}})}});
  s.service->control("/__control/expire-token", {{"token", old_access}});
  s.service->control("/__control/drop-sockets");
  ASSERT_TRUE(pump_until([&] { return !s.prop("signed_in"); }));
  EXPECT_EQ(s.text("auth_message"), "Сеанс истёк, войдите снова");
  EXPECT_FALSE(s.prop("connection_online"));
  EXPECT_FALSE(zz::load_session().has_value());
  // The socket thread was stopped: nothing reconnects.
  pump_until([] { return false; }, 2000);
  EXPECT_EQ(s.sockets().size(), 0u);
}

// Without a stored session (or with an empty access token) the sign-in screens show and no
// socket thread runs.
TEST(StartUp, NoUsableSessionShowsTheSignInScreens) {
  for (bool empty_token : {false, true}) {
    Started s;
    ASSERT_NO_FATAL_FAILURE(s.prepare(false));
    if (empty_token) zz::save_session(zz::Session{"", std::string("rt"), "u1", "n"});
    ASSERT_NO_FATAL_FAILURE(s.start());
    EXPECT_FALSE(s.prop("signed_in"));
    EXPECT_TRUE(s.app->window()->isVisible());
    pump_until([] { return false; }, 1500);
    EXPECT_EQ(s.sockets().size(), 0u);
    bool sent_bearer = false;
    zz::with_app_state([&](AppState& st) { sent_bearer = zz::current_access_token(*st.api_client).has_value(); });
    EXPECT_FALSE(sent_bearer) << "no tokens may be set on the client";
  }
}

// The settings file's text size is shown limited to 12..22.
TEST(StartUp, SettingsShownInTheWindow) {
  Started s;
  ASSERT_NO_FATAL_FAILURE(s.prepare(false));
  zz::Settings settings;
  settings.font_size = 30;
  settings.sound = false;
  zz::save_settings(settings);
  ASSERT_NO_FATAL_FAILURE(s.start());
  EXPECT_EQ(s.app->window()->property("message_font_size").toInt(), 22);
  EXPECT_FALSE(s.prop("sound_enabled"));
  EXPECT_TRUE(s.prop("notify_enabled"));
  EXPECT_EQ(s.text("version_text"), "0.7.0");
}

}  // namespace
