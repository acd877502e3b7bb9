#pragma once

// The one picker dialog every feature uses: its candidates, search and marks are kept here.
// The new-chat modes (chat, group, channel) and adding members are served here; every other
// mode by the handler its feature sets, which gets the row and the picker's context.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "chats/chat_list.h"
#include "chats/chats_context.h"
#include "chats/picker_state.h"

namespace zz::chats {

class ChatPicker {
 public:
  ChatPicker(ChatsContext& ctx, ChatList& list);

  using Activation = std::function<void(const std::string& row_id, const std::string& context)>;
  void set_mode_handler(PickerMode mode, Activation handler);
  // Told of the chat that gained members through the picker (some or all of those asked).
  void set_members_added(std::function<void(const std::string& chat_id)> added) { members_added_ = std::move(added); }

  void open(PickerMode mode, const std::string& title, std::vector<PickerItem> items);
  void close();
  // The open picker this feature keeps; nothing while closed or while another one is shown.
  const PickerState* picker() const;
  // The row of the open picker with that id, as shown.
  const PickerItem* shown_item(const std::string& row_id) const;
  void set_target(const std::string& chat_id);
  void set_context(const std::string& context);
  // New candidates for the open picker (a list loaded after opening), filtered by its search.
  void set_items(std::vector<PickerItem> items);
  // The same for the picker of that opening (PickerState::instance) only, while it is open.
  void set_items_of(std::uint64_t instance, std::vector<PickerItem> items);
  // The new-chat modes' candidates again (the contacts were loaded).
  void refresh_candidates();
  // The rows again (a picture arrived).
  void refresh_rows();
  // The session ended: the dialog closes, whichever feature opened it, and nothing of it stays
  // (its loading state included).
  void session_ended();

  // A row click (the window defers it by one turn), a search edit, the confirm button.
  void item_activated(const std::string& row_id);
  void search_edited(const std::string& text);
  // The name of a new group or channel as typed.
  void name_edited(const std::string& text);
  // The search field shows `text` and the rows follow it, as if typed.
  void show_search(const std::string& text);
  // The line under the search and the loading state, for the features whose pickers these are.
  void set_hint(const std::string& text);
  std::string hint() const;
  void set_busy(bool busy);
  void submit();

  // "Новый чат", "Новая группа", "Новый канал"; a private chat with someone (the one listed,
  // else created by the service); a chat the service created: first, on the chats tab, open.
  // `answered` runs just before the chat opens or its failure is told: at once for a chat
  // listed, at the service's answer for one it makes (not when the session has ended).
  void open_new_chat_picker(const std::string& kind);
  void open_private_chat_with(const std::string& user_id, const std::string& name,
                              const std::function<void()>& answered = {});
  void apply_created_chat(const Json& answer);

 private:
  struct AddOutcome {
    std::size_t asked = 0;
    std::size_t added = 0;
    std::string last_error;
    bool expired = false;
  };
  PickerState* open_picker_state();
  // The picker of that opening, if it is still the one shown.
  PickerState* picker_of(std::uint64_t instance);
  void start_search(const std::string& query, PickerMode mode, std::uint64_t generation);
  void apply_search(std::uint64_t generation, const api::ApiResult<Json>& result);
  void apply_added(std::uint64_t instance, std::uint64_t generation, const AddOutcome& out);
  // Writes the shown items' rows into the dialog's list: at least `at_least` of them at once
  // (rows the list holds already, so that it keeps its place), at least a page; the rest a page
  // per turn of the event loop (write_page), after the rows shown. A hundred thousand members
  // made into rows in one turn held the window for half a second.
  void write_rows(std::size_t at_least);
  // The rows of a page of the shown items from `from` on, in place of the rows written there or
  // added after them; then the next page in the next turn, while `fill` is the last whole write.
  void write_page(std::uint64_t fill, std::size_t from);

  ChatsContext& ctx_;
  ChatList& list_;
  std::optional<PickerState> picker_;
  std::uint64_t picker_instances_ = 0;
  // Raised by every search edit and never reset: a timer or answer of an earlier edit, or of
  // an earlier picker, finds it moved on.
  std::uint64_t search_generation_ = 0;
  std::map<PickerMode, Activation> handlers_;
  std::function<void(const std::string& chat_id)> members_added_;
  // Raised by every whole write of the rows: a page still to add of an earlier one is dropped.
  std::uint64_t row_fills_ = 0;
  std::size_t rows_written_ = 0;  // of the shown items, by the last whole write and its pages
};

}  // namespace zz::chats
