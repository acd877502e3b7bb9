// The request of every endpoint as the program sends it: method, path, body; ids as one
// encoded segment and query values encoded, so that no value reaches another route.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/rest_calls.h"

namespace zz::api {
namespace {

using Json = nlohmann::json;

// One row of a request table: the builder has already run when the row is made, so a row holds its
// finished result beside the text expected of it. The tests fill rows by position, so the order of
// the fields matters.
struct Case {
  std::string name;
  // Empty when the builder refused to make a request; a builder that returns a plain RestCall
  // converts to a filled optional here.
  std::optional<RestCall> call;
  std::optional<std::string> line;  // "METHOD /path", nothing when no request may be made
  // Compared as text, so keys have to be written in the order nlohmann::json dumps them, which is
  // alphabetical and not the order of insertion: "code" before "userId". Not read in a row that
  // expects no request.
  const char* body;                 // compact JSON; "null" for none
};

// Goes through the rows in one of two ways: a row without an expected line must have no call, and
// other rows must have a call whose request line and dumped body both match. The row's name is
// added to the failure text because all rows share these few assertions.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    if (!c.line) {
      // The streamed text is evaluated only when the expectation fails, which is just when the
      // call holds a value, so the dereference never meets an empty optional.
      EXPECT_FALSE(c.call.has_value()) << c.name << ": " << request_line(*c.call);
      // The checks below dereference the call, which is empty in a row that passed here.
      continue;
    }
    // A missing call ends the whole check, not just this row, as the two lines below could not
    // dereference it; rows after it are then not looked at. ASSERT returns without a value, so
    // this function has to stay void.
    ASSERT_TRUE(c.call.has_value()) << c.name;
    EXPECT_EQ(request_line(*c.call), *c.line) << c.name;
    // dump() without an indent gives the compact form. A null body dumps as "null" and an empty
    // object as "{}", so a request that sends no body is told apart from one that sends an empty
    // object, as "info" and "pin chat" are.
    EXPECT_EQ(c.call->body.dump(), c.body) << c.name;
  }
}

