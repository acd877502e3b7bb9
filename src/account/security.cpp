/*
 * Turns the service's JSON answers about account security into captions, list rows and picker
 * items, with no state of its own. The most involved path is session_list, which builds each row
 * together with the details its subtitle is made from, so that session_subtitle can make the line
 * again later without a new request. session_rows is the same reading with the details left out.
 */
#include "account/security.h"

#include "account/profile.h"
#include "model/format.h"
#include "model/json_access.h"
#include "model/record_list.h"

namespace zz::account {

namespace {

// Skips empty parts together with their separator: "Paris" and "France" joined by ", " give
// "Paris, France", while "" and "France" give just "France". All parts empty gives an empty
// string.
std::string join_non_empty(std::initializer_list<std::string> parts, std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

}  // namespace

SecurityStatus read_security_status(const Json& answer) {
  SecurityStatus s;
  s.two_factor_enabled = zz::model::json_flag(answer, "twoFactorEnabled");
  const Json* verified = zz::model::json_member(answer, "emailVerified");
  // Only an explicit false asks for the mail to be confirmed; a missing or non-boolean value falls
  // through to the other captions. This test comes first, so its caption wins even when the flag
  // says two-step verification is on.
  if (verified && verified->is_boolean() && !verified->get<bool>()) {
    s.caption = "Сначала подтвердите почту — без этого 2FA не включить";
  } else if (s.two_factor_enabled) {
    s.caption = "Включена: при входе с нового устройства нужен код";
  } else {
    s.caption = "Выключена: включите для защиты аккаунта";
  }
  return s;
}

std::optional<SessionList> session_list(const Json& answer, std::time_t now) {
  // One formatter serves all the rows, so their times are judged against the same `now`.
  zz::model::LocalTimeFormatter times(now);
  std::vector<SessionDetail> details;
  auto rows = zz::model::read_record_list(&answer, [&](const Json& session) -> std::optional<window::ListRow> {
    window::ListRow row;
    row.id = zz::model::json_member_text(session, "id");
    row.title = join_non_empty(
        {zz::model::json_member_text(session, "deviceName"), zz::model::json_member_text(session, "clientName")},
        " · ");
    row.flag = zz::model::json_flag(session, "isCurrent");
    SessionDetail detail;
    detail.current = row.flag;
    // The current session's subtitle is a fixed text that uses neither place nor time, so they are
    // not read for it.
    if (!row.flag) {
      detail.place = join_non_empty(
          {zz::model::json_member_text(session, "city"), zz::model::json_member_text(session, "country")}, ", ");
      detail.last_active = zz::model::json_member_text(session, "lastActive");
    }
    row.subtitle = session_subtitle(detail, times);
    // Without the id that ends it and without anything its row tells, it would be a nameless
    // "Устройство" of nowhere: junk. Without the id alone it is shown, with no end button.
    if (row.id.empty() && row.title.empty() && row.subtitle.empty()) return std::nullopt;
    // Filled in only after the junk test, which relies on an empty title to recognise a record
    // that tells nothing.
    if (row.title.empty()) row.title = "Устройство";
    // Added only for a row that is returned, so details[i] keeps belonging to rows[i];
    // local_day_changed pairs them by index.
    details.push_back(std::move(detail));
    return row;
  });
  if (!rows) return std::nullopt;
  return SessionList{std::move(*rows), std::move(details)};
}

std::optional<std::vector<window::ListRow>> session_rows(const Json& answer, std::time_t now) {
  auto list = session_list(answer, now);
  if (!list) return std::nullopt;
  return std::move(list->rows);
}

std::string session_subtitle(const SessionDetail& session, zz::model::LocalTimeFormatter& times) {
  if (session.current) return "этот компьютер";
  const std::string when = times.format(session.last_active, true);
  // With the place "Paris, France" and the time "23:50" the line is "Paris, France · был активен
  // 23:50". The words are added only to a time that is not empty, and with no place either the
  // line is empty, which the junk test in session_list depends on.
  return join_non_empty({session.place, when.empty() ? std::string() : "был активен " + when}, " · ");
}

std::string two_factor_request_message(const Json& answer) {
  std::string message = zz::model::json_member_text(answer, "message");
  return message.empty() ? "Мы отправили код на почту аккаунта. Введите его ниже." : message;
}

TwoFactorConfirmReply read_two_factor_confirm(const Json& answer) {
  TwoFactorConfirmReply r;
  r.accepted = zz::model::json_flag(answer, "success");
  if (!r.accepted) {
    const Json* error = zz::model::json_member(answer, "error");
    r.error = error ? zz::model::json_text(*error) : "Неверный код";
  }
  return r;
}

std::optional<std::vector<model::PickerItem>> blocked_user_items(const Json& answer) {
  return zz::model::read_record_list(&answer, [](const Json& element) -> std::optional<model::PickerItem> {
    model::PickerItem item;
    item.id = zz::model::json_member_text(element, "_id");
    // An entry that cannot be identified is dropped before its other fields are read.
    if (item.id.empty()) return std::nullopt;
    item.title = zz::model::display_name(element);
    item.subtitle = shown_handle(zz::model::json_member_text(element, "handle"));
    item.avatar_url = zz::model::json_member_text(element, "avatar");
    return item;
  });
}

}  // namespace zz::account
