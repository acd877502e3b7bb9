#pragma once

// Every request the program sends to the service's REST API, built in one place: a function
// per endpoint gives its method, its path under the API base and its JSON body. Ids placed in
// a path are one percent-encoded segment each (id_path_segment), query values are
// percent-encoded (url_encode_component), so no value can change the route a request takes.
// A function that places an id gives nothing when the id cannot be a segment (empty, "." or
// ".."): the caller sends nothing then.
//
// The features hand a RestCall to their service interface, which sends it (api_request, the
// public sign-in POST or a multipart upload); the builders themselves send nothing. Pure
// functions, any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zz::api {

struct RestCall {
  std::string method;
  std::string path;     // begins with "/", may carry a query
  nlohmann::json body;  // null: the request carries none
};

// "METHOD /path": how traces and tests name a request.
std::string request_line(const RestCall& call);
// "METHOD /path" without the query: which request this is, whatever page or filter it asks
// for.
std::string request_kind(std::string_view method, std::string_view path);
std::string request_kind(const RestCall& call);
// The family of a kind: its id segment stands as "{id}" ("GET /chats/{id}/messages"), so that
// a page of any chat's history is one family. A failure told on the status line is over when
// a request of the same family succeeds.
std::string request_family(std::string_view kind);
// The chat a kind is about ("GET /chats/<id>/messages": the id, decoded); nothing for a
// request about no one chat.
std::optional<std::string> request_chat(std::string_view kind);

namespace rest {

using Json = nlohmann::json;

// Sign-in, sent by the public POST (no token, every status an answer). The bodies are the
// account's forms.
RestCall sign_in(Json body);
RestCall register_account(Json body);
RestCall forgot_password(Json body);
RestCall select_sign_in_method(std::string_view challenge_id, std::string_view method);
RestCall two_factor_sign_in(std::string_view user_id, std::string_view code);
RestCall finish_sign_in_challenge(std::string_view challenge_id, std::string_view code);

// Tokens and the signed-in user.
RestCall refresh_tokens(std::string_view refresh_token);
// The ending session's refresh token goes with the sign-out when there is one; {} otherwise.
RestCall sign_out(const std::optional<std::string>& refresh_token);
RestCall own_user();

// Users, privacy and security.
std::optional<RestCall> user_profile(std::string_view user_id);
// The own profile, avatar or one privacy setting: the body names what changes.
RestCall update_user(Json body);
RestCall blocked_users();
RestCall set_user_blocked(std::string_view user_id, bool blocked);
RestCall request_two_factor(bool enabled);
RestCall confirm_two_factor(bool enabled, std::string_view code);
RestCall security_status();
RestCall user_sessions();
std::optional<RestCall> end_user_session(std::string_view session_id);
RestCall end_other_sessions();

// Files: the multipart and chunked uploads (their bodies are the upload's own).
RestCall upload_file();
RestCall start_chunked_upload(Json body);
RestCall upload_chunk(std::string_view upload_id, std::uint64_t chunk_index);
RestCall complete_chunked_upload(std::string_view upload_id);

// Chats.
RestCall chat_list();
RestCall chat_folders();
RestCall new_private_chat(std::string_view user_id);
// A group or a channel (`type`); `participants` is the array of user ids.
RestCall new_group_chat(std::string_view name, Json participants, std::string_view type);
std::optional<RestCall> update_chat(std::string_view chat_id, std::string_view name, std::string_view description);
// The group photo: a multipart upload to the chat itself.
std::optional<RestCall> upload_chat_photo(std::string_view chat_id);
std::optional<RestCall> delete_chat(std::string_view chat_id);
std::optional<RestCall> chat_info(std::string_view chat_id);
// One request pins and unpins.
std::optional<RestCall> toggle_chat_pin(std::string_view chat_id);
std::optional<RestCall> clear_chat(std::string_view chat_id);
std::optional<RestCall> leave_chat(std::string_view chat_id);
// For `minutes`, or for good without.
std::optional<RestCall> mute_chat(std::string_view chat_id, std::optional<std::int64_t> minutes);
std::optional<RestCall> unmute_chat(std::string_view chat_id);
std::optional<RestCall> add_chat_member(std::string_view chat_id, std::string_view user_id);
std::optional<RestCall> remove_chat_member(std::string_view chat_id, std::string_view user_id);

// A chat's history: the newest page, the page before a message, the page around one.
std::optional<RestCall> chat_messages(std::string_view chat_id);
std::optional<RestCall> chat_messages_before(std::string_view chat_id, std::string_view message_id);
std::optional<RestCall> chat_messages_around(std::string_view chat_id, std::string_view message_id);
std::optional<RestCall> search_chat_messages(std::string_view chat_id, std::string_view query);

// People.
RestCall contacts();
RestCall add_contact(std::string_view user_id);
RestCall remove_contact(std::string_view user_id);
RestCall search_users(std::string_view query);

// Messages.
RestCall send_message(Json body);
std::optional<RestCall> edit_message(std::string_view message_id, std::string_view text);
std::optional<RestCall> delete_message(std::string_view message_id);
std::optional<RestCall> delete_message_for_me(std::string_view message_id);
std::optional<RestCall> pin_message(std::string_view message_id);
std::optional<RestCall> unpin_message_for_me(std::string_view message_id);
std::optional<RestCall> react_to_message(std::string_view message_id, std::string_view emoji);
RestCall scheduled_messages();
RestCall schedule_message(Json body);
std::optional<RestCall> send_scheduled_now(std::string_view scheduled_id);
std::optional<RestCall> delete_scheduled(std::string_view scheduled_id);
RestCall sticker_packs();

// Calls.
RestCall turn_credentials();
RestCall call_history();
// This side's ending of a call: declined or cancelled before it was answered, or hung up.
RestCall reject_call(Json body);
RestCall end_call(Json body);

}  // namespace rest
}  // namespace zz::api
