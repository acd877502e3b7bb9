/*
 * Turns a menu key into a question, a request and, once the service has answered, a change of the
 * chat's record. A key with a question stops at the confirmation dialog; others go straight to
 * run, which reads the chat's present state, builds the request and sends it. The answer reaches
 * apply with the same key and the state read before sending, so the store and the toast change
 * only after success.
 */
#include "chats/chat_actions.h"

#include <charconv>

#include "api/rest_calls.h"
#include "api/url_encoding.h"
#include "window/chats_view.h"

namespace zz::chats {

namespace {

// "mute-<n>": the minutes when n is a signed decimal above 0 within 64 bits.
std::optional<std::int64_t> mute_minutes(std::string_view key) {
  // The caller has checked the five-character prefix; substr would throw on a key shorter than
  // that.
  std::string_view number = key.substr(5);
  // from_chars takes a minus sign but no plus, so the plus is dropped first: "mute-+30" gives 30.
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  if (number.empty()) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // Both tests are needed: ec catches text with no digits and values past 64 bits, while the end
  // test catches a tail, as in "mute-30x", where parsing stops after 30.
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  if (value <= 0) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ActionQuestion> chat_action_question(const std::string& key) {
  if (key == "delete") return ActionQuestion{"Удалить чат из списка? Историю нельзя будет вернуть.", "Удалить"};
  if (key == "clear")
    return ActionQuestion{"Очистить историю этого чата у вас? Сообщения останутся у собеседника.", "Очистить"};
  if (key == "leave")
    return ActionQuestion{"Покинуть группу или канал? Вернуться можно только по приглашению.", "Покинуть"};
  return std::nullopt;
}

std::optional<api::RestCall> chat_action_request(const std::string& key, const std::string& chat_id,
                                                 const std::string& partner_id, bool was_blocked) {
  // Every action is about the chat: none for an id the service cannot be asked about.
  if (!api::id_path_segment(chat_id)) return std::nullopt;
  if (key == "pin") return api::rest::toggle_chat_pin(chat_id);
  if (key == "clear") return api::rest::clear_chat(chat_id);
  if (key == "delete") return api::rest::delete_chat(chat_id);
  if (key == "leave") return api::rest::leave_chat(chat_id);
  if (key == "unmute") return api::rest::unmute_chat(chat_id);
  // A malformed or non-positive number does not cancel the action: "mute-0" still makes a mute
  // request, with no minutes given.
  if (key.rfind("mute-", 0) == 0) return api::rest::mute_chat(chat_id, mute_minutes(key));
  // Blocking is a toggle addressed to the partner, not the chat: the request asks for the opposite
  // of the state passed in.
  if (key == "block") return api::rest::set_user_blocked(partner_id, !was_blocked);
  return std::nullopt;
}


void ChatActions::menu_action(const std::string& key) {
  const std::optional<std::string> open = ctx_.open_chat_id();
  if (!open || open->empty()) return;
  const std::string& chat_id = *open;
  if (auto question = chat_action_question(key)) {
    ctx_.shell.ask_confirmation("chat-" + key, chat_id, question->question, question->confirm);
    return;
  }
  run(key, chat_id);
}

void ChatActions::run(const std::string& key, const std::string& chat_id) {
  auto index = ctx_.chats.index_of(chat_id);
  // The chat may have left the list while its question was open; then nothing is sent.
  if (!index) return;
  const model::ChatEntry& chat = ctx_.chats[*index];
  // The flags are copied because the answer comes later, when this reference into the store may no
  // longer hold.
  const bool was_pinned = chat.is_pinned;
  const bool was_blocked = chat.blocked_by_me;
  auto request = chat_action_request(key, chat_id, chat.partner_id, was_blocked);
  if (!request) return;
  // The open chat goes with its answer: the focus goes now where it will rest then.
  if ((key == "delete" || key == "leave") && ctx_.open_chat_id() == chat_id) ctx_.view.open_chat_leaving();
  ctx_.send(std::move(*request), [this, key, chat_id, was_pinned, was_blocked](api::ApiResult<Json> result) {
    apply(key, chat_id, was_pinned, was_blocked, result);
  });
}

void ChatActions::apply(const std::string& key, const std::string& chat_id, bool was_pinned,
                                     bool was_blocked, const api::ApiResult<Json>& result) {
  if (!result.ok()) {
    ctx_.show_failure(result.error());
    return;
  }
  if (key.rfind("mute-", 0) == 0 || key == "unmute") {
    // Any mute key sets the flag, whatever its duration; only "unmute" clears it.
    ctx_.chats.change(chat_id, ChatField::flags, [&](model::ChatEntry& c) { c.is_muted = key != "unmute"; });
    ctx_.shell.show_toast(key == "unmute" ? "Уведомления включены" : "Уведомления чата выключены");
  } else if (key == "pin") {
    // The list is sorted again by the store.
    ctx_.chats.change(chat_id, ChatField::flags, [&](model::ChatEntry& c) { c.is_pinned = !was_pinned; });
    ctx_.shell.show_toast(was_pinned ? "Чат откреплён" : "Чат закреплён");
  } else if (key == "block") {
    // The new value comes from the state the request was built on, not from the record as it is
    // now, so it matches what the service was asked for.
    ctx_.chats.change(chat_id, ChatField::flags, [&](model::ChatEntry& c) { c.blocked_by_me = !was_blocked; });
    ctx_.shell.show_toast(was_blocked ? "Пользователь разблокирован" : "Пользователь заблокирован");
  } else if (key == "clear") {
    // The open chat's view empties itself when told.
    ctx_.chats.clear_history(chat_id);
    ctx_.shell.show_toast("История очищена");
  } else if (key == "leave" || key == "delete") {
    // The open chat's view closes itself when told; the list loses its row.
    ctx_.chats.remove(chat_id);
    ctx_.shell.show_toast(key == "leave" ? "Вы покинули чат" : "Чат удалён");
  }
}

}  // namespace zz::chats
