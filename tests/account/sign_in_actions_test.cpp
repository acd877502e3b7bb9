// The sign-in, registration, recovery and session-end actions against a scripted service:
// the state machine, stale and duplicate results, and what a session end leaves behind.

#include <gtest/gtest.h>

#include <algorithm>

#include "account_harness.h"

namespace zz::account::test {
namespace {

// Runs the account actions on a harness with scripted server answers, then checks the view, the
// owner's session, the toasts and the bodies sent. An action queues a request; run_workers()
// carries out the requests, run_ui() applies the answers, and drain() takes both stages to the
// end. Tests of late answers stop between the two stages and put a "Назад" click, a sign-out or
// another sign-in there. The table tests build a new harness per row, so no state passes between
// rows. Tokens built from the user id, such as at-u9 for u9, show whose session a later check
// sees.
Json tokens_for(const std::string& id, const std::string& name) {
  return Json{{"accessToken", "at-" + id}, {"refreshToken", "rt-" + id}, {"user", {{"_id", id}, {"name", name}}}};
}

TEST(SignIn, ChallengeMethodChoiceAndCodeSignIn) {
  Harness h;
  // The challenge id is scripted as the number 77, while the pending login and both later bodies
  // hold the string "77". The answer to the sign-in therefore has to accept a numeric id and
  // convert it once.
  h.api->reply_public("/auth/login", 200,
                      Json{{"requireLoginChallenge", true}, {"methods", {"totp", "passkey", "email"}}, {"challengeId", 77}});
  h.api->reply_public("/auth/security/select", 200, Json{{"message", "Код отправлен на c***@zazi.test"}});
  h.api->reply_public("/auth/security/finish", 200, tokens_for("u9", "Проверка"));
  // The profile's name differs on purpose from the one in the sign-in answer, so the last checks
  // can tell the rename from the sign-in itself.
  h.api->reply("GET /auth/me", Json{{"_id", "u9"}, {"name", "Проверка Входа"}});

  // A code before a method is chosen has nowhere to go.
  h.actions->on_login(" challenge@zazi.test ", "pw");
  h.threads.drain();
  EXPECT_EQ(h.view.auth_screen(), "challenge-select");
  // Three methods were offered but two rows are expected: passkey gets no row, and the other two
  // keep the order of the answer.
  std::vector<window::ListRow> methods = {make_row("totp", "Приложение-аутентификатор"), make_row("email", "Код на почту")};
  EXPECT_EQ(h.view.auth_methods(), methods);
  h.actions->on_submit_login_code("123456");
  // Looked at before any drain, so an empty queue proves that the code was never turned into a
  // request, not merely that a request failed.
  EXPECT_TRUE(h.threads.workers.empty());

  h.actions->on_select_login_method("email");
  h.threads.drain();
  EXPECT_EQ(h.view.auth_screen(), "challenge-code");
  EXPECT_EQ(h.view.auth_code_hint(), "Код отправлен на c***@zazi.test");
  // The kind moves on to ChallengeCode only after the server has accepted the method. From here a
  // submitted code goes to the finish route along with this id.
  EXPECT_EQ(h.actions->state().pending_login, (PendingLogin{PendingLogin::Kind::ChallengeCode, "77"}));

  // The code begins with a no-break space, as pasted text may, and ends with a plain one. Trimming
  // only ASCII whitespace would leave the first in place and fail the body check below. The escape
  // takes exactly four hex digits, so the digits of the code are not swallowed by it.
  h.actions->on_submit_login_code("\u00a0123456 ");
  h.threads.drain();

  auto select = h.api->sent_to("/auth/security/select");
  ASSERT_EQ(select.size(), 1u);
  // The whole body is compared as text, so an extra field or an id sent as a number fails as well
  // as a wrong value.
  EXPECT_EQ(select[0].body.dump(), R"({"challengeId":"77","method":"email"})");
  auto finish = h.api->sent_to("/auth/security/finish");
  ASSERT_EQ(finish.size(), 1u);
  EXPECT_EQ(finish[0].body.dump(), R"({"challengeId":"77","code":"123456"})");

  // Fatal on purpose: the lines below dereference the optional, which is undefined when it is
  // empty.
  ASSERT_TRUE(h.owner.current.has_value());
  EXPECT_EQ(h.owner.current->user_id, "u9");
  ASSERT_TRUE(h.owner.saved.has_value());
  EXPECT_EQ(h.owner.saved->access_token, "at-u9");
  EXPECT_EQ(h.api->access_token(), "at-u9");
  EXPECT_EQ(h.api->refresh_token(), "rt-u9");
  EXPECT_EQ(h.actions->state().pending_login.kind, PendingLogin::Kind::None);
  EXPECT_EQ(h.view.auth_screen(), "");
  EXPECT_FALSE(h.view.auth_busy());
  // The own profile follows the sign-in and renames the session.
  EXPECT_EQ(h.api->sent_to("/auth/me").size(), 1u);
  EXPECT_EQ(h.owner.current->user_name, "Проверка Входа");
  EXPECT_EQ(h.view.own_name(), "Проверка Входа");
}

// Each row first reaches the code form through a 401 that asks for the second factor, then submits
// one code. Rows that do not sign in must stay on that form and release the busy flag, so the user
// can try again.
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
  // The rows also fix precedence. With both waiting and recoveryGrant present, waiting wins. A
  // recoveryGrant of null still counts, so the key's presence decides and not its value. A JSON
  // null body has no error text to show, which leads to the general message. The last row signs in
  // with a numeric user id and without a refresh token.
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
    // With exceptions turned off, malformed text would give a discarded value instead of throwing.
    // The row "null" is valid JSON and becomes a null value.
    h.api->reply_public("/auth/login-2fa", c.status, Json::parse(c.answer, nullptr, false));
    h.actions->on_login("twofa@zazi.test", "pw");
    h.threads.drain();
    ASSERT_EQ(h.view.auth_screen(), "2fa") << c.name;
    h.actions->on_submit_login_code(" 654321 ");
    h.threads.drain();
    // The user id in this body comes from the first 401 answer, so it has to survive between the
    // two steps. at(0) throws if nothing was sent, which fails the test instead of reading past
    // the end.
    EXPECT_EQ(h.api->sent_to("/auth/login-2fa").at(0).body.dump(), R"({"code":"654321","userId":"u2"})");
    EXPECT_EQ(h.view.auth_message(), c.message) << c.name;
    EXPECT_EQ(h.view.auth_code_hint(), c.hint) << c.name;
    EXPECT_EQ(h.view.auth_screen(), c.screen) << c.name;
    EXPECT_EQ(h.owner.current.has_value(), c.signed_in) << c.name;
    EXPECT_FALSE(h.view.auth_busy()) << c.name;
  }
}

