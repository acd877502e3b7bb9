// Reading the service's sign-in, code and registration answers, and the signed-out request
// bodies.

#include <gtest/gtest.h>

#include "account/login.h"

namespace zz::account {
namespace {

// Table-driven checks of how the service's sign-in, code and registration answers are classified
// and how signed-out request bodies are built. Each answer test pairs raw body text, usually with
// an HTTP status, with the expected outcome. The text goes through a parse with exceptions
// switched off, so a body such as "<html>" yields a discarded value instead of throwing and still
// reaches the classifier. Sign-in replies are then flattened to one string, so a single comparison
// covers both the chosen branch and its fields.
Json reply_body(const char* text) { return Json::parse(text, nullptr, false); }

// A compact description of a reply, so that a table can state each branch and its fields.
std::string describe(const LoginReply& reply) {
  if (auto* s = std::get_if<LoginSuccess>(&reply)) {
    return "success " + s->access_token + " refresh=" + s->refresh_token.value_or("<none>") +
           " user=" + s->user.dump();
  }
  if (auto* t = std::get_if<LoginTwoFactor>(&reply)) return "2fa " + t->user_id;
  if (auto* c = std::get_if<LoginChallenge>(&reply)) {
    std::string out = "challenge " + c->challenge_id + " [";
    // The separator follows each method, the last one too: totp and email give [totp;email;], and
    // an empty list gives [].
    for (const auto& m : c->methods) out += m + ";";
    return out + "]";
  }
  if (std::holds_alternative<LoginNeedsVerification>(reply)) return "verify";
  // The error is the one alternative left here. If the variant gains another, std::get throws
  // until a branch for it is added above.
  return "error " + std::get<LoginError>(reply).text;
}

struct ReplyCase {
  const char* name;
  int status;
  const char* body;  // not JSON reads as null
  const char* expected;
};

// The rows fix the precedence as well as the fields: a challenge beats a two-step request, and
// both two-step and verification are recognised even under 401 or 403. Tokens count only with a
// success status, so a 400 carrying accessToken is still an error.
TEST(ParseLoginReply, EachBranchOfTheAnswer) {
  const ReplyCase cases[] = {
      {"plain success", 200, R"({"accessToken":"at","refreshToken":"rt","user":{"_id":"u1"}})",
       R"(success at refresh=rt user={"_id":"u1"})"},
      {"token key when accessToken is absent", 200, R"({"token":"tk"})", "success tk refresh=<none> user=null"},
      {"refresh token that is not text", 200, R"({"accessToken":"at","refreshToken":5})",
       "success at refresh=<none> user=null"},
      {"empty accessToken does not fall back to token", 200, R"({"accessToken":"","token":"tk"})",
       "error Неверный ответ сервера"},
      {"accessToken of another type", 200, R"({"accessToken":12,"error":"плохой ответ"})", "error плохой ответ"},
      {"null accessToken still hides token", 200, R"({"accessToken":null,"token":"tk"})",
       "error Неверный ответ сервера"},
      {"two-step code asked with 401", 401, R"({"require2FA":true,"userId":"u7"})", "2fa u7"},
      {"numeric user id kept as digits", 200, R"({"require2FA":true,"userId":42})", "2fa 42"},
      {"two-step flag that is not the boolean", 200, R"({"require2FA":"true","accessToken":"at"})",
       "success at refresh=<none> user=null"},
      {"challenge before two-step", 200,
       R"({"requireLoginChallenge":true,"require2FA":true,"methods":["totp",3,"email",null],"challengeId":"c1"})",
       "challenge c1 [totp;email;]"},
      {"challenge with numeric id and no methods", 200, R"({"requireLoginChallenge":true,"challengeId":99})",
       "challenge 99 []"},
      {"challenge methods not an array", 200, R"({"requireLoginChallenge":true,"methods":"email"})",
       "challenge  []"},
      {"verification before the status", 403, R"({"requireVerification":true,"error":"нет"})", "verify"},
      {"error text of a refusal", 401, R"({"error":"Неверная почта или пароль"})",
       "error Неверная почта или пароль"},
      {"refusal whose error is not text", 500, R"({"error":{"code":1}})", "error Ошибка входа"},
      {"refusal that is not JSON", 502, "<html>", "error Ошибка входа"},
      {"success status without a token or JSON", 200, "<html>", "error Неверный ответ сервера"},
      {"tokens in a refusal do not sign in", 400, R"({"accessToken":"at"})", "error Ошибка входа"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(parse_login_reply(c.status, reply_body(c.body))), c.expected) << c.name;
  }
}

TEST(LoginMethodRows, KnownMethodsInTheServiceOrder) {
  // The unknown "passkey" gets no row, and the remaining three keep their relative order.
  auto rows = login_method_rows({"totp", "passkey", "email", "recovery_code"});
  std::vector<LoginMethodRow> expected = {{"totp", "Приложение-аутентификатор"},
                                          {"email", "Код на почту"},
                                          {"recovery_code", "Резервный код"}};
  EXPECT_EQ(rows, expected);
  // Ids match by exact case, so "EMAIL" is as unknown as "passkey" and the result is empty.
  EXPECT_TRUE(login_method_rows({"passkey", "EMAIL"}).empty());
}

TEST(CodeReply, WaitingWinsOverRecoveryGrantWhichWinsOverSignIn) {
  // Waiting needs the boolean true, since "yes" is passed over, while recoveryGrant counts by its
  // mere presence, even when null. Whatever matches neither, including text that is not JSON,
  // falls through to SignIn.
  const std::pair<const char*, CodeReplyKind> cases[] = {
      {R"({"waiting":true,"recoveryGrant":{}})", CodeReplyKind::Waiting},
      {R"({"waiting":"yes","recoveryGrant":null})", CodeReplyKind::RecoveryGrant},
      {R"({"waiting":false,"accessToken":"at"})", CodeReplyKind::SignIn},
      {"not json", CodeReplyKind::SignIn},
  };
  for (const auto& [text, kind] : cases) EXPECT_EQ(classify_code_reply(reply_body(text)), kind) << text;
}

TEST(RegisterReply, FailureSignInOrAccountCreated) {
  struct Case {
    int status;
    const char* body;
    RegisterReply::Kind kind;
    const char* text;
  };
  // An explicit success:false fails even with status 200, and without an error text the message
  // carries the status number. An empty accessToken beside a token still classifies as SignIn
  // here, although parse_login_reply rejects that pair.
  const Case cases[] = {
      {200, R"({"success":false,"error":"Пароль слишком короткий"})", RegisterReply::Kind::Failed,
       "Пароль слишком короткий"},
      {200, R"({"success":false})", RegisterReply::Kind::Failed, "Ошибка сервера (200)"},
      {409, R"({"error":"Эта почта уже занята"})", RegisterReply::Kind::Failed, "Эта почта уже занята"},
      {500, "oops", RegisterReply::Kind::Failed, "Ошибка сервера (500)"},
      {201, R"({"accessToken":"at"})", RegisterReply::Kind::SignIn, ""},
      {200, R"({"token":"x","accessToken":""})", RegisterReply::Kind::SignIn, ""},
      {201, R"({"success":true,"email":"new@zazi.test"})", RegisterReply::Kind::Created,
       "Аккаунт создан. Мы отправили письмо на new@zazi.test — перейдите по ссылке, затем войдите."},
      {200, R"({})", RegisterReply::Kind::Created,
       "Аккаунт создан. Мы отправили письмо на  typed@zazi.test  — перейдите по ссылке, затем войдите."},
  };
  for (const auto& c : cases) {
    // The typed address is a fallback for a reply without an email. It is passed with outer spaces
    // to show that the message repeats it untrimmed, hence the double spaces in the last row.
    auto r = classify_register_reply(c.status, reply_body(c.body), " typed@zazi.test ");
    EXPECT_EQ(r.kind, c.kind) << c.body;
    EXPECT_EQ(r.text, c.text) << c.body;
  }
}

TEST(SignInBodies, EmailAndCodeTrimmedPasswordKept) {
  // NBSP and the ideographic space are white space; the zero-width space is not.
  Json login = login_body("\u00a0demo@zazi.test\u3000", "  pass  ");
  // The JSON object keeps its keys sorted, so the dumped text can be compared exactly whatever
  // order the fields were set in.
  EXPECT_EQ(login.dump(), R"({"authFlowVersion":2,"email":"demo@zazi.test","password":"  pass  "})");

  Json reg = register_body(" Аня ", "\tanna@zazi.test\n", " p ");
  EXPECT_EQ(reg["username"], "Аня");
  EXPECT_EQ(reg["email"], "anna@zazi.test");
  EXPECT_EQ(reg["password"], " p ");
  // The trailing space goes, but the leading zero-width space stays.
  EXPECT_EQ(forgot_password_body("\u200bx@y ")["email"], "\u200bx@y");

  struct Case {
    PendingLogin pending;
    const char* path;  // nullptr: no request
    const char* body;
  };
  // The pending kind selects both the path and the key its id is sent under: userId for two-step,
  // challengeId for a challenge. A challenge merely offered, or no pending login, makes no
  // request.
  const Case cases[] = {
      {{PendingLogin::Kind::TwoFactor, "u1"}, "/auth/login-2fa", R"({"code":"12 34","userId":"u1"})"},
      {{PendingLogin::Kind::ChallengeCode, "c1"}, "/auth/security/finish", R"({"challengeId":"c1","code":"12 34"})"},
      {{PendingLogin::Kind::ChallengeOffered, "c1"}, nullptr, ""},
      {{}, nullptr, ""},
  };
  for (const auto& c : cases) {
    // The leading space and the trailing em space are trimmed, while the inner space survives, so
    // the body holds "12 34".
    auto request = code_request(c.pending, " 12 34\u2003");
    if (!c.path) {
      EXPECT_FALSE(request.has_value());
      continue;
    }
    // ASSERT ends the test here, because the lines below dereference the optional.
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->path, c.path);
    EXPECT_EQ(request->body.dump(), c.body);
  }
}

}  // namespace
}  // namespace zz::account
