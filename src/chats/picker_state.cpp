#include "chats/picker_state.h"

#include <algorithm>
#include <tuple>
#include <unordered_set>

#include "model/json_access.h"
#include "model/text.h"

namespace zz::chats {

PickerModeTexts picker_mode_texts(PickerMode mode) {
  switch (mode) {
    case PickerMode::chat:
      return {"Найдите человека по имени, @ссылке или числовому ID.", "", false, false};
    case PickerMode::group:
      return {"Отметьте участников. Добавить людей можно и позже.", "Создать группу", true, true};
    case PickerMode::channel:
      return {"Подписчиков можно отметить сразу или пригласить позже.", "Создать канал", true, true};
    case PickerMode::add:
      return {"Отметьте, кого добавить в группу.", "Добавить", true, false};
    default:
      return {};
  }
}

bool picker_mode_searches_service(PickerMode mode) {
  return mode == PickerMode::add || mode == PickerMode::chat || mode == PickerMode::group ||
         mode == PickerMode::channel || mode == PickerMode::message_search;
}

std::vector<PickerItem> picker_shown_items(const PickerState& picker, std::string_view needle) {
  std::vector<PickerItem> out;
  std::unordered_set<std::string> listed;
  // The ids are kept only when there are rows to add without repeats: for a hundred thousand
  // members they cost more than the rest.
  const bool adds_rows = !picker.search_hits.empty() || !picker.selected_items.empty();
  picker.lowered_titles.resize(picker.all_items.size());
  picker.lowered_subtitles.resize(picker.all_items.size());
  for (std::size_t i = 0; i < picker.all_items.size(); ++i) {
    const PickerItem& item = picker.all_items[i];
    if (!matches_needle(item.title, picker.lowered_titles[i], needle) &&
        !matches_needle(item.subtitle, picker.lowered_subtitles[i], needle))
      continue;
    out.push_back(item);
    if (adds_rows) listed.insert(item.id);
  }
  for (const PickerItem& hit : picker.search_hits) {
    if (listed.insert(hit.id).second) out.push_back(hit);
  }
  for (const PickerItem& marked : picker.selected_items) {
    if (!picker.selected_ids.count(marked.id) || !listed.insert(marked.id).second) continue;
    out.insert(out.begin(), marked);
  }
  return out;
}

void lower_picker_texts(const PickerState& picker, std::size_t from, std::size_t to) {
  picker.lowered_titles.resize(picker.all_items.size());
  picker.lowered_subtitles.resize(picker.all_items.size());
  const auto lower = [](const std::string& t) { return model::unicode_lower(t); };
  for (std::size_t i = from; i < std::min(to, picker.all_items.size()); ++i) {
    picker.lowered_titles[i].of(picker.all_items[i].title, lower);
    picker.lowered_subtitles[i].of(picker.all_items[i].subtitle, lower);
  }
}

std::vector<window::AvatarRow> picker_rows(const std::vector<PickerItem>& items, const std::set<std::string>& marked,
                                           const AvatarLookup& avatars) {
  std::vector<window::AvatarRow> rows;
  rows.reserve(items.size());
  for (const PickerItem& item : items) {
    window::AvatarRow row;
    row.id = item.id;
    row.letter = model::avatar_letter(item.title);
    row.title = model::shown_name(item.title);
    row.subtitle = item.subtitle;
    std::tie(row.avatar, row.has_avatar) = avatar_of(item.avatar_url, avatars);
    row.marked = marked.count(item.id) > 0;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string toggle_picker_mark(PickerState& picker, const std::string& id) {
  if (picker.selected_ids.erase(id) == 0) {
    picker.selected_ids.insert(id);
    std::erase_if(picker.selected_items, [&](const PickerItem& i) { return i.id == id; });
    PickerItem item{id, "", "", ""};
    for (const PickerItem& shown : picker.shown_items) {
      if (shown.id == id) {
        item = shown;
        break;
      }
    }
    picker.selected_items.push_back(std::move(item));
  }
  if (picker.selected_ids.empty()) return "";
  return "Отмечено: " + std::to_string(picker.selected_ids.size());
}

}  // namespace zz::chats
