/*
 * Builds the service's REST requests as plain RestCall values and, in the other direction, finds
 * the id inside a request's name. Endpoint functions go through get, post, put or del; those that
 * place an id in the path first pass through on_id or history_page, which refuse an id that cannot
 * be a segment. The finished call's method and path go to request_kind, whose text request_family
 * and request_chat then take apart. That second half knows where ids stand only from
 * kIdCollections, so the table has to stay in step with the collections the builders use.
 */
#include "api/rest_calls.h"

#include <algorithm>
#include <utility>

#include "api/url_encoding.h"

namespace zz::api {

// Keeps the query, unlike request_kind, so two pages of one history give different lines.
std::string request_line(const RestCall& call) { return call.method + " " + call.path; }

std::string request_kind(std::string_view method, std::string_view path) {
  std::string kind(method);
  kind += ' ';
  // Without a '?', find gives npos and substr takes the whole path. "/chats/42/messages?before=9"
  // becomes "/chats/42/messages".
  kind += path.substr(0, path.find('?'));
  return kind;
}

std::string request_kind(const RestCall& call) { return request_kind(call.method, call.path); }

namespace {

// The collections whose next segment names one of their records (the paths built on
// id_path below), with the names of the fixed routes under them that are no ids.
struct IdCollection {
  // Written without a trailing slash: id_segment checks for the slash itself and counts the id's
  // start from this length.
  std::string_view path;
  std::string_view fixed;  // a route's own segment under `path` ("" when there is none)
};
// A builder that puts an id under a collection missing here still works, but request_family then
// leaves the id in place and each record becomes a family of its own. The order of entries does
// not matter, since id_segment picks the longest match.
constexpr IdCollection kIdCollections[] = {
    {"/chats", ""},         {"/messages", "scheduled"},     {"/messages/scheduled", ""},
    {"/users/profile", ""}, {"/users/sessions", "actions"},
};

// Where the id segment of `path` begins and ends: after the longest collection it lies under.
std::optional<std::pair<std::size_t, std::size_t>> id_segment(std::string_view path) {
  // The longest match matters because "/messages" also begins "/messages/scheduled/42/send-now".
  // Taking the longer collection puts the id at 20 to 22, which is "42"; the shorter one would
  // offer "scheduled".
  const IdCollection* under = nullptr;
  for (const IdCollection& c : kIdCollections) {
    // The size test asks for at least one character after the slash, so "/chats" and "/chats/"
    // have no id, and it also keeps the index that follows in range. The slash test stops a
    // collection from matching a longer word that merely begins with it.
    if (path.size() <= c.path.size() + 1 || !path.starts_with(c.path) || path[c.path.size()] != '/') continue;
    if (!under || c.path.size() > under->path.size()) under = &c;
  }
  if (!under) return std::nullopt;
  const std::size_t begin = under->path.size() + 1;
  // An id that ends the path has no slash after it; find then gives npos and min turns that into
  // the path's length.
  const std::size_t end = std::min(path.find('/', begin), path.size());
  // "/messages/scheduled" is the list of scheduled messages, not a message called "scheduled", so
  // it has no id. Where `fixed` is empty, this same comparison turns away an empty segment, as in
  // "/chats//info".
  if (path.substr(begin, end - begin) == under->fixed) return std::nullopt;
  return std::pair{begin, end};
}

// Gives -1 for anything but a hex digit, which percent_decoded uses as its mark for "not an
// escape".
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Never fails: a '%' without two hex digits after it is kept as it stands. The output is not
// scanned again, so "%2541" gives "%41" and not "A".
std::string percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bound makes sure both digits exist before either is read. For "%41" high is 4 and low is
    // 1, giving 65, the letter 'A'.
    const int high = text[i] == '%' && i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
    const int low = high >= 0 ? hex_value(text[i + 2]) : -1;
    if (low < 0) {
      out.push_back(text[i]);
      continue;
    }
    out.push_back(static_cast<char>(high * 16 + low));
    // Skips the two digits; the loop's own step moves past the '%'.
    i += 2;
  }
  return out;
}

}  // namespace

// Expects a kind, with its query already cut off: a query directly after the id would be counted
// as part of the id. A text without a space, or a path without an id, comes back unchanged.
std::string request_family(std::string_view kind) {
  const std::size_t space = kind.find(' ');
  if (space == std::string_view::npos) return std::string(kind);
  const std::string_view path = kind.substr(space + 1);
  const auto id = id_segment(path);
  if (!id) return std::string(kind);
  // The positions from id_segment count from the start of the path, so the method and its space
  // are added back. In "GET /chats/42/messages" the space is at 3 and the id begins at 7, so the
  // first 11 characters, "GET /chats/", are kept.
  std::string family(kind.substr(0, space + 1 + id->first));
  family += "{id}";
  family += path.substr(id->second);
  return family;
}

