/*
 * Turns the service's answers to sign-in, code and registration requests into typed results, and
 * builds the requests the forms send. An answer to a submitted code goes through
 * classify_code_reply first, a registration answer through classify_register_reply; when either
 * says SignIn, parse_login_reply reads the same body. Nothing is kept between calls, so the caller
 * holds the pending sign-in and hands it to code_request.
 */
#include "account/login.h"

#include "api/api_error.h"
#include "model/json_access.h"
#include "model/text.h"

namespace zz::account {

namespace {

const Json* member(const Json& body, std::string_view key) { return zz::model::json_member(body, key); }

// A missing key gives an empty string. A value of another type still goes through json_text,
// whereas string_member accepts strings only.
std::string text_of_member(const Json& body, std::string_view key) {
  const Json* v = member(body, key);
  return v ? zz::model::json_text(*v) : std::string();
}

std::optional<std::string> string_member(const Json& body, std::string_view key) {
  const Json* v = member(body, key);
  if (v && v->is_string()) return v->get<std::string>();
  return std::nullopt;
}

}  // namespace

// The order of the checks decides the result: challenge, two-factor, verification, error status,
// then the token. An answer that sets both "requireLoginChallenge" and "require2FA" is a
// challenge, and a 200 without a usable token still ends as LoginError.
LoginReply parse_login_reply(int status, const Json& body) {
  if (zz::model::json_flag(body, "requireLoginChallenge")) {
    LoginChallenge challenge;
    if (const Json* methods = member(body, "methods"); methods && methods->is_array()) {
      for (const Json& m : *methods) {
        // Entries of another type are skipped, because get<std::string> would throw on them:
        // ["totp", 5] gives one method.
        if (m.is_string()) challenge.methods.push_back(m.get<std::string>());
      }
    }
    challenge.challenge_id = text_of_member(body, "challengeId");
    return challenge;
  }
  if (zz::model::json_flag(body, "require2FA")) return LoginTwoFactor{text_of_member(body, "userId")};
  if (zz::model::json_flag(body, "requireVerification")) return LoginNeedsVerification{};
  if (status >= 400) return LoginError{string_member(body, "error").value_or("Ошибка входа")};

  // "token" is only the fallback when the answer has no "accessToken" key at all.
  const Json* token = member(body, "accessToken");
  if (!token) token = member(body, "token");
  // An empty or non-string "accessToken" is not replaced by "token"; it falls through to the error
  // below.
  if (token && token->is_string() && !token->get<std::string>().empty()) {
    LoginSuccess success;
    success.access_token = token->get<std::string>();
    success.refresh_token = string_member(body, "refreshToken");
    if (const Json* user = member(body, "user")) success.user = *user;
    return success;
  }
  return LoginError{string_member(body, "error").value_or("Неверный ответ сервера")};
}

std::vector<LoginMethodRow> login_method_rows(const std::vector<std::string>& methods) {
  std::vector<LoginMethodRow> rows;
  // An id outside the three known ones gets no row, so the result can be empty even when methods
  // were given.
  for (const std::string& id : methods) {
    if (id == "email") rows.push_back({id, "Код на почту"});
    else if (id == "recovery_code") rows.push_back({id, "Резервный код"});
    else if (id == "totp") rows.push_back({id, "Приложение-аутентификатор"});
  }
  return rows;
}

std::string login_user_id(const Json& user) {
  if (const Json* id = member(user, "_id")) return zz::model::json_text(*id);
  if (const Json* id = member(user, "id")) return zz::model::json_text(*id);
  return {};
}

CodeReplyKind classify_code_reply(const Json& body) {
  // Waiting wins over a recovery grant in the same answer.
  if (zz::model::json_flag(body, "waiting")) return CodeReplyKind::Waiting;
  if (member(body, "recoveryGrant")) return CodeReplyKind::RecoveryGrant;
  return CodeReplyKind::SignIn;
}

std::string http_error_text(int status, const Json& body) {
  return zz::api::api_error_text(zz::api::ApiError::http(static_cast<std::uint16_t>(status), body));
}

RegisterReply classify_register_reply(int status, const Json& body, std::string_view typed_email) {
  const Json* success = member(body, "success");
  // Only a boolean false in "success" fails a 2xx answer; a missing or non-boolean one does not.
  if (status < 200 || status > 299 || (success && success->is_boolean() && !success->get<bool>())) {
    return {RegisterReply::Kind::Failed, http_error_text(status, body)};
  }
  // Looks for the key alone; whether the token is usable is left to parse_login_reply.
  if (member(body, "accessToken") || member(body, "token")) return {RegisterReply::Kind::SignIn, {}};
  const Json* email = member(body, "email");
  std::string shown = email ? zz::model::json_text(*email) : std::string(typed_email);
  return {RegisterReply::Kind::Created,
          "Аккаунт создан. Мы отправили письмо на " + shown + " — перейдите по ссылке, затем войдите."};
}

Json login_body(std::string_view email, std::string_view password) {
  return Json{{"email", std::string(zz::model::trim_white_space(email))},
              {"password", std::string(password)},
              {"authFlowVersion", 2}};
}

Json register_body(std::string_view name, std::string_view email, std::string_view password) {
  return Json{{"username", std::string(zz::model::trim_white_space(name))},
              {"email", std::string(zz::model::trim_white_space(email))},
              {"password", std::string(password)}};
}

Json forgot_password_body(std::string_view email) {
  return Json{{"email", std::string(zz::model::trim_white_space(email))}};
}

std::optional<api::RestCall> code_request(const PendingLogin& pending, std::string_view code) {
  std::string trimmed(zz::model::trim_white_space(code));
  switch (pending.kind) {
    case PendingLogin::Kind::TwoFactor:
      return api::rest::two_factor_sign_in(pending.id, trimmed);
    case PendingLogin::Kind::ChallengeCode:
      return api::rest::finish_sign_in_challenge(pending.id, trimmed);
    // None and ChallengeOffered end here, so the caller must test the result before sending it.
    default:
      return std::nullopt;
  }
}

}  // namespace zz::account