// Uses ids that need no encoding, so a failure here points at the method, route or body itself.
// Some rows differ from a neighbour in one part only: "rename" and "group photo" are both PUT
// /chats/c1 but only the first has a JSON body, and a mute without a duration sends "{}" where an
// hour sends durationMinutes 60.
TEST(RestCalls, EveryEndpointsMethodPathAndBody) {
  namespace r = rest;
  check({
      {"sign in", r::sign_in(Json{{"email", "a@b"}}), "POST /auth/login", R"({"email":"a@b"})"},
      {"register", r::register_account(Json{{"email", "a@b"}}), "POST /auth/register", R"({"email":"a@b"})"},
      {"forgot", r::forgot_password(Json{{"email", "a@b"}}), "POST /auth/forgot-password", R"({"email":"a@b"})"},
      {"select method", r::select_sign_in_method("ch1", "totp"), "POST /auth/security/select",
       R"({"challengeId":"ch1","method":"totp"})"},
      {"2fa code", r::two_factor_sign_in("u1", "1234"), "POST /auth/login-2fa", R"({"code":"1234","userId":"u1"})"},
      {"challenge code", r::finish_sign_in_challenge("ch1", "1234"), "POST /auth/security/finish",
       R"({"challengeId":"ch1","code":"1234"})"},
      {"refresh", r::refresh_tokens("rt"), "POST /auth/refresh", R"({"refreshToken":"rt"})"},
      {"sign out", r::sign_out(std::string("rt")), "POST /auth/logout", R"({"refreshToken":"rt"})"},
      {"sign out without a refresh token", r::sign_out(std::nullopt), "POST /auth/logout", "{}"},
      {"me", r::own_user(), "GET /auth/me", "null"},
      {"profile", r::user_profile("u1"), "GET /users/profile/u1", "null"},
      {"update user", r::update_user(Json{{"bio", ""}}), "POST /users/update", R"({"bio":""})"},
      {"blocked", r::blocked_users(), "GET /users/blocked", "null"},
      {"block", r::set_user_blocked("u2", true), "POST /users/block", R"({"blocked":true,"userId":"u2"})"},
      {"unblock", r::set_user_blocked("u2", false), "POST /users/block", R"({"blocked":false,"userId":"u2"})"},
      {"2fa request", r::request_two_factor(true), "POST /users/2fa/request", R"({"enabled":true})"},
      {"2fa confirm", r::confirm_two_factor(false, "77"), "POST /users/2fa/confirm",
       R"({"code":"77","enabled":false})"},
      {"security", r::security_status(), "GET /users/security-status", "null"},
      {"sessions", r::user_sessions(), "GET /users/sessions", "null"},
      {"end session", r::end_user_session("s1"), "DELETE /users/sessions/s1", "null"},
      {"end others", r::end_other_sessions(), "DELETE /users/sessions/actions/revoke-others", "null"},
      {"upload", r::upload_file(), "POST /upload", "null"},
      {"upload init", r::start_chunked_upload(Json{{"fileSize", 3}}), "POST /upload/init", R"({"fileSize":3})"},
      {"upload chunk", r::upload_chunk("up1", 7), "POST /upload/chunk?uploadId=up1&chunkIndex=7", "null"},
      {"upload complete", r::complete_chunked_upload("up1"), "POST /upload/complete", R"({"uploadId":"up1"})"},
      {"chats", r::chat_list(), "GET /chats", "null"},
      {"folders", r::chat_folders(), "GET /chat-folders", "null"},
      {"private chat", r::new_private_chat("u2"), "POST /chats", R"({"participants":["u2"],"type":"private"})"},
      {"group", r::new_group_chat("G", Json::array({"u2", "u3"}), "group"), "POST /chats",
       R"({"name":"G","participants":["u2","u3"],"type":"group"})"},
      {"channel without members", r::new_group_chat("C", Json::array(), "channel"), "POST /chats",
       R"({"name":"C","participants":[],"type":"channel"})"},
      {"rename", r::update_chat("c1", "N", "D"), "PUT /chats/c1", R"({"description":"D","name":"N"})"},
      {"group photo", r::upload_chat_photo("c1"), "PUT /chats/c1", "null"},
      {"delete chat", r::delete_chat("c1"), "DELETE /chats/c1", "null"},
      {"info", r::chat_info("c1"), "GET /chats/c1/info", "null"},
      {"pin chat", r::toggle_chat_pin("c1"), "POST /chats/c1/pin", "{}"},
      {"clear", r::clear_chat("c1"), "POST /chats/c1/clear", "{}"},
      {"leave", r::leave_chat("c1"), "POST /chats/c1/leave", "{}"},
      {"mute an hour", r::mute_chat("c1", 60), "POST /chats/c1/mute", R"({"durationMinutes":60})"},
      {"mute for good", r::mute_chat("c1", std::nullopt), "POST /chats/c1/mute", "{}"},
      {"unmute", r::unmute_chat("c1"), "DELETE /chats/c1/mute", "null"},
      {"add member", r::add_chat_member("c1", "u2"), "POST /chats/c1/participants",
       R"({"action":"add","userId":"u2"})"},
      {"remove member", r::remove_chat_member("c1", "u2"), "POST /chats/c1/participants",
       R"({"action":"remove","userId":"u2"})"},
      {"history", r::chat_messages("c1"), "GET /chats/c1/messages", "null"},
      {"older page", r::chat_messages_before("c1", "m1"), "GET /chats/c1/messages?before=m1", "null"},
      {"around", r::chat_messages_around("c1", "m1"), "GET /chats/c1/messages?around=m1", "null"},
      {"search in chat", r::search_chat_messages("c1", "hi"), "GET /chats/c1/messages-search?q=hi", "null"},
      {"contacts", r::contacts(), "GET /contacts", "null"},
      {"add contact", r::add_contact("u2"), "POST /contacts/add", R"({"userId":"u2"})"},
      {"remove contact", r::remove_contact("u2"), "POST /contacts/remove", R"({"userId":"u2"})"},
      {"people", r::search_users("an"), "GET /search?q=an", "null"},
      {"send", r::send_message(Json{{"chatId", "c1"}}), "POST /messages", R"({"chatId":"c1"})"},
      {"edit", r::edit_message("m1", "new"), "PUT /messages/m1", R"({"content":"new"})"},
      {"delete", r::delete_message("m1"), "DELETE /messages/m1", "null"},
      {"delete for me", r::delete_message_for_me("m1"), "POST /messages/m1/delete-for-me", "{}"},
      {"pin message", r::pin_message("m1"), "POST /messages/m1/pin", "{}"},
      {"unpin for me", r::unpin_message_for_me("m1"), "DELETE /messages/m1/pin?mode=me", "null"},
      {"react", r::react_to_message("m1", "👍"), "POST /messages/m1/reactions", R"({"emoji":"👍"})"},
      {"scheduled", r::scheduled_messages(), "GET /messages/scheduled", "null"},
      {"schedule", r::schedule_message(Json{{"content", "x"}}), "POST /messages/scheduled", R"({"content":"x"})"},
      {"send now", r::send_scheduled_now("s1"), "POST /messages/scheduled/s1/send-now", "{}"},
      {"unschedule", r::delete_scheduled("s1"), "DELETE /messages/scheduled/s1", "null"},
      {"stickers", r::sticker_packs(), "GET /stickers", "null"},
      {"turn", r::turn_credentials(), "GET /turn-credentials", "null"},
      {"call history", r::call_history(), "GET /calls/history", "null"},
      {"reject call", r::reject_call(Json{{"callId", "u2"}}), "POST /calls/reject", R"({"callId":"u2"})"},
      {"end call", r::end_call(Json{{"callId", "u2"}}), "POST /calls/end", R"({"callId":"u2"})"},
  });
}

