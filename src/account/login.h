#pragma once

// Reading the service's sign-in answers and building the signed-out requests of the sign-in,
// registration and recovery forms. Pure functions: no state, no I/O.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/rest_calls.h"

namespace zz::account {

using Json = nlohmann::json;

// The unfinished sign-in. `id` is the user id for TwoFactor and the challenge id otherwise.
struct PendingLogin {
  enum class Kind { None, TwoFactor, ChallengeOffered, ChallengeCode };
  Kind kind = Kind::None;
  std::string id;

  bool operator==(const PendingLogin&) const = default;
};

struct LoginSuccess {
  std::string access_token;
  std::optional<std::string> refresh_token;
  Json user;  // null when the answer had none
};
struct LoginTwoFactor {
  std::string user_id;
};
struct LoginChallenge {
  std::vector<std::string> methods;  // in the service's order
  std::string challenge_id;
};
struct LoginNeedsVerification {};
struct LoginError {
  std::string text;
};
using LoginReply =
    std::variant<LoginSuccess, LoginTwoFactor, LoginChallenge, LoginNeedsVerification, LoginError>;

// Reads a sign-in answer (also the code and registration answers that carry sign-in keys).
// The flags are looked at before the status, so a 401 can still ask for a code.
LoginReply parse_login_reply(int status, const Json& body);

// A confirmation method the code form can offer.
struct LoginMethodRow {
  std::string id;
  std::string label;
  bool operator==(const LoginMethodRow&) const = default;
};
// Known methods only, in the given order.
std::vector<LoginMethodRow> login_method_rows(const std::vector<std::string>& methods);

// The user id of a signed-in user object: "_id" when present, else "id".
std::string login_user_id(const Json& user);

// What an answer to a submitted code means before it is read as a sign-in answer.
enum class CodeReplyKind { Waiting, RecoveryGrant, SignIn };
CodeReplyKind classify_code_reply(const Json& body);

// A registration answer.
struct RegisterReply {
  enum class Kind { Failed, SignIn, Created };
  Kind kind = Kind::Failed;
  std::string text;  // Failed: the error text; Created: the account-created line
};
RegisterReply classify_register_reply(int status, const Json& body, std::string_view typed_email);

// Request bodies.
Json login_body(std::string_view email, std::string_view password);
Json register_body(std::string_view name, std::string_view email, std::string_view password);
Json forgot_password_body(std::string_view email);

// The code request for the pending sign-in. Nothing when no code is awaited.
std::optional<api::RestCall> code_request(const PendingLogin& pending, std::string_view code);

// The text of a failed HTTP answer: its "error" when that is a string, else the server-error
// text with the status.
std::string http_error_text(int status, const Json& body);

// Texts shown by the sign-in flow.
inline constexpr std::string_view kUnsupportedChallengeText =
    "Для этого входа нужен способ подтверждения, который прототип пока не поддерживает. "
    "Подтвердите вход в мобильном приложении.";
inline constexpr std::string_view kNeedsVerificationText =
    "Подтвердите почту по ссылке из письма и войдите снова.";
inline constexpr std::string_view kWaitingHint = "Ожидание подтверждения на другом устройстве…";
inline constexpr std::string_view kRecoveryGrantText =
    "Восстановление доступа доступно в мобильном приложении.";
inline constexpr std::string_view kRecoverySentText =
    "Если такой аккаунт есть, письмо со ссылкой уже отправлено";

}  // namespace zz::account
