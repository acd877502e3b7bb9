#pragma once

// Security status, active sessions, two-step verification answers and the blocked list.
// Pure functions.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/format.h"
#include "model/list_records.h"
#include "window/account_view.h"

namespace zz::account {

using Json = nlohmann::json;

// From GET "/users/security-status".
struct SecurityStatus {
  bool two_factor_enabled = false;
  std::string caption;
};
SecurityStatus read_security_status(const Json& answer);

// One row per session of GET "/users/sessions" (title = device line, subtitle = detail line,
// flag = the current session); an element with neither the "id" that ends it nor a device,
// a place, a time or the current mark is junk, skipped. Nothing for an answer that is not an
// array or a list of nothing but junk (model/record_list.h).
std::optional<std::vector<window::ListRow>> session_rows(const Json& answer, std::time_t now);

// What a session row's detail line is made of, kept beside the row so that the line can be
// made again against another day ("был активен 23:50" becomes "был активен 14.03").
struct SessionDetail {
  bool current = false;
  std::string place;        // "city, country"
  std::string last_active;  // the service's time
};
struct SessionList {
  std::vector<window::ListRow> rows;   // as session_rows makes them
  std::vector<SessionDetail> details;  // of each row
};
std::optional<SessionList> session_list(const Json& answer, std::time_t now);
// The detail line of a session, its time shown against `times`' day.
std::string session_subtitle(const SessionDetail& session, zz::model::LocalTimeFormatter& times);

// The explanation of the two-step code dialog from the request answer's "message".
std::string two_factor_request_message(const Json& answer);

// The confirmation answer: accepted only when "success" is the boolean true. Otherwise the
// dialog's error line: "error" as text when present (even empty), else "Неверный код".
struct TwoFactorConfirmReply {
  bool accepted = false;
  std::string error;
};
TwoFactorConfirmReply read_two_factor_confirm(const Json& answer);

// Picker items of GET "/users/blocked" (title = display name, subtitle = "@" + handle);
// elements without "_id" are junk, left out. Nothing for an answer that is not an array or a
// list of nothing but junk.
std::optional<std::vector<model::PickerItem>> blocked_user_items(const Json& answer);

}  // namespace zz::account