// An id holding "/", "?", "#", "&" or blanks stays one segment (or one query value): it can
// neither reach another route nor add parameters.
TEST(RestCalls, IdsAndQueriesAreEncodedNotSpliced) {
  namespace r = rest;
  // Escapes work on UTF-8 bytes, so the five Cyrillic letters of the session id become ten
  // escapes, the first letter giving %D1%81. Dots are left as they are: "a/../b" becomes
  // "a%2F..%2Fb", where ".." is no longer a segment of its own, and "..." has no special meaning
  // in a path. In the upload row the id's "&" turns into %26, so its "chunkIndex=0" stays inside
  // uploadId and the real chunkIndex is still 2. A "+" becomes %2B because form decoding would
  // read it as a blank.
  check({
      {"plain id", r::end_user_session("a1b2"), "DELETE /users/sessions/a1b2", "null"},
      {"slash and dots", r::chat_info("a/../b"), "GET /chats/a%2F..%2Fb/info", "null"},
      {"query in an id", r::delete_message("m1?mode=me"), "DELETE /messages/m1%3Fmode%3Dme", "null"},
      {"fragment in an id", r::toggle_chat_pin("c#1"), "POST /chats/c%231/pin", "{}"},
      {"session id that names another route", r::end_user_session("actions/revoke-others"),
       "DELETE /users/sessions/actions%2Frevoke-others", "null"},
      {"blank and percent", r::end_user_session("a b?c#d%"), "DELETE /users/sessions/a%20b%3Fc%23d%25", "null"},
      {"Cyrillic", r::end_user_session("сеанс"), "DELETE /users/sessions/%D1%81%D0%B5%D0%B0%D0%BD%D1%81", "null"},
      {"profile", r::user_profile("a/../b"), "GET /users/profile/a%2F..%2Fb", "null"},
      {"three dots are a name", r::toggle_chat_pin("..."), "POST /chats/.../pin", "{}"},
      {"three dots of a session", r::end_user_session("..."), "DELETE /users/sessions/...", "null"},
      {"page id with &", r::chat_messages_before("c1", "m1&before=m0"),
       "GET /chats/c1/messages?before=m1%26before%3Dm0", "null"},
      {"around id with /", r::chat_messages_around("c/1", "m/1"), "GET /chats/c%2F1/messages?around=m%2F1", "null"},
      {"search query", r::search_users("a b&c=+"), "GET /search?q=a%20b%26c%3D%2B", "null"},
      {"search in a chat", r::search_chat_messages("c?1", "я ?"), "GET /chats/c%3F1/messages-search?q=%D1%8F%20%3F",
       "null"},
      {"upload id", r::upload_chunk("u&chunkIndex=0", 2), "POST /upload/chunk?uploadId=u%26chunkIndex%3D0&chunkIndex=2",
       "null"},
      {"body values are not encoded", r::edit_message("m/1", "a/b?"), "PUT /messages/m%2F1", R"({"content":"a/b?"})"},
  });
}

// An empty id would turn "/chats/{id}" into the collection route and "." or ".." would be
// resolved into another one: such a request is never made.
TEST(RestCalls, NoRequestForAnIdThatCannotBeASegment) {
  namespace r = rest;
  // Collected in a loop instead of a literal table, since the same eleven builders are tried with
  // three ids, giving 33 rows.
  std::vector<Case> cases;
  for (const char* id : {"", ".", ".."}) {
    // Quotes make the empty id visible in a failure, as in "profile of ''".
    const std::string tag = std::string(" of '") + id + "'";
    // The nullopt line sends the row into the branch of check() that wants no call; the empty body
    // is only there to fill the field.
    cases.push_back({"profile" + tag, r::user_profile(id), std::nullopt, ""});
    cases.push_back({"session" + tag, r::end_user_session(id), std::nullopt, ""});
    cases.push_back({"chat" + tag, r::delete_chat(id), std::nullopt, ""});
    cases.push_back({"photo" + tag, r::upload_chat_photo(id), std::nullopt, ""});
    // The member id is a good one, so the refusal can only come from the chat id that goes into
    // the path.
    cases.push_back({"member" + tag, r::add_chat_member(id, "u2"), std::nullopt, ""});
    cases.push_back({"history" + tag, r::chat_messages(id), std::nullopt, ""});
    cases.push_back({"search" + tag, r::search_chat_messages(id, "hi"), std::nullopt, ""});
    // Here the chat id is good and the bad id is the message's, which would go into the query; the
    // builder has to refuse it there as well, not only in a path.
    cases.push_back({"older page of a good chat" + tag, r::chat_messages_before("c1", id), std::nullopt, ""});
    cases.push_back({"around in a good chat" + tag, r::chat_messages_around("c1", id), std::nullopt, ""});
    cases.push_back({"message" + tag, r::react_to_message(id, "x"), std::nullopt, ""});
    cases.push_back({"scheduled" + tag, r::send_scheduled_now(id), std::nullopt, ""});
  }
  // These rows use a non-fatal expectation, so one run reports all builders that wrongly made a
  // request.
  check(cases);
}