TEST(SignIn, AnswersOfALeftOrEndedStepAreDropped) {
  // "Назад" while the sign-in is on its way: the late success must not sign anyone in.
  Harness h;
  h.api->reply_public("/auth/login", 200, tokens_for("u1", "Демо"));
  h.actions->on_login("demo@zazi.test", "pw");
  // Only the first stage runs: the success is already fetched and waits to be applied when the
  // user goes back.
  h.threads.run_workers();
  h.actions->on_sign_in_back();
  h.threads.drain();
  // A late sign-in could leak into three places, so each is checked: the owner's session, the
  // client's token and the saved session.
  EXPECT_FALSE(h.owner.current.has_value());
  EXPECT_FALSE(h.api->access_token().has_value());
  EXPECT_FALSE(h.owner.saved.has_value());

  // A two-step answer after "Назад" does not bring the code form back either.
  h.api->reply_public("/auth/login", 401, Json{{"require2FA", true}, {"userId", "u2"}});
  h.actions->on_login("twofa@zazi.test", "pw");
  h.threads.run_workers();
  h.actions->on_sign_in_back();
  h.threads.drain();
  EXPECT_EQ(h.view.auth_screen(), "");
  EXPECT_EQ(h.actions->state().pending_login.kind, PendingLogin::Kind::None);

  // After "Назад" a new attempt goes through.
  h.api->reply_public("/auth/login", 200, tokens_for("u1", "Демо"));
  // This attempt also shows that going back released the busy state. Otherwise the click would be
  // ignored, as in the test of clicks while busy.
  h.actions->on_login("demo@zazi.test", "pw");
  h.threads.drain();
  EXPECT_TRUE(h.owner.current.has_value());
}

