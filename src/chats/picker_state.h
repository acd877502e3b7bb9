#pragma once

// The picker dialog's state as pure data and rules: the mode table, the search's row rebuild
// (own candidates filtered, server hits, marked rows kept) and the dialog's rows.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "chats/lists.h"
#include "model/picker_mode.h"
#include "window/chats_rows.h"

namespace zz::chats {

using model::PickerMode;

struct PickerState {
  PickerMode mode = PickerMode::chat;
  std::vector<PickerItem> all_items;
  std::vector<PickerItem> search_hits;
  std::vector<PickerItem> shown_items;
  std::vector<PickerItem> selected_items;
  std::set<std::string> selected_ids;
  std::string target_chat_id;  // "add" and "members"
  std::string search_text;     // the search field's text as last edited
  std::string context;         // what a row chooses for ("privacy": the setting's key)
  // Which opening this is: a result started for one picker leaves a later one alone.
  std::uint64_t instance = 0;
  // Each candidate's title and subtitle lower-cased, by position in all_items, made on the
  // first search and again only for a text that changed: a key press in the member list of a
  // large group then compares without lower-casing every name anew.
  mutable std::vector<model::DerivedText> lowered_titles, lowered_subtitles;
};

// What opening a mode sets on the dialog.
struct PickerModeTexts {
  std::string_view hint;
  std::string_view confirm;
  bool multi = false;
  bool name_field = false;
};
PickerModeTexts picker_mode_texts(PickerMode mode);

// The modes whose search also asks the service.
bool picker_mode_searches_service(PickerMode mode);

// The rows shown for the needle: matching candidates, then hits not yet listed, then the
// marked items not yet listed put in front (the last marked first).
std::vector<PickerItem> picker_shown_items(const PickerState& picker, std::string_view needle);

// Lower-cases the titles and subtitles of all_items[from, to) that are not yet: the opening of a
// long list does it a page per turn, so that the first key of a search only compares.
void lower_picker_texts(const PickerState& picker, std::size_t from, std::size_t to);

// One row per item: the letter from the title, the cached avatar when there is one, marked
// when selected.
std::vector<window::AvatarRow> picker_rows(const std::vector<PickerItem>& items, const std::set<std::string>& marked,
                                           const AvatarLookup& avatars);

// Marks or unmarks a row; the hint that follows ("Отмечено: N", or empty).
std::string toggle_picker_mark(PickerState& picker, const std::string& id);

}  // namespace zz::chats
