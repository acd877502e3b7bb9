/*
 * Decides which rows the picker shows and keeps its marks. picker_shown_items merges candidates,
 * hits and marked items into places rather than copies; once these are stored in shown_items, the
 * other functions reach the items through them. A change to any of the lists can leave a place
 * pointing at the wrong item, so the places must be made again before the next read. Filtering and
 * lower_picker_texts share one cache of lower-cased texts.
 */
#include "chats/picker_state.h"

#include <algorithm>
#include <functional>
#include <string_view>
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

// Neither i nor the stored place is checked: i must be below shown_items.size() and the lists
// unchanged since the rows were made.
const PickerItem& PickerState::shown(std::size_t i) const {
  const ShownItem& item = shown_items[i];
  switch (item.from) {
    case ShownItem::From::hit:
      return search_hits[item.at];
    case ShownItem::From::marked:
      return selected_items[item.at];
    case ShownItem::From::all:
      break;
  }
  return all_items[item.at];
}

// The pointer leads into one of the picker's lists and holds only until that list changes.
const PickerItem* PickerState::shown_with_id(std::string_view id) const {
  for (std::size_t i = 0; i < shown_items.size(); ++i)
    if (const PickerItem& item = shown(i); item.id == id) return &item;
  return nullptr;
}

// Example with an empty needle: candidates a, b, hits b, c and items marked d then e give e, d, a,
// b, c; the hit b is dropped because `listed` already holds it.
std::vector<ShownItem> picker_shown_items(const PickerState& picker, std::string_view needle) {
  std::vector<ShownItem> out;
  std::unordered_set<std::string_view> listed;
  // The ids are kept only when there are rows to add without repeats: for a hundred thousand
  // members they cost more than the rest.
  const bool adds_rows = !picker.search_hits.empty() || !picker.selected_items.empty();
  // Every candidate matches no needle: nothing is lower-cased, nor room made for it.
  if (needle.empty()) {
    out.reserve(picker.all_items.size() + picker.search_hits.size());
  } else {
    picker.lowered_titles.resize(picker.all_items.size());
    picker.lowered_subtitles.resize(picker.all_items.size());
  }
  for (std::size_t i = 0; i < picker.all_items.size(); ++i) {
    const PickerItem& item = picker.all_items[i];
    if (!needle.empty() && !matches_needle(item.title, picker.lowered_titles[i], needle) &&
        !matches_needle(item.subtitle, picker.lowered_subtitles[i], needle))
      continue;
    out.push_back({ShownItem::From::all, static_cast<std::uint32_t>(i)});
    if (adds_rows) listed.insert(item.id);
  }
  for (std::size_t i = 0; i < picker.search_hits.size(); ++i) {
    if (listed.insert(picker.search_hits[i].id).second)
      out.push_back({ShownItem::From::hit, static_cast<std::uint32_t>(i)});
  }
  std::vector<ShownItem> marked;
  for (std::size_t i = 0; i < picker.selected_items.size(); ++i) {
    const PickerItem& item = picker.selected_items[i];
    // An item unmarked earlier may still be in selected_items, so selected_ids decides. A marked
    // candidate that the needle filtered out is not in `listed`, and so stays visible in front.
    if (!picker.selected_ids.count(item.id) || !listed.insert(item.id).second) continue;
    marked.push_back({ShownItem::From::marked, static_cast<std::uint32_t>(i)});
  }
  // Each marked item went in front of the ones before it: the last marked first.
  out.insert(out.begin(), marked.rbegin(), marked.rend());
  return out;
}

std::uint64_t hash_shown_ids(const PickerState& picker, std::size_t count) {
  count = std::min(count, picker.shown_items.size());
  // Each id is mixed in before a multiplication, so the same ids in another order normally give
  // another hash. std::hash may differ between program runs, so the value serves only for
  // comparing within one.
  std::uint64_t h = 1469598103934665603ULL;
  for (std::size_t i = 0; i < count; ++i)
    h = (h ^ std::hash<std::string_view>()(picker.shown(i).id)) * 1099511628211ULL;
  return h ^ count;
}

void lower_picker_texts(const PickerState& picker, std::size_t from, std::size_t to) {
  to = std::min(to, picker.all_items.size());
  // Room only up to this page: made for every candidate at once, the first page of a hundred
  // thousand members would hold the window for tens of milliseconds on fresh memory alone.
  if (picker.lowered_titles.size() < to) {
    picker.lowered_titles.resize(to);
    picker.lowered_subtitles.resize(to);
  }
  const auto lower = [](const std::string& t) { return model::unicode_lower(t); };
  for (std::size_t i = from; i < to; ++i) {
    picker.lowered_titles[i].of(picker.all_items[i].title, lower);
    picker.lowered_subtitles[i].of(picker.all_items[i].subtitle, lower);
  }
}

std::vector<window::AvatarRow> picker_rows(const PickerState& picker, std::size_t from, std::size_t to,
                                           const AvatarLookup& avatars) {
  std::vector<window::AvatarRow> rows;
  // `from` must not exceed `to`, as the difference is unsigned.
  rows.reserve(to - from);
  for (std::size_t i = from; i < to; ++i) {
    const PickerItem& item = picker.shown(i);
    window::AvatarRow row;
    row.id = item.id;
    row.letter = model::avatar_letter(item.title);
    row.title = model::shown_name(item.title);
    row.subtitle = item.subtitle;
    std::tie(row.avatar, row.has_avatar) = avatar_of(item.avatar_url, avatars);
    // selected_ids alone decides, so a marked candidate or hit shows its mark too.
    row.marked = picker.selected_ids.count(item.id) > 0;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string toggle_picker_mark(PickerState& picker, const std::string& id) {
  // The erase doubles as the test: 0 removed means the id was not marked and is marked now.
  // Unmarking leaves the item in selected_items, where picker_shown_items passes over it.
  if (picker.selected_ids.erase(id) == 0) {
    picker.selected_ids.insert(id);
    // Found before the marked items change, which the rows shown may name.
    PickerItem item{id, "", "", ""};
    if (const PickerItem* shown = picker.shown_with_id(id)) item = *shown;
    // Drops the item an earlier mark left, so the id is there once and moves to the end, which is
    // shown first.
    std::erase_if(picker.selected_items, [&](const PickerItem& i) { return i.id == id; });
    picker.selected_items.push_back(std::move(item));
  }
  if (picker.selected_ids.empty()) return "";
  return "Отмечено: " + std::to_string(picker.selected_ids.size());
}

}  // namespace zz::chats