TEST(SignIn, ClicksWhileBusySendNothingMore) {
  Harness h;
  h.api->reply_public("/auth/login", 200, Json{{"requireLoginChallenge", true}, {"methods", {"email"}}, {"challengeId", "c"}});
  h.api->reply_public("/auth/security/select", 200, Json::object());
  h.actions->on_login("a@b", "pw");
  // Nothing has been drained yet, so the first login is still pending. Registration is refused as
  // well, which means the two forms share one busy state.
  h.actions->on_login("a@b", "pw");
  h.actions->on_register("a", "a@b", "pw");
  EXPECT_TRUE(h.view.auth_busy());
  h.threads.drain();
  h.actions->on_select_login_method("email");
  // The same guard covers the second step: two clicks before the drain must leave a single select
  // request.
  h.actions->on_select_login_method("email");
  h.threads.drain();
  EXPECT_EQ(h.api->sent_to("/auth/login").size(), 1u);
  EXPECT_EQ(h.api->sent_to("/auth/register").size(), 0u);
  EXPECT_EQ(h.api->sent_to("/auth/security/select").size(), 1u);
  // An answer without "message" empties the hint, so the form shows its own prompt.
  EXPECT_EQ(h.view.auth_code_hint(), "");
}

TEST(SignIn, ChallengeWithOnlyUnknownMethodsStaysOnTheForm) {
  Harness h;
  h.api->reply_public("/auth/login", 200, Json{{"requireLoginChallenge", true}, {"methods", {"passkey"}}, {"challengeId", "c"}});
  h.actions->on_login("passkey@zazi.test", "pw");
  h.threads.drain();
  // The only method offered is one the client has no row for, so an empty selection screen is
  // replaced by a message on the sign-in form.
  EXPECT_EQ(h.view.auth_message(), std::string(kUnsupportedChallengeText));
  EXPECT_EQ(h.view.auth_screen(), "");
  EXPECT_EQ(h.actions->state().pending_login.kind, PendingLogin::Kind::None);
  // Choosing the method directly must also queue nothing, because no pending login was stored for
  // it to continue.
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
  // The 410 body has no error text, so the message is built from the status code.
  EXPECT_EQ(h.view.auth_message(), "Ошибка сервера (410)");
  // The selection stays open after the failure and the challenge is kept. The second choice below
  // depends on that, since it sends no new login.
  EXPECT_EQ(h.view.auth_screen(), "challenge-select");

  // Replaces the scripted 410 with a failure that has no HTTP status at all; its text ends up in
  // brackets after the no-connection message.
  h.api->on_public("/auth/security/select", [](const SentRequest&) {
    return api::ApiResult<AccountApi::PublicReply>(api::ApiError::transport("Connection refused"));
  });
  h.actions->on_select_login_method("email");
  h.threads.drain();
  EXPECT_EQ(h.view.auth_message(), "Нет связи с сервером (Connection refused)");
  EXPECT_FALSE(h.view.auth_busy());
}

TEST(SignIn, TheClientHasTheTokensBeforeTheOwnerIsAsked) {
  // The owner starts the real-time connection from the client's token as it signs in.
  Harness h;
  h.api->reply_public("/auth/login", 200, tokens_for("u1", "Демо"));
  h.api->reply("GET /auth/me", Json{{"_id", "u1"}, {"name", "Демо Полное"}});
  h.actions->on_login("demo@zazi.test", "pw");
  h.threads.drain();
  // Compares the token the client held at the moment of the owner's sign-in, not at the end of the
  // test. Setting the client's tokens after that call would pass the final checks but fail here.
  EXPECT_EQ(h.owner.client_token_at_sign_in, "at-u1");
  EXPECT_EQ(h.owner.current->user_name, "Демо Полное");
  EXPECT_EQ(h.owner.saved->user_name, "Демо");
  EXPECT_EQ(h.api->refresh_token(), "rt-u1");
  std::vector<std::string> expected = {"sign_in:u1", "update"};  // the own profile renames it in memory only
  EXPECT_EQ(h.owner.events, expected);
}

