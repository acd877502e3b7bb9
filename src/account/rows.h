#pragma once

#include <string>
#include <utility>

namespace zz::account {

// One row of a list the account actions fill: the privacy and session lists of the settings
// page, the sign-in method list and the picker's items. Fields a list does not use stay empty.
struct Row {
  std::string id;
  std::string title;
  std::string subtitle;
  std::string letter;      // avatar letter
  std::string avatar_url;  // picker items only
  bool flag = false;       // the current session

  bool operator==(const Row&) const = default;
};

inline Row make_row(std::string id, std::string title, std::string subtitle = {}) {
  Row row;
  row.id = std::move(id);
  row.title = std::move(title);
  row.subtitle = std::move(subtitle);
  return row;
}

}  // namespace zz::account
