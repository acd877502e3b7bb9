#pragma once

// The side lists' entries and the pure functions over them: reading the service's answers
// (chats, folders, contacts, call history), their fixed orders, the one search needle of every
// list, the chat filter, the picker's candidates and the sticker paths. Nothing here keeps
// state or names a window type: other features (messages' pickers and stickers) include it
// without being rebuilt when the chats view changes. The rows the window shows are made in
// chats/lists.h. Both are defined in lists.cpp (the answers read, the chat order),
// chat_filter.cpp (search, folders) and list_rows.cpp (the rows).

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/api_error.h"
#include "model/chat.h"
#include "model/list_records.h"

namespace zz::model {
class TextFeed;
}  // namespace zz::model

namespace zz::chats {

using Json = nlohmann::json;

// The image-store key of a cached avatar, or nothing (then the row shows its letter and the
// lookup may start a download).
using AvatarLookup = std::function<std::optional<std::string>(const std::string& url)>;

// The cached picture of an avatar URL: (image-store key, shown); ("", false) without one.
std::pair<std::string, bool> avatar_of(const std::string& url, const AvatarLookup& avatars);

// --- Search

// Trimmed (Unicode White_Space) and lower-cased: what every side list and picker matches.
std::string search_needle(std::string_view text);
// True when the lower-cased text contains the needle (an empty needle is in every text).
bool matches_needle(std::string_view text, std::string_view needle);
// The same, with the lower-cased text kept in `lowered` until the text changes.
bool matches_needle(const std::string& text, model::DerivedText& lowered, std::string_view needle);

// --- Chats

struct ChatFolder {
  std::string title;
  std::string kind;  // "all", "unread", "personal", "groups", "channels", "bots", "custom", ...
  std::vector<std::string> chat_ids;  // "custom" only
  bool operator==(const ChatFolder&) const = default;
};

// "Все", "Непрочитанные", "Личное", "Группы", "Каналы".
std::vector<ChatFolder> default_folders();

// The array of an answer (itself, or its "chats"), read and sorted; id-less chats skipped.
std::vector<model::ChatEntry> read_chat_list(const Json& answer, std::string_view own_user_id);
// The text of a "/chats" answer read for the list as it goes, with no tree of the whole answer:
// the records read_chat_list makes of its tree, the text freed (the texts a search matches are
// made by the first search, not for every chat ahead of one). An error passes
// through; a text without a list of chats, not JSON or nested past the bound, or a list of
// nothing but junk (no chat with an id), is a malformed answer.
api::ApiResult<std::vector<model::ChatEntry>> read_chat_list_answer(api::ApiResult<std::string> answer,
                                                                    std::string_view own_user_id);
// The same over a text read as it arrives (waiting for it): a text cut short is malformed.
api::ApiResult<std::vector<model::ChatEntry>> read_chat_list_answer(model::TextFeed& text,
                                                                    std::string_view own_user_id);
// Pinned first, then the latest activity first (byte order; an empty time last); stable.
void sort_chat_list(std::vector<model::ChatEntry>& chats);
void sort_chat_list(std::vector<std::unique_ptr<model::ChatEntry>>& chats);
// The same for a list in that order but for the chats at `moved` (their times changed): those
// are taken out and put in their places, the chats around them moving once at most, the rest
// staying where they are (sorting 100 000 records anew for one moved chat rebuilt the list);
// a moved chat goes after the others of its time. Many moved chats sort the list.
void place_moved_chats(std::vector<model::ChatEntry>& chats, std::vector<std::size_t> moved);
void place_moved_chats(std::vector<std::unique_ptr<model::ChatEntry>>& chats, std::vector<std::size_t> moved);
// The same two for an order of records kept apart from them: `order` names places in `held`.
void sort_chat_slots(const std::vector<std::unique_ptr<model::ChatEntry>>& held, std::vector<std::uint32_t>& order);
void place_moved_chat_slots(const std::vector<std::unique_ptr<model::ChatEntry>>& held,
                            std::vector<std::uint32_t>& order, std::vector<std::size_t> moved);

// The folders of a "/chat-folders" answer; empty when it names none (then nothing changes).
std::vector<ChatFolder> read_chat_folders(const Json& answer);

// Whether a chat passes the selected folder (the needle empty).
bool chat_in_folder(const model::ChatEntry& chat, const ChatFolder& folder);
// Whether one chat is shown, by the same rules as the whole list below.
bool chat_visible(const model::ChatEntry& chat, std::string_view needle, const std::vector<ChatFolder>& folders,
                  int selected_folder);
// The positions of the chats shown, in order: the needle over title and preview, else the
// selected folder (a position outside the list shows every chat).
std::vector<std::size_t> visible_chat_indices(model::ChatRange chats, std::string_view needle,
                                              const std::vector<ChatFolder>& folders, int selected_folder);

// Index of the first chat with the id.
std::optional<std::size_t> find_chat(model::ChatRange chats, std::string_view id);

// --- Contacts

struct ContactEntry {
  std::string id;
  std::string name;
  std::string status_line;
  std::string avatar_url;
  bool online = false;
  std::string last_seen;  // the service's time "был(а) …" shows; empty when the line shows none
};

// One contact object; `now` is the clock of "today" in the last-seen time.
ContactEntry read_contact(const Json& contact, std::time_t now);
// The contacts of an array answer, online first then by lower-cased name; an element with
// neither an id nor a name is junk, skipped. Nothing for an answer of another shape or a list of nothing but junk
// (model/record_list.h).
std::optional<std::vector<ContactEntry>> read_contacts(const Json& answer, std::time_t now);
// The text of a "/contacts" answer read as it goes into what read_contacts makes of its tree;
// an error passes through, a text that is no array (or not JSON) or a list of nothing but junk
// is a malformed answer.
api::ApiResult<std::vector<ContactEntry>> read_contacts_answer(api::ApiResult<std::string> answer, std::time_t now);
api::ApiResult<std::vector<ContactEntry>> read_contacts_answer(model::TextFeed& text, std::time_t now);

// One candidate of a picker.
using PickerItem = model::PickerItem;

// The contacts, then the partners of private chats not among them (nor the own user).
std::vector<PickerItem> people_candidates(const std::vector<ContactEntry>& contacts, model::ChatRange chats,
                                          std::string_view own_user_id);

// --- Call history

struct CallLogEntry {
  std::string call_id;
  std::string partner_id;
  std::string chat_id;
  std::string partner_name;
  std::string partner_avatar_url;
  std::string kind_text;
  std::string time_source;  // the service's UTC time of the call
  std::string time_text;    // local time, short form
  bool missed = false;
  bool outgoing = false;
  bool video = false;
};

CallLogEntry read_call(const Json& call, std::time_t now);
// An array answer, one entry per call record: an element without the call's id, or with none
// of the partner's id, the chat's and the time (a row drawn as a call of "Собеседник" at no
// time), is junk, skipped. Nothing for an answer of another shape or a list of nothing but junk
// (model/record_list.h).
std::optional<std::vector<CallLogEntry>> read_call_history(const Json& answer, std::time_t now);

// --- Sticker paths

// "/public/stickers/<prefix><n>.<ext>" for n = 1..count of pack `number` (from 1); prefix and
// extension are percent-encoded as one path segment each. Out of range: none.
std::vector<std::string> sticker_paths(const std::vector<model::StickerPack>& packs, std::int32_t number);

}  // namespace zz::chats
