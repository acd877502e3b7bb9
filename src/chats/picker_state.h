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

// A row shown: an item of one of the picker's lists, by its place there.
struct ShownItem {
  enum class From : std::uint8_t { all, hit, marked };
  From from = From::all;
  std::uint32_t at = 0;
};

struct PickerState {
  PickerMode mode = PickerMode::chat;
  std::vector<PickerItem> all_items;
  std::vector<PickerItem> search_hits;
  std::vector<PickerItem> selected_items;
  // The rows shown, in order, as places in the lists above: showing or filtering the members
  // of a group of a hundred thousand copies none of them. Made again (picker_shown_items)
  // whenever one of the lists changes, before they are read.
  std::vector<ShownItem> shown_items;
  // The shown rows' ids hashed in order: whether rows made again show the same items.
  std::uint64_t shown_ids_hash = 0;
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

  const PickerItem& shown(std::size_t i) const;
  // The item shown with that id; nullptr when none is.
  const PickerItem* shown_with_id(std::string_view id) const;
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
std::vector<ShownItem> picker_shown_items(const PickerState& picker, std::string_view needle);
// What `shown_ids_hash` keeps of the rows shown now (of the first `count` of them).
std::uint64_t hash_shown_ids(const PickerState& picker, std::size_t count = SIZE_MAX);

// Lower-cases the titles and subtitles of all_items[from, to) that are not yet: the opening of a
// long list does it a page per turn, so that the first key of a search only compares.
void lower_picker_texts(const PickerState& picker, std::size_t from, std::size_t to);

// One row per item shown in [from, to): the letter from the title, the cached avatar when
// there is one, marked when selected.
std::vector<window::AvatarRow> picker_rows(const PickerState& picker, std::size_t from, std::size_t to,
                                           const AvatarLookup& avatars);

// Marks or unmarks a row; the hint that follows ("Отмечено: N", or empty).
std::string toggle_picker_mark(PickerState& picker, const std::string& id);

}  // namespace zz::chats