TEST(Register, AnswersOfTheRegistrationForm) {
  struct Case {
    const char* name;
    int status;
    const char* answer;
    const char* message;
    bool signed_in;
  };
  // The address in the message comes from the answer when it has one. Otherwise it is the text as
  // typed, with its outer spaces, although the request carries it trimmed. A 201 alone does not
  // sign in: the "signed in at once" row does so because it brings an access token and a user.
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
    // Name and email are trimmed, but the password goes out exactly as typed, " pw " with both
    // spaces, since spaces can be part of a password.
    EXPECT_EQ(h.api->sent_to("/auth/register").at(0).body.dump(),
              R"({"email":"typed@zazi.test","password":" pw ","username":"Новый"})");
    EXPECT_EQ(h.view.auth_message(), c.message) << c.name;
    EXPECT_EQ(h.owner.current.has_value(), c.signed_in) << c.name;
    EXPECT_FALSE(h.view.auth_busy()) << c.name;
  }
}

TEST(Recovery, AnyAnswerReadsTheSameOnlyNoConnectionDiffers) {
  Harness h;
  // Even a 500 with a null body gives the usual "sent" text, so the toast does not tell the user
  // whether the address has an account.
  h.api->reply_public("/auth/forgot-password", 500, nullptr);
  h.actions->on_forgot_password(" x@y ");
  h.threads.drain();
  h.api->on_public("/auth/forgot-password", [](const SentRequest&) {
    return api::ApiResult<AccountApi::PublicReply>(api::ApiError::transport("timeout"));
  });
  h.actions->on_forgot_password("x@y");
  h.threads.drain();
  std::vector<std::string> expected = {std::string(kRecoverySentText), "Нет связи с сервером (timeout)"};
  EXPECT_EQ(h.shell.toasts, expected);
  EXPECT_EQ(h.api->sent_to("/auth/forgot-password").at(0).body.dump(), R"({"email":"x@y"})");
}

// Fills every kind of account state the settings page and the overlays can show.
void fill_account_state(Harness& h) {
  // This answer has no name, so the own name checked at the end of the helper can only be the one
  // the harness signed in with.
  h.api->reply("GET /auth/me", Json{{"_id", "u1"}, {"avatar", "/uploads/me.jpg"},
                                    {"settings", {{"privacy", {{"online", "nobody"}}}}}});
  h.api->reply("GET /users/security-status", Json{{"twoFactorEnabled", true}});
  h.api->reply("GET /users/sessions", Json::array({Json{{"id", "s1"}, {"deviceName", "Pixel"}}}));
  h.api->reply("GET /users/profile/u2", Json{{"name", "Анна"}});
  h.api->reply("POST /users/2fa/request", Json::object());
  h.actions->on_side_tab_selected(kSettingsTab);
  h.actions->profile().open_user_profile("u2", "Анна");
  h.actions->on_request_2fa_change(false);
  h.threads.drain();
  // Asked for after the drain and left in the queue on purpose. The picker stays busy and the
  // caller gets a request that is still open when the session ends.
  h.actions->on_open_blocked_users();
  h.actions->on_edit_profile();
  // A failed ASSERT returns only from this helper and the calling test goes on, so look at the
  // first failure reported. These macros also require the function to return void.
  ASSERT_TRUE(h.view.two_factor_dialog_open());
  ASSERT_TRUE(h.panel.panel_open);
  ASSERT_TRUE(h.shell.picker_busy);
  ASSERT_FALSE(h.view.session_rows().empty());
  ASSERT_FALSE(h.view.privacy_rows().empty());
  ASSERT_EQ(h.view.own_name(), "Демо");
  ASSERT_EQ(h.actions->state().own_avatar_url, "/uploads/me.jpg");
}

TEST(SignOut, SendsTheEndingTokenThenAsksTheOwnerOnce) {
  Harness h;
  h.signed_in();
  h.actions->on_logout();
  std::vector<std::string> expected = {""};
  // Checked before the drain: the owner ends the session without waiting for the server's answer.
  // The list must still hold this single entry at the end.
  EXPECT_EQ(h.owner.sign_outs, expected);
  EXPECT_EQ(h.owner.expirations, 0);
  // The owner has cleared the client's tokens; the request still carries the ending one.
  EXPECT_FALSE(h.api->access_token().has_value());
  h.threads.drain();
  auto logout = h.api->sent_to("/auth/logout");
  ASSERT_EQ(logout.size(), 1u);
  // The token has to be captured when the click happens. Read at sending time, it would already be
  // gone, as the check before the drain shows.
  EXPECT_EQ(logout[0].token, "at-u1");
  EXPECT_EQ(logout[0].body.dump(), R"({"refreshToken":"rt-u1"})");
  EXPECT_EQ(h.owner.sign_outs, expected);  // nothing more once the answer is in
}