// A failure is told per family of request: the ids in a path (and a page's query) make none
// of their own, the fixed routes beside the ids keep theirs, and the chat a request is about
// is read back as the id it was built on.
TEST(RestCalls, AFamilyOfRequestsNamesNoId) {
  namespace r = rest;
  using Build = std::function<std::optional<RestCall>(std::string_view)>;
  // Pairs a builder with the family its requests must fall into, whatever id it is given.
  struct IdCase {
    const char* family;
    // A function and not a finished call, because the loop below builds the same request again
    // with several ids.
    Build build;
    // True where the id is a chat's and must be read back; false for message, scheduled message,
    // user and session ids, which must not be taken for a chat.
    bool about_chat;
  };
  // The first three rows share one family: "?before=m1" and "?around=m1" must not split the
  // history requests into families of their own.
  const IdCase with_ids[] = {
      {"GET /chats/{id}/messages", [](std::string_view id) { return r::chat_messages(id); }, true},
      {"GET /chats/{id}/messages", [](std::string_view id) { return r::chat_messages_before(id, "m1"); }, true},
      {"GET /chats/{id}/messages", [](std::string_view id) { return r::chat_messages_around(id, "m1"); }, true},
      {"GET /chats/{id}/messages-search", [](std::string_view id) { return r::search_chat_messages(id, "a"); }, true},
      {"GET /chats/{id}/info", [](std::string_view id) { return r::chat_info(id); }, true},
      {"DELETE /chats/{id}", [](std::string_view id) { return r::delete_chat(id); }, true},
      {"POST /chats/{id}/participants", [](std::string_view id) { return r::add_chat_member(id, "u1"); }, true},
      {"DELETE /messages/{id}", [](std::string_view id) { return r::delete_message(id); }, false},
      {"POST /messages/{id}/reactions", [](std::string_view id) { return r::react_to_message(id, "x"); }, false},
      {"POST /messages/scheduled/{id}/send-now", [](std::string_view id) { return r::send_scheduled_now(id); }, false},
      {"DELETE /messages/scheduled/{id}", [](std::string_view id) { return r::delete_scheduled(id); }, false},
      {"GET /users/profile/{id}", [](std::string_view id) { return r::user_profile(id); }, false},
      {"DELETE /users/sessions/{id}", [](std::string_view id) { return r::end_user_session(id); }, false},
  };
  for (const IdCase& c : with_ids) {
    // The ids differ in length, in the need for encoding and in alphabet, so a family cannot
    // depend on how an id looks. The copy into a string keeps the characters alive for the
    // string_view the builder takes.
    for (const std::string id : {"6650a0000000000000000001", "b", "a/../b?c", "сеанс"}) {
      const std::optional<RestCall> call = c.build(id);
      ASSERT_TRUE(call) << c.family << " " << id;
      // Family and chat are both derived from this one string, not from the call. For "a/../b?c"
      // the chat has to come back decoded, equal to the id passed in.
      const std::string kind = request_kind(*call);
      EXPECT_EQ(request_family(kind), c.family) << kind;
      // The id the call was built on, whichever place it took.
      EXPECT_EQ(request_chat(kind), c.about_chat ? std::optional<std::string>(id) : std::nullopt) << kind;
    }
  }
  // Routes with no id in them. "scheduled" and "actions/revoke-others" stand where other routes
  // carry an id and must not be folded into {id}, while the search loses its query, encoded slash
  // included.
  const std::pair<RestCall, const char*> fixed[] = {
      {r::chat_list(), "GET /chats"},
      {r::scheduled_messages(), "GET /messages/scheduled"},
      {r::end_other_sessions(), "DELETE /users/sessions/actions/revoke-others"},
      {r::user_sessions(), "GET /users/sessions"},
      {r::send_message(Json::object()), "POST /messages"},
      {r::contacts(), "GET /contacts"},
      {r::search_users("a/b"), "GET /search"},
  };
  for (const auto& [call, family] : fixed) {
    EXPECT_EQ(request_family(request_kind(call)), family);
    // "GET /chats" is the telling row: it begins like the chat routes but has no id, so no chat
    // may be reported.
    EXPECT_EQ(request_chat(request_kind(call)), std::nullopt) << family;
  }
}

}  // namespace
}  // namespace zz::api
