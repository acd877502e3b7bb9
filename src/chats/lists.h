#pragma once

// The rows the chats view shows for the side lists, made from the entries of
// chats/list_entries.h. Only the chats feature (and the whole-window code) includes this
// header: it names the chats view's rows, so it changes with them.

#include <cstddef>
#include <string_view>
#include <vector>

#include "chats/list_entries.h"
#include "model/chat.h"
#include "window/chats_rows.h"

namespace zz::chats {

window::ChatRow make_chat_row(const model::ChatEntry& chat, const AvatarLookup& avatars);
// The same into an existing row, whose texts keep their storage.
void assign_chat_row(window::ChatRow& row, const model::ChatEntry& chat, const AvatarLookup& avatars);
// The row's avatar alone (none without a lookup).
void assign_chat_avatar(window::ChatRow& row, const model::ChatEntry& chat, const AvatarLookup& avatars);
// `rows` becomes the rows of the chats at `shown`; rows already there are written over in
// place (a list refilled on every key press keeps its texts' storage instead of making it anew).
// With `spare`, rows the list no longer needs wait there, storage and all, for when it grows
// again (a folder switch away and back makes no texts anew).
void fill_chat_rows(std::vector<window::ChatRow>& rows, model::ChatRange chats, const std::vector<std::size_t>& shown,
                    const AvatarLookup& avatars, std::vector<window::ChatRow>* spare = nullptr);
// read_chat_list_answer over a text read as it arrives, and `rows` get each chat's row (without
// its avatar) in the records' order: made as each chat is read, they and the chat's texts cost
// nothing after the text's last byte while the reading keeps up with the download. Cleared on
// an error.
api::ApiResult<std::vector<model::ChatEntry>> read_chat_list_answer(model::TextFeed& text, std::string_view own_user_id,
                                                                    std::vector<window::ChatRow>& rows);
// Sample rows of the chat list, made by make_chat_row from sample records: every kind, mark and
// badge a row shows, for the window to make out of sight before the first list arrives.
std::vector<window::ChatRow> chat_row_samples();
std::vector<window::FolderTabRow> folder_tab_rows(const std::vector<ChatFolder>& folders);

// The contacts whose name or status line holds the needle, in their order.
std::vector<window::AvatarRow> contact_rows(const std::vector<ContactEntry>& contacts, std::string_view needle,
                                            const AvatarLookup& avatars);

std::vector<window::CallLogRow> call_log_rows(const std::vector<CallLogEntry>& calls, const AvatarLookup& avatars);

}  // namespace zz::chats
