/*
 * Recognises system messages and writes each as a readable Russian line. system_message_text asks
 * is_system_message first, takes a code from the content or, when that is blank, from the pin
 * action, gathers the names, and then tries the fixed texts, the actor texts and the codes with a
 * branch of their own. A code that matches none is shown with its prefix stripped. pin_target_text
 * words the object of the two pin lines, and fill puts values into the templates.
 */
#include "model/system_text.h"

#include <string_view>
#include <utility>
#include <nlohmann/json.hpp>

#include "model/text.h"

namespace zz::model {

namespace {

// Fills each "{}" of `format` with the next value, in order.
std::string fill(std::string_view format, std::initializer_list<std::string_view> values) {
  std::string out;
  auto value = values.begin();
  while (true) {
    // The search runs only on what is left of `format`, so a value that itself contains "{}" is
    // copied as it is and never filled. Holes without a value stay in the text, and values without
    // a hole are ignored.
    const std::size_t hole = format.find("{}");
    if (hole == std::string_view::npos || value == values.end()) break;
    out.append(format.substr(0, hole));
    out.append(*value++);
    format.remove_prefix(hole + 2);
  }
  out.append(format);
  return out;
}

// Codes whose text takes no values.
constexpr std::pair<std::string_view, std::string_view> kFixedTexts[] = {
    {"sys_msg_created", "Чат создан"},
    {"sys_msg_renamed", "Название чата изменено"},
    {"sys_msg_avatar_changed", "Фото чата обновлено"},
    {"sys_msg_added", "Участник добавлен"},
    {"sys_msg_removed", "Участник удалён"},
    {"sys_msg_left", "Покинул чат"},
    {"sys_msg_joined", "Присоединился к чату"},
    {"sys_msg_promoted", "Назначен администратором"},
    {"sys_msg_demoted", "Права администратора сняты"},
    {"sys_call_incoming", "Входящий звонок"},
    {"sys_call_outgoing", "Исходящий звонок"},
    {"sys_call_missed", "Пропущенный звонок"},
    {"sys_call_missed_incoming", "Пропущенный звонок"},
    {"sys_call_missed_outgoing", "Неотвеченный исходящий звонок"},
    {"sys_call_declined", "Звонок отклонён"},
    {"sys_call_rejected", "Звонок отклонён"},
    {"sys_call_canceled", "Отменённый звонок"},
    {"sys_call_cancelled", "Отменённый звонок"},
    {"sys_call_ended", "Звонок завершён"},
    {"sys_call_completed", "Звонок завершён"},
    {"sys_call_audio", "Аудиозвонок"},
    {"sys_call_video", "Входящий видеозвонок"},
    {"sys_call_video_incoming", "Входящий видеозвонок"},
    {"sys_call_video_outgoing", "Исходящий видеозвонок"},
    {"sys_call_video_missed", "Пропущенный видеозвонок"},
    {"sys_call_group", "Групповой звонок"},
    {"sys_call_group_video", "Групповой видеозвонок"},
    {"sys_group_call_started", "Начался групповой звонок"},
    {"sys_group_call_ended", "Групповой звонок завершён"},
    {"sys_group_call_invite", "Приглашение в групповой звонок"},
    {"sys_broadcast_started", "Начался эфир"},
    {"sys_broadcast_ended", "Эфир завершён"},
};

// Codes whose text names the member who acted.
constexpr std::pair<std::string_view, std::string_view> kActorTexts[] = {
    {"sys_join", "Новый участник: {} (по ID)"},
    {"sys_join_link", "Новый участник: {} (по ссылке)"},
    {"sys_join_approved", "Новый участник: {} (заявка одобрена)"},
    {"sys_leave", "{} покинул(а) группу"},
    {"sys_group_create", "{} создал(а) группу"},
    {"sys_group_avatar", "{} изменил(а) фото группы"},
};

// `prefix` must not be empty: every text starts with an empty one, and the loop would not end.
std::string_view strip_leading_repeats(std::string_view s, std::string_view prefix) {
  while (s.starts_with(prefix)) s.remove_prefix(prefix.size());
  return s;
}

}  // namespace

std::string pin_target_text(const Json& meta) {
  const std::string raw_quote = html_unescape(first_text_of_keys(meta, {"targetText", "newValue"}));
  std::string quote;
  // Joining the words with single spaces turns line breaks and runs of white space into one space,
  // so the quote fits inside a one-line text.
  for (std::string_view word : split_white_space(raw_quote)) {
    if (!quote.empty()) quote.push_back(' ');
    quote.append(word);
  }
  // A quote of 72 characters stays whole; one of 73 is cut to 69, and the three dots bring it back
  // to 72.
  if (utf8_length(quote) > 72) quote = std::string(utf8_prefix(quote, 69)) + "...";
  const std::string file_name = first_text_of_keys(meta, {"targetFileName"});
  const std::string kind = unicode_lower(first_text_of_keys(meta, {"targetType"}));

  if (kind == "text") return quote.empty() ? "сообщение" : fill("«{}»", {quote});
  if (kind == "file") return file_name.empty() ? "файл" : fill("файл «{}»", {file_name});
  if (kind == "poll") return "опрос";
  if (kind == "image") return "фото";
  if (kind == "video") return "видео";
  if (kind == "voice" || kind == "audio" || kind == "p2p_audio") return "голосовое сообщение";
  if (kind == "sticker") return "стикер";
  if (kind == "p2p_video" || kind == "video_note") return "видеокружок";
  // A missing or unknown type still shows the quote, but without the «» that a text gets.
  return quote.empty() ? "сообщение" : quote;
}

bool is_system_message(const Json& message) {
  return is_system_message_of(json_member(message, "type"), json_member(message, "content"),
                              json_member(message, "systemMeta"));
}

bool is_system_message_of(const Json* type, const Json* content, const Json* meta) {
  // Only texts can read "system" or start with "sys_": other values are printed as JSON
  // ("42", "[...]", "{...}") and never do.
  if (type && type->is_string() && type->get_ref<const std::string&>() == "system") return true;
  // Content that starts with "sys_" after white space is enough, whatever the type says: in "
  // sys_join" the skipping stops at 2 and the test runs from there.
  if (content && content->is_string()) {
    // Only the start matters: white space is skipped up to the first other character.
    const std::string& text = content->get_ref<const std::string&>();
    std::size_t pos = 0;
    // A first byte that starts no white space (every ordinary text) ends the skipping at once.
    const unsigned char first = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
    // In UTF-8, 0xC2 leads U+0080 to U+00BF, where the no-break space is, and 0xE1 to 0xE3 lead
    // U+1000 to U+3FFF, where the wider Unicode spaces are. Cyrillic letters start with other
    // bytes, so Russian text skips the loop.
    const bool may_skip = (first >= 0x09 && first <= 0x0D) || first == 0x20 || first == 0xC2 ||
                          (first >= 0xE1 && first <= 0xE3);
    while (may_skip && pos < text.size()) {
      std::size_t next = pos;
      if (!is_white_space(utf8_next(text, next))) break;
      // `pos` moves only past a character known to be white space, so it ends on the first other
      // one or at the end of the text.
      pos = next;
    }
    if (std::string_view(text).substr(pos).starts_with("sys_")) return true;
  }
  // A pin or unpin action marks the message as a system one even when its type and content do not.
  const Json* action = meta ? json_member(*meta, "action") : nullptr;
  if (!action || !action->is_string()) return false;
  const std::string lower = unicode_lower(action->get_ref<const std::string&>());
  return lower == "pin" || lower == "unpin";
}

std::optional<std::string> system_message_text(const Json& message) {
  // Nothing means an ordinary message; a system message with blank content and no pin action gives
  // an empty string instead.
  if (!is_system_message(message)) return std::nullopt;
  std::string code(trim_white_space(first_text_of_keys(message, {"content"})));
  static const Json kNoMeta;
  const Json* meta_member = json_member(message, "systemMeta");
  // The static null value lets `meta` be a reference whether or not the message has the member.
  const Json& meta = meta_member ? *meta_member : kNoMeta;
  const std::string action = unicode_lower(first_text_of_keys(meta, {"action"}));

  // The action supplies a code only when the content has none, so a code that was sent takes
  // precedence. Both codes made here are matched near the end.
  if (code.empty() && action == "pin") code = "sys_msg_pinned";
  if (code.empty() && action == "unpin") code = "sys_msg_unpinned";

  std::string actor = html_unescape(first_text_of_keys(meta, {"actorName"}));
  if (actor.empty()) {
    // The sender is asked only when the meta names no actor.
    if (const Json* sender = json_member(message, "sender"); sender && sender->is_object())
      actor = display_name(*sender);
  }
  // The names stand inside the line's own words: shown as every name is.
  actor = actor.empty() ? "Участник" : shown_name(actor);
  std::string target = html_unescape(first_text_of_keys(meta, {"targetName"}));
  // This fallback is in the object case because the target follows a verb, as in «исключил(а)
  // участника»; the actor's fallback is the subject form.
  target = target.empty() ? "участника" : shown_name(target);
  const std::string new_value = html_unescape(first_text_of_keys(meta, {"newValue"}));

  // Codes are compared whole and in their own letter case, unlike the action, which was
  // lower-cased above.
  for (const auto& [known, text] : kFixedTexts)
    if (code == known) return std::string(text);
  for (const auto& [known, format] : kActorTexts)
    if (code == known) return fill(format, {actor});
  if (code == "sys_user_add") return fill("{} добавил(а) {}", {actor, target});
  if (code == "sys_user_kick") return fill("{} исключил(а) {}", {actor, target});
  if (code == "sys_group_rename") {
    return new_value.empty() ? fill("{} изменил(а) название группы", {actor})
                             : fill("{} изменил(а) название группы на «{}»", {actor, new_value});
  }
  if (code == "sys_group_desc") {
    // An empty new value reads as a removed description; otherwise the line says only that it
    // changed and does not quote it.
    return new_value.empty() ? fill("{} удалил(а) описание группы", {actor})
                             : fill("{} изменил(а) описание группы", {actor});
  }
  // The temporary string from pin_target_text lives until the end of this full expression, so the
  // view that fill gets of it stays valid.
  if (code == "sys_msg_pinned") return fill("{} закрепил(а) {}", {actor, pin_target_text(meta)});
  if (code == "sys_msg_unpinned") return fill("{} открепил(а) {}", {actor, pin_target_text(meta)});

  // Unknown codes (and ordinary text sent as a system message) shown in readable form.
  std::string_view rest = strip_leading_repeats(code, "sys_msg_");
  // The longer prefix has to go first: taking "sys_" off "sys_msg_poll_closed" first would leave
  // "msg_poll_closed", while this order ends in "poll closed".
  rest = strip_leading_repeats(rest, "sys_");
  std::string readable(rest);
  // The change is made in a copy, since `rest` is only a view into `code`. Underscores in ordinary
  // text become spaces too.
  for (char& ch : readable)
    if (ch == '_') ch = ' ';
  return readable;
}

}  // namespace zz::model
