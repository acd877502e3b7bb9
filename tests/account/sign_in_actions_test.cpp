// The sign-in, registration, recovery and session-end actions against a scripted service:
// the state machine, stale and duplicate results, and what a session end leaves behind.

#include <gtest/gtest.h>

#include <algorithm>

#include "account_harness.h"

namespace zz::account::test {
namespace {

Json tokens_for(const std::string& id, const std::string& name) {
  return Json{{"accessToken", "at-" + id}, {"refreshToken", "rt-" + id}, {"user", {{"_id", id}, {"name", name}}}};
}

std::size_t index_of(const std::vector<std::string>& events, const std::string& e) {
  return static_cast<std::size_t>(std::find(events.begin(), events.end(), e) - events.begin());
}

TEST(SignIn, ChallengeMethodChoiceAndCodeSignIn) {
  Harness h;
  h.api->reply_public("/auth/login", 200,
                      Json{{"requireLoginChallenge", true}, {"methods", {"totp", "passkey", "email"}}, {"challengeId", 77}});
  h.api->reply_public("/auth/security/select", 200, Json{{"message", "Код отправлен на c***@zazi.test"}});
  h.api->reply_public("/auth/security/finish", 200, tokens_for("u9", "Проверка"));
  h.api->reply("GET /auth/me", Json{{"_id", "u9"}, {"name", "Проверка Входа"}});

  // A code before a method is chosen has nowhere to go.
  h.actions->on_login(" challenge@zazi.test ", "pw");
  h.threads.drain();
  EXPECT_EQ(h.props.get_text("auth_screen"), "challenge-select");
  std::vector<Row> methods = {make_row("totp", "Приложение-аутентификатор"), make_row("email", "Код на почту")};
  EXPECT_EQ(h.props.get_rows("auth_methods"), methods);
  h.actions->on_submit_login_code("123456");
  EXPECT_TRUE(h.threads.workers.empty());

  h.actions->on_select_login_method("email");
  h.threads.drain();
  EXPECT_EQ(h.props.get_text("auth_screen"), "challenge-code");
  EXPECT_EQ(h.props.get_text("auth_code_hint"), "Код отправлен на c***@zazi.test");
  EXPECT_EQ(h.actions->state().pending_login, (PendingLogin{PendingLogin::Kind::ChallengeCode, "77"}));

  h.actions->on_submit_login_code("\u00a0123456 ");
  h.threads.drain();

  auto select = h.api->sent_to("/auth/security/select");
  ASSERT_EQ(select.size(), 1u);
  EXPECT_EQ(select[0].body.dump(), R"({"challengeId":"77","method":"email"})");
  auto finish = h.api->sent_to("/auth/security/finish");
  ASSERT_EQ(finish.size(), 1u);
  EXPECT_EQ(finish[0].body.dump(), R"({"challengeId":"77","code":"123456"})");

  ASSERT_TRUE(h.host.session.has_value());
  EXPECT_EQ(h.host.session->user_id, "u9");
  ASSERT_TRUE(h.host.saved_session.has_value());
  EXPECT_EQ(h.host.saved_session->access_token, "at-u9");
  EXPECT_EQ(h.api->access_token(), "at-u9");
  EXPECT_EQ(h.api->refresh_token(), "rt-u9");
  EXPECT_EQ(h.actions->state().pending_login.kind, PendingLogin::Kind::None);
  EXPECT_EQ(h.props.get_text("auth_screen"), "");
  EXPECT_FALSE(h.props.get_bool("auth_busy"));
  // The own profile follows the sign-in and renames the session.
  EXPECT_EQ(h.api->sent_to("/auth/me").size(), 1u);
  EXPECT_EQ(h.host.session->user_name, "Проверка Входа");
  EXPECT_EQ(h.props.get_text("own_name"), "Проверка Входа");
}

TEST(SignIn, TwoFactorCodeAnswers) {
  struct Case {
    const char* name;
    int status;
    const char* answer;
    const char* message;
    const char* hint;
    const char* screen;
    bool signed_in;
  };
  const Case cases[] = {
      {"waiting", 200, R"({"waiting":true,"recoveryGrant":true})", "", "Ожидание подтверждения на другом устройстве…",
       "2fa", false},
      {"recovery grant", 200, R"({"recoveryGrant":null})", "Восстановление доступа доступно в мобильном приложении.",
       "", "2fa", false},
      {"wrong code", 401, R"({"error":"Неверный код"})", "Неверный код", "", "2fa", false},
      {"wrong code without text", 400, "null", "Ошибка входа", "", "2fa", false},
      {"correct code", 200, R"({"accessToken":"at-2","user":{"id":2}})", "", "", "", true},
  };
  for (const auto& c : cases) {
    Harness h;
    h.api->reply_public("/auth/login", 401, Json{{"require2FA", true}, {"userId", "u2"}});
    h.api->reply_public("/auth/login-2fa", c.status, Json::parse(c.answer, nullptr, false));
    h.actions->on_login("twofa@zazi.test", "pw");
    h.threads.drain();
    ASSERT_EQ(h.props.get_text("auth_screen"), "2fa") << c.name;
    h.actions->on_submit_login_code(" 654321 ");
    h.threads.drain();
    EXPECT_EQ(h.api->sent_to("/auth/login-2fa").at(0).body.dump(), R"({"code":"654321","userId":"u2"})");
    EXPECT_EQ(h.props.get_text("auth_message"), c.message) << c.name;
    EXPECT_EQ(h.props.get_text("auth_code_hint"), c.hint) << c.name;
    EXPECT_EQ(h.props.get_text("auth_screen"), c.screen) << c.name;
    EXPECT_EQ(h.host.session.has_value(), c.signed_in) << c.name;
    EXPECT_FALSE(h.props.get_bool("auth_busy")) << c.name;
  }
}

TEST(SignIn, AnswersOfALeftOrEndedStepAreDropped) {
  // "Назад" while the sign-in is on its way: the late success must not sign anyone in.
  Harness h;
  h.api->reply_public("/auth/login", 200, tokens_for("u1", "Демо"));
  h.actions->on_login("demo@zazi.test", "pw");
  h.threads.run_workers();
  h.actions->on_sign_in_back();
  h.threads.drain();
  EXPECT_FALSE(h.host.session.has_value());
  EXPECT_FALSE(h.api->access_token().has_value());
  EXPECT_FALSE(h.host.saved_session.has_value());

  // A two-step answer after "Назад" does not bring the code form back either.
  h.api->reply_public("/auth/login", 401, Json{{"require2FA", true}, {"userId", "u2"}});
  h.actions->on_login("twofa@zazi.test", "pw");
  h.threads.run_workers();
  h.actions->on_sign_in_back();
  h.threads.drain();
  EXPECT_EQ(h.props.get_text("auth_screen"), "");
  EXPECT_EQ(h.actions->state().pending_login.kind, PendingLogin::Kind::None);

  // After "Назад" a new attempt goes through.
  h.api->reply_public("/auth/login", 200, tokens_for("u1", "Демо"));
  h.actions->on_login("demo@zazi.test", "pw");
  h.threads.drain();
  EXPECT_TRUE(h.host.session.has_value());
}

TEST(SignIn, ClicksWhileBusySendNothingMore) {
  Harness h;
  h.api->reply_public("/auth/login", 200, Json{{"requireLoginChallenge", true}, {"methods", {"email"}}, {"challengeId", "c"}});
  h.api->reply_public("/auth/security/select", 200, Json::object());
  h.actions->on_login("a@b", "pw");
  h.actions->on_login("a@b", "pw");
  h.actions->on_register("a", "a@b", "pw");
  EXPECT_TRUE(h.props.get_bool("auth_busy"));
  h.threads.drain();
  h.actions->on_select_login_method("email");
  h.actions->on_select_login_method("email");
  h.threads.drain();
  EXPECT_EQ(h.api->sent_to("/auth/login").size(), 1u);
  EXPECT_EQ(h.api->sent_to("/auth/register").size(), 0u);
  EXPECT_EQ(h.api->sent_to("/auth/security/select").size(), 1u);
  // An answer without "message" empties the hint, so the form shows its own prompt.
  EXPECT_EQ(h.props.get_text("auth_code_hint"), "");
}

TEST(SignIn, ChallengeWithOnlyUnknownMethodsStaysOnTheForm) {
  Harness h;
  h.api->reply_public("/auth/login", 200, Json{{"requireLoginChallenge", true}, {"methods", {"passkey"}}, {"challengeId", "c"}});
  h.actions->on_login("passkey@zazi.test", "pw");
  h.threads.drain();
  EXPECT_EQ(h.props.get_text("auth_message"), std::string(kUnsupportedChallengeText));
  EXPECT_EQ(h.props.get_text("auth_screen"), "");
  EXPECT_EQ(h.actions->state().pending_login.kind, PendingLogin::Kind::None);
  h.actions->on_select_login_method("passkey");
  EXPECT_TRUE(h.threads.workers.empty());
}

TEST(SignIn, FailedMethodChoiceAndUnreachableServer) {
  Harness h;
  h.api->reply_public("/auth/login", 200, Json{{"requireLoginChallenge", true}, {"methods", {"email"}}, {"challengeId", "c"}});
  h.api->reply_public("/auth/security/select", 410, Json::object());
  h.actions->on_login("a@b", "pw");
  h.threads.drain();
  h.actions->on_select_login_method("email");
  h.threads.drain();
  EXPECT_EQ(h.props.get_text("auth_message"), "Ошибка сервера (410)");
  EXPECT_EQ(h.props.get_text("auth_screen"), "challenge-select");

  h.api->on_public("/auth/security/select", [](const SentRequest&) {
    return ApiResult<AccountApi::PublicReply>(ApiError::transport("Connection refused"));
  });
  h.actions->on_select_login_method("email");
  h.threads.drain();
  EXPECT_EQ(h.props.get_text("auth_message"), "Нет связи с сервером (Connection refused)");
  EXPECT_FALSE(h.props.get_bool("auth_busy"));
}

TEST(SignIn, UnwritableSessionFileIsReportedOnce) {
  Harness h;
  h.host.session_file_writable = false;
  h.api->reply_public("/auth/login", 200, tokens_for("u1", "Демо"));
  h.actions->on_login("demo@zazi.test", "pw");
  h.threads.drain();
  // The sign-in goes on with the tokens in memory.
  EXPECT_TRUE(h.host.session.has_value());
  EXPECT_EQ(h.api->access_token(), "at-u1");
  h.actions->store_refreshed_tokens("at-new", std::string("rt-new"));
  EXPECT_EQ(std::count(h.host.toasts.begin(), h.host.toasts.end(), std::string(kSessionNotSavedText)), 1);
  EXPECT_EQ(h.host.session->access_token, "at-new");
}

TEST(Register, AnswersOfTheRegistrationForm) {
  struct Case {
    const char* name;
    int status;
    const char* answer;
    const char* message;
    bool signed_in;
  };
  const Case cases[] = {
      {"created", 201, R"({"success":true,"email":"new@zazi.test"})",
       "Аккаунт создан. Мы отправили письмо на new@zazi.test — перейдите по ссылке, затем войдите.", false},
      {"created without email", 200, R"({})",
       "Аккаунт создан. Мы отправили письмо на  typed@zazi.test  — перейдите по ссылке, затем войдите.", false},
      {"refused", 409, R"({"error":"Эта почта уже занята"})", "Эта почта уже занята", false},
      {"signed in at once", 201, R"({"accessToken":"at-n","user":{"_id":"n"}})", "", true},
      {"verification needed", 201, R"({"token":"","requireVerification":true})",
       "Подтвердите почту по ссылке из письма и войдите снова.", false},
  };
  for (const auto& c : cases) {
    Harness h;
    h.api->reply_public("/auth/register", c.status, Json::parse(c.answer, nullptr, false));
    h.actions->on_register(" Новый ", " typed@zazi.test ", " pw ");
    h.threads.drain();
    EXPECT_EQ(h.api->sent_to("/auth/register").at(0).body.dump(),
              R"({"email":"typed@zazi.test","password":" pw ","username":"Новый"})");
    EXPECT_EQ(h.props.get_text("auth_message"), c.message) << c.name;
    EXPECT_EQ(h.host.session.has_value(), c.signed_in) << c.name;
    EXPECT_FALSE(h.props.get_bool("auth_busy")) << c.name;
  }
}

TEST(Recovery, AnyAnswerReadsTheSameOnlyNoConnectionDiffers) {
  Harness h;
  h.api->reply_public("/auth/forgot-password", 500, nullptr);
  h.actions->on_forgot_password(" x@y ");
  h.threads.drain();
  h.api->on_public("/auth/forgot-password", [](const SentRequest&) {
    return ApiResult<AccountApi::PublicReply>(ApiError::transport("timeout"));
  });
  h.actions->on_forgot_password("x@y");
  h.threads.drain();
  std::vector<std::string> expected = {std::string(kRecoverySentText), "Нет связи с сервером (timeout)"};
  EXPECT_EQ(h.host.toasts, expected);
  EXPECT_EQ(h.api->sent_to("/auth/forgot-password").at(0).body.dump(), R"({"email":"x@y"})");
}

// Fills every kind of account state the settings page and the overlays can show.
void fill_account_state(Harness& h) {
  h.api->reply("GET /auth/me", Json{{"_id", "u1"}, {"avatar", "/uploads/me.jpg"},
                                    {"settings", {{"privacy", {{"online", "nobody"}}}}}});
  h.api->reply("GET /users/security-status", Json{{"twoFactorEnabled", true}});
  h.api->reply("GET /users/sessions", Json::array({Json{{"id", "s1"}, {"deviceName", "Pixel"}}}));
  h.api->reply("GET /users/profile/u2", Json{{"name", "Анна"}});
  h.api->reply("POST /users/2fa/request", Json::object());
  h.actions->on_settings_tab_opened();
  h.actions->open_user_profile("u2", "Анна", "");
  h.actions->on_request_2fa_change(false);
  h.threads.drain();
  h.actions->on_open_blocked_users();
  h.actions->open_profile_edit_form();
  ASSERT_TRUE(h.props.get_bool("two_factor_dialog_open"));
  ASSERT_TRUE(h.props.get_bool("profile_panel_open"));
  ASSERT_FALSE(h.props.get_rows("session_rows").empty());
  ASSERT_EQ(h.actions->state().own_avatar_url, "/uploads/me.jpg");
}

TEST(SignOut, LeavesNoAccountStateAndNoToken) {
  Harness h;
  h.signed_in();
  fill_account_state(h);
  h.props.set_bool("own_avatar_shown", true);
  h.props.set_bool("signed_in", true);

  h.actions->on_logout();
  // The logout request leaves after the client's tokens are gone, with the ending token.
  EXPECT_FALSE(h.api->access_token().has_value());
  h.threads.drain();
  auto logout = h.api->sent_to("/auth/logout");
  ASSERT_EQ(logout.size(), 1u);
  EXPECT_EQ(logout[0].token, "at-u1");
  EXPECT_EQ(logout[0].body.dump(), R"({"refreshToken":"rt-u1"})");

  EXPECT_FALSE(h.host.session.has_value());
  EXPECT_FALSE(h.api->refresh_token().has_value());
  EXPECT_EQ(h.host.session_file_deletions, 1);
  // The call ends while the real-time connection still exists.
  EXPECT_LT(index_of(h.host.events, "hang_up_call:logout"), index_of(h.host.events, "stop_socket"));
  EXPECT_NE(index_of(h.host.events, "tooltip:Zazadero Zazi — вход не выполнен"), h.host.events.size());

  EXPECT_FALSE(h.props.get_bool("signed_in"));
  EXPECT_EQ(h.props.get_text("auth_message"), "");
  for (const char* flag : {"profile_panel_open", "edit_form_open", "two_factor_dialog_open", "two_factor_switch_on",
                           "own_avatar_shown", "info_dialog_open", "picker_busy"}) {
    EXPECT_FALSE(h.props.get_bool(flag)) << flag;
  }
  EXPECT_FALSE(h.host.picker_mode.has_value());
  EXPECT_TRUE(h.props.get_rows("session_rows").empty());
  EXPECT_TRUE(h.props.get_rows("privacy_rows").empty());
  EXPECT_EQ(h.props.get_text("profile_name"), "");
  EXPECT_EQ(h.props.get_text("two_factor_caption"), "");
  EXPECT_FALSE(h.actions->state().two_factor_enabled);
  EXPECT_FALSE(h.actions->state().pending_two_factor_mode.has_value());
  EXPECT_TRUE(h.actions->state().privacy_settings.is_null());
  EXPECT_EQ(h.actions->state().own_avatar_url, "");
}

TEST(SignOut, WithoutRefreshTokenSendsAnEmptyObject) {
  Harness h;
  h.signed_in();
  h.host.session->refresh_token.reset();
  h.actions->on_logout();
  h.threads.drain();
  EXPECT_EQ(h.api->sent_to("/auth/logout").at(0).body.dump(), "{}");
}

TEST(SignOut, LateResultsOfTheEndedSessionChangeNothing) {
  Harness h;
  h.signed_in("u1", "Демо");
  h.api->reply("GET /auth/me", Json{{"_id", "u1"}, {"name", "Демо"}, {"avatar", "/a.jpg"}});
  h.api->reply("POST /users/update", Json::object());
  h.api->reply("GET /users/security-status", Json{{"twoFactorEnabled", true}});
  h.api->reply("GET /users/sessions", Json::array({Json{{"id", "s1"}}}));
  h.actions->load_own_profile();
  h.props.set_text("edit_form_name", "Старое Имя");
  h.actions->on_save_edit_form();
  h.actions->load_security_overview();
  h.actions->on_read_receipts_toggled(false);
  h.threads.run_workers();

  // Signed out, then into another account, before the answers are applied.
  h.actions->on_logout();
  h.api->reply_public("/auth/login", 200, tokens_for("u2", "Анна"));
  h.api->reply("GET /auth/me", Json{{"_id", "u2"}, {"name", "Анна"}});
  h.actions->on_login("anna@zazi.test", "pw");
  h.threads.run_ui();  // the old answers arrive first
  h.threads.drain();

  ASSERT_TRUE(h.host.session.has_value());
  EXPECT_EQ(h.host.session->user_id, "u2");
  EXPECT_EQ(h.host.session->user_name, "Анна");
  EXPECT_EQ(h.host.saved_session->user_name, "Анна");
  EXPECT_EQ(h.props.get_text("own_name"), "Анна");
  EXPECT_EQ(h.actions->state().own_avatar_url, "");
  EXPECT_TRUE(h.props.get_rows("session_rows").empty());
  EXPECT_FALSE(h.props.get_bool("two_factor_switch_on"));
  EXPECT_TRUE(std::find(h.host.toasts.begin(), h.host.toasts.end(), "Профиль сохранён") == h.host.toasts.end());
  EXPECT_TRUE(std::find(h.host.toasts.begin(), h.host.toasts.end(), "Настройка сохранена") == h.host.toasts.end());
}

TEST(SessionEnd, ExpiredSessionEndsEveryKindOfRequest) {
  using Start = std::function<void(Harness&)>;
  const std::pair<const char*, Start> cases[] = {
      {"own profile", [](Harness& h) { h.actions->load_own_profile(); }},
      {"user profile", [](Harness& h) { h.actions->open_user_profile("u2", "Анна", ""); }},
      {"privacy save", [](Harness& h) { h.actions->on_read_receipts_toggled(true); }},
      {"two-step request", [](Harness& h) { h.actions->on_request_2fa_change(true); }},
      {"security overview", [](Harness& h) { h.actions->load_security_overview(); }},
      {"session end", [](Harness& h) { h.actions->on_revoke_other_sessions(); }},
      {"blocked list", [](Harness& h) { h.actions->on_open_blocked_users(); }},
      {"unblock", [](Harness& h) { h.actions->confirm_unblock("u3"); }},
      {"file save", [](Harness& h) { h.actions->save_file_result(ApiError::session_expired()); }},
      {"other subsystem", [](Harness& h) { h.actions->handle_request_error(ApiError::session_expired()); }},
  };
  for (const auto& [name, start] : cases) {
    Harness h;
    h.signed_in();
    for (const char* route : {"GET /auth/me", "GET /users/profile/u2", "POST /users/update", "POST /users/2fa/request",
                              "GET /users/security-status", "GET /users/sessions",
                              "DELETE /users/sessions/actions/revoke-others", "GET /users/blocked",
                              "POST /users/block"}) {
      h.api->fail(route, ApiError::session_expired());
    }
    start(h);
    h.threads.drain();
    EXPECT_FALSE(h.host.session.has_value()) << name;
    EXPECT_EQ(h.host.session_file_deletions, 1) << name;
    EXPECT_EQ(h.props.get_text("auth_message"), "Сеанс истёк, войдите снова") << name;
    EXPECT_FALSE(h.api->access_token().has_value()) << name;
  }
}

TEST(SessionEnd, OtherErrorsOnlyReachTheStatusLine) {
  Harness h;
  h.signed_in();
  h.actions->handle_request_error(ApiError::http(500, Json{{"error", "База недоступна"}}));
  EXPECT_EQ(h.props.get_text("connection_status"), "База недоступна");
  EXPECT_TRUE(h.host.session.has_value());
  EXPECT_EQ(h.host.session_file_deletions, 0);
}

TEST(SessionEnd, RefreshedTokensAreStoredOnlyWhileSignedIn) {
  Harness h;
  h.actions->store_refreshed_tokens("at-late", std::string("rt-late"));
  EXPECT_FALSE(h.host.session.has_value());
  EXPECT_FALSE(h.host.saved_session.has_value());

  h.signed_in();
  h.actions->store_refreshed_tokens("at-2", std::nullopt);
  ASSERT_TRUE(h.host.saved_session.has_value());
  EXPECT_EQ(h.host.saved_session->access_token, "at-2");
  EXPECT_FALSE(h.host.saved_session->refresh_token.has_value());
}

}  // namespace
}  // namespace zz::account::test