TEST(SignOut, SessionEndedLeavesNoAccountState) {
  Harness h;
  h.signed_in();
  fill_account_state(h);
  h.view.set_own_avatar_shown(true);
  std::uint64_t generation = h.actions->account_generation();

  // Forgets the writes made while filling the state, so was_set() below reports only what the
  // sign-out wrote.
  h.view.clear_calls();
  h.actions->on_logout();  // the owner calls session_ended() while it signs out

  EXPECT_GT(h.actions->account_generation(), generation);
  EXPECT_FALSE(h.view.auth_busy());
  EXPECT_EQ(h.view.auth_screen(), "");
  EXPECT_EQ(h.view.auth_code_hint(), "");
  EXPECT_EQ(h.panel.clears, 1);
  // Reading a flag cannot tell "cleared" from "was never on". Asking for a write catches a flag
  // left out of the clearing even if its value happens to be right.
  for (const char* flag : {"edit_form_open", "two_factor_dialog_open", "two_factor_switch_on", "own_avatar_shown",
                           "edit_form_busy"}) {
    EXPECT_TRUE(h.view.was_set(flag)) << flag;
  }
  EXPECT_FALSE(h.panel.panel_open);
  EXPECT_FALSE(h.view.edit_form_open());
  EXPECT_FALSE(h.view.two_factor_dialog_open());
  EXPECT_FALSE(h.view.two_factor_switch_on());
  EXPECT_FALSE(h.view.own_avatar_shown());
  EXPECT_EQ(h.shell.info_dialog_closes, 1);
  EXPECT_FALSE(h.panel.loading);
  // Read receipts go back to on, unlike the flags above: the cleared state is the default value,
  // not false for everything.
  EXPECT_TRUE(h.view.read_receipts_on());
  EXPECT_TRUE(h.view.session_rows().empty());
  EXPECT_TRUE(h.view.privacy_rows().empty());
  EXPECT_EQ(h.panel.name, "");
  EXPECT_EQ(h.panel.about, "");
  EXPECT_EQ(h.view.own_name(), "");
  EXPECT_EQ(h.view.two_factor_caption(), "");
  EXPECT_FALSE(h.actions->state().two_factor_enabled);
  EXPECT_FALSE(h.actions->state().pending_two_factor_mode.has_value());
  EXPECT_FALSE(h.actions->state().viewed_profile_id.has_value());
  EXPECT_TRUE(h.actions->state().privacy_settings.is_null());
  EXPECT_TRUE(h.actions->state().blocked_rows.empty());
  EXPECT_EQ(h.actions->state().own_avatar_url, "");

  // The blocked list asked for before the sign-out arrives to nothing, even in a picker still
  // open.
  h.threads.drain();
  EXPECT_TRUE(h.shell.picker_busy) << "the late answer touched the picker (closing it is the picker's own)";
  EXPECT_EQ(h.shell.picker_hint, "Нажмите на человека, чтобы разблокировать.");
  EXPECT_TRUE(h.shell.picker_rows.empty());
}

