#pragma once

// The privacy settings: the table of settings and choices, the rows of the settings page,
// the picker items of one setting and the save body. Pure functions.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/list_records.h"
#include "window/account_view.h"

namespace zz::account {

using Json = nlohmann::json;

struct PrivacyChoice {
  std::string_view value;
  std::string_view label;
};
struct PrivacySettingDefinition {
  std::string_view key;
  std::string_view title;
  std::vector<PrivacyChoice> choices;
};

// The seven settings in the settings page's order.
const std::vector<PrivacySettingDefinition>& privacy_table();
const PrivacySettingDefinition* find_privacy_setting(std::string_view key);

// The stored choice of `key`: the member when it is a text, else "everyone".
std::string privacy_value(const Json& privacy, std::string_view key);

// One row per setting (id = key, subtitle = the label of the current value, "Все" when the
// value is none of the choices).
std::vector<window::ListRow> privacy_rows(const Json& privacy);

// Off only when "readReceipts" is the boolean false.
bool read_receipts_on(const Json& privacy);

// The picker items of one setting, the current choice marked "выбрано сейчас".
std::vector<model::PickerItem> privacy_picker_items(const PrivacySettingDefinition& setting, const Json& privacy);

// {"settings": {"privacy": {key: value}}}
Json privacy_save_body(std::string_view key, const Json& value);

}  // namespace zz::account