std::optional<std::string> request_chat(std::string_view kind) {
  const std::size_t space = kind.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view path = kind.substr(space + 1);
  // id_segment also finds message, profile and session ids; this test lets only chat ids through.
  if (!path.starts_with("/chats/")) return std::nullopt;
  const auto id = id_segment(path);
  if (!id) return std::nullopt;
  // Undoes the encoding that id_path applied, so the result can be compared with the chat id the
  // builder was given.
  return percent_decoded(path.substr(id->first, id->second - id->first));
}

namespace rest {
namespace {

// The null body means that nothing is sent with the request, which differs from the empty object
// {} that some POST builders pass.
RestCall get(std::string path) { return {"GET", std::move(path), nullptr}; }
RestCall post(std::string path, Json body) { return {"POST", std::move(path), std::move(body)}; }
RestCall put(std::string path, Json body) { return {"PUT", std::move(path), std::move(body)}; }
RestCall del(std::string path) { return {"DELETE", std::move(path), nullptr}; }

// `collection` + "/" + the id as one segment (+ `rest`), or nothing for an id that cannot be one.
std::optional<std::string> id_path(std::string_view collection, std::string_view id, std::string_view rest = {}) {
  // Only the id is encoded here. `rest` is appended as it is, so a caller that puts a value into
  // it must encode that value first.
  std::optional<std::string> segment = id_path_segment(id);
  if (!segment) return std::nullopt;
  std::string path(collection);
  path += '/';
  path += *segment;
  path += rest;
  return path;
}

// The request `make` builds on the id's path, or nothing without one.
template <typename Make>
std::optional<RestCall> on_id(std::string_view collection, std::string_view id, std::string_view rest, Make make) {
  std::optional<std::string> path = id_path(collection, id, rest);
  if (!path) return std::nullopt;
  // `make` runs before on_id returns, so the builders' lambdas can safely capture their
  // string_view parameters by reference.
  return make(std::move(*path));
}

// A query value that is an id: encoded like a path segment, and nothing where that gives none.
std::optional<RestCall> history_page(std::string_view chat_id, std::string_view key, std::string_view message_id) {
  std::optional<std::string> path = id_path("/chats", chat_id, "/messages");
  std::optional<std::string> value = id_path_segment(message_id);
  // Either id being unusable drops the whole request, so a bad message id never turns into a
  // request for the newest page.
  if (!path || !value) return std::nullopt;
  // For chat 42 and message 9 with the key "before" this gives "/chats/42/messages?before=9". The
  // key is not encoded; the callers pass fixed words.
  return get(*path + "?" + std::string(key) + "=" + *value);
}

}  // namespace

RestCall sign_in(Json body) { return post("/auth/login", std::move(body)); }
RestCall register_account(Json body) { return post("/auth/register", std::move(body)); }
RestCall forgot_password(Json body) { return post("/auth/forgot-password", std::move(body)); }

RestCall select_sign_in_method(std::string_view challenge_id, std::string_view method) {
  // The views are copied into strings, so the call does not depend on the caller's buffers once it
  // is built.
  return post("/auth/security/select",
              Json{{"challengeId", std::string(challenge_id)}, {"method", std::string(method)}});
}

RestCall two_factor_sign_in(std::string_view user_id, std::string_view code) {
  return post("/auth/login-2fa", Json{{"userId", std::string(user_id)}, {"code", std::string(code)}});
}

RestCall finish_sign_in_challenge(std::string_view challenge_id, std::string_view code) {
  return post("/auth/security/finish", Json{{"challengeId", std::string(challenge_id)}, {"code", std::string(code)}});
}

RestCall refresh_tokens(std::string_view refresh_token) {
  return post("/auth/refresh", Json{{"refreshToken", std::string(refresh_token)}});
}

RestCall sign_out(const std::optional<std::string>& refresh_token) {
  // Starts as an object rather than the default null, so that without a token the request still
  // carries {}.
  Json body = Json::object();
  if (refresh_token) body["refreshToken"] = *refresh_token;
  return post("/auth/logout", std::move(body));
}

RestCall own_user() { return get("/auth/me"); }

std::optional<RestCall> user_profile(std::string_view user_id) { return on_id("/users/profile", user_id, {}, get); }
RestCall update_user(Json body) { return post("/users/update", std::move(body)); }
RestCall blocked_users() { return get("/users/blocked"); }

// The user id travels in the body, so it needs no segment check and the call can always be built.
RestCall set_user_blocked(std::string_view user_id, bool blocked) {
  return post("/users/block", Json{{"blocked", blocked}, {"userId", std::string(user_id)}});
}

RestCall request_two_factor(bool enabled) { return post("/users/2fa/request", Json{{"enabled", enabled}}); }

RestCall confirm_two_factor(bool enabled, std::string_view code) {
  return post("/users/2fa/confirm", Json{{"enabled", enabled}, {"code", std::string(code)}});
}

RestCall security_status() { return get("/users/security-status"); }
RestCall user_sessions() { return get("/users/sessions"); }

std::optional<RestCall> end_user_session(std::string_view session_id) {
  return on_id("/users/sessions", session_id, {}, del);
}

// "actions" stands where a session id would; its entry in kIdCollections keeps request_family from
// replacing it with "{id}".
RestCall end_other_sessions() { return del("/users/sessions/actions/revoke-others"); }

// The body stays null because the file's content is not JSON; the sender supplies it.
RestCall upload_file() { return {"POST", "/upload", nullptr}; }
RestCall start_chunked_upload(Json body) { return post("/upload/init", std::move(body)); }

RestCall upload_chunk(std::string_view upload_id, std::uint64_t chunk_index) {
  // The id comes from the service: encoded, it cannot add parameters or change the path.
  return {"POST",
          "/upload/chunk?uploadId=" + url_encode_component(upload_id) + "&chunkIndex=" + std::to_string(chunk_index),
          nullptr};
}

RestCall complete_chunked_upload(std::string_view upload_id) {
  return post("/upload/complete", Json{{"uploadId", std::string(upload_id)}});
}

RestCall chat_list() { return get("/chats"); }
RestCall chat_folders() { return get("/chat-folders"); }

RestCall new_private_chat(std::string_view user_id) {
  // Json::array states outright that the single id is a list: user "u1" gives
  // "participants":["u1"].
  return post("/chats", Json{{"participants", Json::array({std::string(user_id)})}, {"type", "private"}});
}

RestCall new_group_chat(std::string_view name, Json participants, std::string_view type) {
  return post(
      "/chats",
      Json{{"name", std::string(name)}, {"participants", std::move(participants)}, {"type", std::string(type)}});
}

// Both fields are sent on every update, so an empty description goes out as "" and is not left
// out.
std::optional<RestCall> update_chat(std::string_view chat_id, std::string_view name, std::string_view description) {
  return on_id("/chats", chat_id, {}, [&](std::string path) {
    return put(std::move(path), Json{{"description", std::string(description)}, {"name", std::string(name)}});
  });
}

std::optional<RestCall> upload_chat_photo(std::string_view chat_id) {
  // The same method and path as update_chat; only the null body tells the two apart, and
  // request_line names them alike.
  return on_id("/chats", chat_id, {}, [](std::string path) { return put(std::move(path), nullptr); });
}

std::optional<RestCall> delete_chat(std::string_view chat_id) { return on_id("/chats", chat_id, {}, del); }
std::optional<RestCall> chat_info(std::string_view chat_id) { return on_id("/chats", chat_id, "/info", get); }

std::optional<RestCall> toggle_chat_pin(std::string_view chat_id) {
  // A lambda is needed because post takes a body as well, while get and del fit on_id directly.
  return on_id("/chats", chat_id, "/pin", [](std::string path) { return post(std::move(path), Json::object()); });
}

std::optional<RestCall> clear_chat(std::string_view chat_id) {
  return on_id("/chats", chat_id, "/clear", [](std::string path) { return post(std::move(path), Json::object()); });
}

std::optional<RestCall> leave_chat(std::string_view chat_id) {
  return on_id("/chats", chat_id, "/leave", [](std::string path) { return post(std::move(path), Json::object()); });
}

std::optional<RestCall> mute_chat(std::string_view chat_id, std::optional<std::int64_t> minutes) {
  return on_id("/chats", chat_id, "/mute", [&](std::string path) {
    // Tests whether a value is present, not its size: 60 gives {"durationMinutes":60}, 0 is sent
    // as 0, and only a missing value gives {}.
    return post(std::move(path), minutes ? Json{{"durationMinutes", *minutes}} : Json::object());
  });
}

// Shares its route with mute_chat; the method alone tells them apart.
std::optional<RestCall> unmute_chat(std::string_view chat_id) { return on_id("/chats", chat_id, "/mute", del); }

std::optional<RestCall> add_chat_member(std::string_view chat_id, std::string_view user_id) {
  return on_id("/chats", chat_id, "/participants", [&](std::string path) {
    return post(std::move(path), Json{{"action", "add"}, {"userId", std::string(user_id)}});
  });
}

std::optional<RestCall> remove_chat_member(std::string_view chat_id, std::string_view user_id) {
  return on_id("/chats", chat_id, "/participants", [&](std::string path) {
    // The same POST route as adding, with "action" making the difference, so both calls have the
    // same kind and family.
    return post(std::move(path), Json{{"action", "remove"}, {"userId", std::string(user_id)}});
  });
}

std::optional<RestCall> chat_messages(std::string_view chat_id) { return on_id("/chats", chat_id, "/messages", get); }

std::optional<RestCall> chat_messages_before(std::string_view chat_id, std::string_view message_id) {
  return history_page(chat_id, "before", message_id);
}

std::optional<RestCall> chat_messages_around(std::string_view chat_id, std::string_view message_id) {
  return history_page(chat_id, "around", message_id);
}

std::optional<RestCall> search_chat_messages(std::string_view chat_id, std::string_view query) {
  // The query is encoded before it becomes part of `rest`. The joined string is a temporary that
  // lives until on_id returns, by which time id_path has copied it.
  return on_id("/chats", chat_id, "/messages-search?q=" + url_encode_component(query), get);
}

RestCall contacts() { return get("/contacts"); }
RestCall add_contact(std::string_view user_id) { return post("/contacts/add", Json{{"userId", std::string(user_id)}}); }
RestCall remove_contact(std::string_view user_id) {
  return post("/contacts/remove", Json{{"userId", std::string(user_id)}});
}
RestCall search_users(std::string_view query) { return get("/search?q=" + url_encode_component(query)); }

RestCall send_message(Json body) { return post("/messages", std::move(body)); }

std::optional<RestCall> edit_message(std::string_view message_id, std::string_view text) {
  return on_id("/messages", message_id, {}, [&](std::string path) {
    return put(std::move(path), Json{{"content", std::string(text)}});
  });
}

std::optional<RestCall> delete_message(std::string_view message_id) { return on_id("/messages", message_id, {}, del); }

std::optional<RestCall> delete_message_for_me(std::string_view message_id) {
  return on_id("/messages", message_id, "/delete-for-me",
               [](std::string path) { return post(std::move(path), Json::object()); });
}

std::optional<RestCall> pin_message(std::string_view message_id) {
  return on_id("/messages", message_id, "/pin", [](std::string path) { return post(std::move(path), Json::object()); });
}

std::optional<RestCall> unpin_message_for_me(std::string_view message_id) {
  // The query arrives through `rest`. request_kind cuts it off, so the kind of this call for
  // message 5 is "DELETE /messages/5/pin".
  return on_id("/messages", message_id, "/pin?mode=me", del);
}

std::optional<RestCall> react_to_message(std::string_view message_id, std::string_view emoji) {
  return on_id("/messages", message_id, "/reactions", [&](std::string path) {
    return post(std::move(path), Json{{"emoji", std::string(emoji)}});
  });
}

// Because "scheduled" is a fixed name under "/messages", request_family leaves this kind as it is.
RestCall scheduled_messages() { return get("/messages/scheduled"); }
RestCall schedule_message(Json body) { return post("/messages/scheduled", std::move(body)); }

std::optional<RestCall> send_scheduled_now(std::string_view scheduled_id) {
  return on_id("/messages/scheduled", scheduled_id, "/send-now",
               [](std::string path) { return post(std::move(path), Json::object()); });
}

std::optional<RestCall> delete_scheduled(std::string_view scheduled_id) {
  // Falls under the longer collection in kIdCollections, so its family is "DELETE
  // /messages/scheduled/{id}", separate from that of delete_message.
  return on_id("/messages/scheduled", scheduled_id, {}, del);
}

RestCall sticker_packs() { return get("/stickers"); }

RestCall turn_credentials() { return get("/turn-credentials"); }
RestCall call_history() { return get("/calls/history"); }
RestCall reject_call(Json body) { return post("/calls/reject", std::move(body)); }
RestCall end_call(Json body) { return post("/calls/end", std::move(body)); }

}  // namespace rest
}  // namespace zz::api