TEST(SignOut, WithoutRefreshTokenSendsAnEmptyObject) {
  Harness h;
  h.signed_in();
  // Only the owner's session loses its refresh token. The body then turns from the one in the
  // plain sign-out test into {}, so the field is read from that session and left out when absent,
  // not sent as null.
  h.owner.current->refresh_token.reset();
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
  h.actions->profile().load_own_profile();
  h.view.set_edit_form_name("Старое Имя");
  h.actions->on_save_edit_form();
  h.actions->security().load_overview();
  h.actions->on_read_receipts_toggled(false);
  // The requests of the first account have been answered, but none of the results has been applied
  // yet.
  h.threads.run_workers();

  // Signed out, then into another account, before the answers are applied.
  h.actions->on_logout();
  h.api->reply_public("/auth/login", 200, tokens_for("u2", "Анна"));
  // Replacing this reply does not touch the result for u1, which was fetched above. Both profiles
  // are now under way, one per account.
  h.api->reply("GET /auth/me", Json{{"_id", "u2"}, {"name", "Анна"}});
  h.actions->on_login("anna@zazi.test", "pw");
  // The login for u2 is still only queued here, so the old results meet a client between two
  // accounts. The drain then completes the new sign-in.
  h.threads.run_ui();  // the old answers arrive first
  h.threads.drain();

  ASSERT_TRUE(h.owner.current.has_value());
  EXPECT_EQ(h.owner.current->user_id, "u2");
  EXPECT_EQ(h.owner.current->user_name, "Анна");
  EXPECT_EQ(h.owner.saved->user_name, "Анна");
  EXPECT_EQ(std::count(h.owner.events.begin(), h.owner.events.end(), "save"), 0);  // the old form's save
  EXPECT_EQ(h.view.own_name(), "Анна");
  EXPECT_EQ(h.actions->state().own_avatar_url, "");
  EXPECT_TRUE(h.view.session_rows().empty());
  EXPECT_FALSE(h.view.two_factor_switch_on());
  EXPECT_TRUE(std::find(h.shell.toasts.begin(), h.shell.toasts.end(), "Профиль сохранён") == h.shell.toasts.end());
  EXPECT_TRUE(std::find(h.shell.toasts.begin(), h.shell.toasts.end(), "Настройка сохранена") == h.shell.toasts.end());
}

// An own-profile answer that arrives after the session it was asked for has ended applies
// only while the user it describes is signed in again; after a plain sign-out, for another
// user or without an id to compare it goes.
TEST(SignOut, LateOwnProfileAppliesOnlyForTheUserSignedIn) {
  struct Case {
    const char* what;
    bool sign_out;
    std::optional<std::string> then_signed_in;
    Json answer;
    bool applied;
  };
  const Json of_u1 = {{"_id", "u1"}, {"name", "Новое Имя"}, {"avatar", "/a.jpg"}};
  // The second and third rows differ only in the new sign-in, so the matching user is what lets
  // the answer in. The fourth moves the id to another key and must still match; the last has no id
  // and is dropped although u1 is signed in.
  const Case cases[] = {
      {"the session it was asked for", false, std::nullopt, of_u1, true},
      {"signed out", true, std::nullopt, of_u1, false},
      {"signed in again as the same user", true, "u1", of_u1, true},
      {"the same user, id under \"id\"", true, "u1", Json{{"id", "u1"}, {"name", "Новое Имя"}, {"avatar", "/a.jpg"}},
       true},
      {"signed in again as another user", true, "u2", of_u1, false},
      {"signed in again, an answer without an id", true, "u1", Json{{"name", "Новое Имя"}, {"avatar", "/a.jpg"}},
       false},
  };
  for (const Case& c : cases) {
    Harness h;
    h.signed_in("u1", "Демо");
    h.api->reply("GET /auth/me", c.answer);
    h.actions->profile().load_own_profile();
    h.threads.run_workers();
    // Ends the session through the owner directly, without the logout action.
    if (c.sign_out) h.owner.sign_out("");
    if (c.then_signed_in) h.signed_in(*c.then_signed_in, "Демо");
    h.threads.drain();
    // Comparing the two truth values covers both outcomes in one line: the new name must appear in
    // rows that apply the answer and must be absent in the others.
    EXPECT_EQ(h.view.own_name() == "Новое Имя", c.applied) << c.what;
    EXPECT_EQ(h.actions->state().own_avatar_url, c.applied ? "/a.jpg" : "") << c.what;
    if (h.owner.current) {
      EXPECT_EQ(h.owner.current->user_name, c.applied ? "Новое Имя" : "Демо") << c.what;
    }
    // A session is expected unless the row signed out and nobody came back, which is true of the
    // second row alone.
    EXPECT_EQ(h.owner.current.has_value(), !c.sign_out || c.then_signed_in.has_value()) << c.what;
  }
}

