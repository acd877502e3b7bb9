/*
 * Holds the table of privacy settings and derives from it the rows of the settings page and the
 * picker items of one setting. The user's values come in as JSON and are read through
 * privacy_value by both, so a row and its picker start from the same current value. Read receipts
 * stand outside the table, as a boolean with its own reader.
 */
#include "account/privacy.h"

#include <utility>

#include "model/json_access.h"

namespace zz::account {

namespace {

// The fields are string_views onto literals, which live as long as the program; a view of a
// temporary string would dangle in the table.
std::vector<PrivacyChoice> standard_choices() {
  return {{"everyone", "Все"}, {"contacts", "Мои контакты"}, {"nobody", "Никто"}};
}

}  // namespace

const std::vector<PrivacySettingDefinition>& privacy_table() {
  // Built once on first use and const afterwards, so pointers from find_privacy_setting stay valid
  // while the program runs.
  static const std::vector<PrivacySettingDefinition> table = {
      {"online", "Кто видит, что я в сети", standard_choices()},
      {"avatar", "Кто видит фото профиля", standard_choices()},
      {"bio", "Кто видит «О себе»", standard_choices()},
      {"calls", "Кто может мне звонить", standard_choices()},
      {"messages", "Кто может мне писать",
       {{"everyone", "Все"}, {"contacts", "Мои контакты"}, {"permission", "По запросу"}}},
      {"forwards", "Ссылка на меня при пересылке", standard_choices()},
      {"groupInvites", "Кто может добавлять в группы", standard_choices()},
  };
  return table;
}

const PrivacySettingDefinition* find_privacy_setting(std::string_view key) {
  for (const auto& setting : privacy_table()) {
    if (setting.key == key) return &setting;
  }
  return nullptr;
}

std::string privacy_value(const Json& privacy, std::string_view key) {
  const Json* v = zz::model::json_member(privacy, key);
  return v && v->is_string() ? v->get<std::string>() : std::string("everyone");
}

std::vector<window::ListRow> privacy_rows(const Json& privacy) {
  std::vector<window::ListRow> rows;
  for (const auto& setting : privacy_table()) {
    std::string current = privacy_value(privacy, setting.key);
    std::string label = "Все";
    for (const auto& choice : setting.choices) {
      if (choice.value == current) {
        label = std::string(choice.label);
        break;
      }
    }
    window::ListRow row;
    row.id = std::string(setting.key);
    row.title = std::string(setting.title);
    row.subtitle = label;
    rows.push_back(std::move(row));
  }
  return rows;
}

bool read_receipts_on(const Json& privacy) {
  const Json* v = zz::model::json_member(privacy, "readReceipts");
  return !(v && v->is_boolean() && !v->get<bool>());
}

std::vector<model::PickerItem> privacy_picker_items(const PrivacySettingDefinition& setting, const Json& privacy) {
  std::string current = privacy_value(privacy, setting.key);
  std::vector<model::PickerItem> items;
  for (const auto& choice : setting.choices) {
    model::PickerItem item;
    item.id = std::string(choice.value);
    item.title = std::string(choice.label);
    // A stored value that is not among the choices marks no item: "nobody" is a choice for "calls"
    // but not for "messages".
    if (choice.value == current) item.subtitle = "выбрано сейчас";
    items.push_back(std::move(item));
  }
  return items;
}

// The value is Json so that one body shape carries both a choice's text and the read receipts'
// boolean.
Json privacy_save_body(std::string_view key, const Json& value) {
  Json inner = Json::object();
  inner[std::string(key)] = value;
  return Json{{"settings", Json{{"privacy", inner}}}};
}

}  // namespace zz::account