TEST(SignOut, SessionEndedDropsTheSignInOnItsWay) {
  // A sign-out started elsewhere (an expiry seen by another feature) while the sign-in form
  // waits: its answer must not sign in, and the form is usable again.
  Harness h;
  h.api->reply_public("/auth/login", 401, Json{{"require2FA", true}, {"userId", "u2"}});
  h.actions->on_login("twofa@zazi.test", "pw");
  h.threads.drain();
  ASSERT_EQ(h.view.auth_screen(), "2fa");
  h.api->reply_public("/auth/login-2fa", 200, tokens_for("u2", "Анна"));
  h.actions->on_submit_login_code("654321");
  h.threads.run_workers();
  // Nobody is signed in at this point, so ending the session must also work with only a
  // half-finished sign-in to drop.
  h.actions->session_ended();
  h.threads.drain();
  EXPECT_FALSE(h.owner.current.has_value());
  EXPECT_TRUE(h.owner.events.empty());
  EXPECT_EQ(h.view.auth_screen(), "");
  EXPECT_FALSE(h.view.auth_busy());
  EXPECT_EQ(h.actions->state().pending_login.kind, PendingLogin::Kind::None);
}

TEST(SessionEnd, ExpiredSessionEndsEveryKindOfRequest) {
  using Start = std::function<void(Harness&)>;
  const std::pair<const char*, Start> cases[] = {
      {"own profile", [](Harness& h) { h.actions->profile().load_own_profile(); }},
      {"user profile", [](Harness& h) { h.actions->profile().open_user_profile("u2", "Анна"); }},
      {"edit form",
       [](Harness& h) {
         h.view.set_edit_form_name("Новое Имя");
         h.actions->on_save_edit_form();
       }},
      {"photo", [](Harness& h) { h.actions->profile().upload_own_avatar("/tmp/me.png", "me.png", "image/png"); }},
      {"privacy save", [](Harness& h) { h.actions->on_read_receipts_toggled(true); }},
      {"two-step request", [](Harness& h) { h.actions->on_request_2fa_change(true); }},
      {"security overview", [](Harness& h) { h.actions->security().load_overview(); }},
      {"session end", [](Harness& h) { h.actions->on_revoke_other_sessions(); }},
      {"blocked list", [](Harness& h) { h.actions->on_open_blocked_users(); }},
      {"unblock", [](Harness& h) { h.actions->privacy().confirm_unblock("u3"); }},
      {"file save", [](Harness& h) { h.actions->save_file_result(api::ApiError::session_expired()); }},
      {"other subsystem",
       [](Harness& h) { h.actions->handle_request_error(api::ApiError::session_expired(), "GET /chats"); }},
  };
  for (const auto& [name, start] : cases) {
    Harness h;
    h.signed_in();
    // Each listed route fails with the expiry, whichever of them the row uses. A start that sends
    // several requests must still report one expiry.
    for (const char* route : {"GET /auth/me", "GET /users/profile/u2", "POST /users/update", "POST /users/2fa/request",
                              "GET /users/security-status", "GET /users/sessions",
                              "DELETE /users/sessions/actions/revoke-others", "GET /users/blocked",
                              "POST /users/block", "UPLOAD /upload"}) {
      h.api->fail(route, api::ApiError::session_expired());
    }
    start(h);
    h.threads.drain();
    EXPECT_EQ(h.owner.expirations, 1) << name;
    std::vector<std::string> expected = {std::string(kSessionExpiredText)};
    EXPECT_EQ(h.owner.sign_outs, expected) << name;
    EXPECT_EQ(h.shell.connection_status, "") << name;
    // No failure notice besides the expiry.
    EXPECT_TRUE(std::all_of(h.shell.toasts.begin(), h.shell.toasts.end(),
                            [](const std::string& t) { return t == "Загрузка фото…"; }))
        << name;
  }
}

TEST(SessionEnd, OtherErrorsOnlyReachTheStatusLine) {
  Harness h;
  h.signed_in();
  h.actions->handle_request_error(api::ApiError::http(500, Json{{"error", "База недоступна"}}), "GET /chats");
  // The server's own error text is shown and the session stays. This is the counterpart of the
  // expiry cases, where the status line must remain untouched.
  EXPECT_EQ(h.shell.connection_status, "База недоступна");
  EXPECT_TRUE(h.owner.current.has_value());
  EXPECT_EQ(h.owner.expirations, 0);
  EXPECT_TRUE(h.owner.sign_outs.empty());
}

}  // namespace
}  // namespace zz::account::test
