#pragma once

// Short lists read from one answer each: global search hits, blocked users, sticker
// packs, scheduled messages and the sign-in confirmation methods; and the listing of the
// media cache folder. Elements that cannot be shown are skipped, not reported; a list of
// nothing but junk is no list (model/record_list.h).

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/chat.h"
#include "model/format.h"
#include "model/json_access.h"

namespace zz::model {

struct FoundUser {
  std::string id;  // never empty, never the signed-in user
  std::string name;
  std::string subtitle;  // "бот", "@handle", "ID 123" or empty
  std::string avatar;
};

struct FoundMessage {
  std::string message_id;  // never empty
  std::string sender_label;
  std::string subtitle;  // preview and local time
  std::string avatar;    // the sender's
};

struct BlockedUser {
  std::string id;  // never empty
  std::string name;
  std::string handle_line;
  std::string avatar;
};

struct StickerPack {
  std::string name;
  std::string file_prefix;  // never empty
  std::string extension;    // lower case
  std::uint32_t count = 0;  // 1 to 60
};

struct ScheduledMessage {
  std::string id;    // never empty
  std::string text;  // never empty
  std::string line;  // chat, time and state
  std::string avatar;  // the chat's
  // What the line is made of, to make it again against another day.
  std::string chat_title;    // «чат» for a chat not listed
  std::string scheduled_at;  // the service's time
  bool failed = false;
};
// The line of a scheduled message: its chat, its time shown against `times`' day and, when
// its send failed, «не отправлено».
std::string scheduled_message_line(const ScheduledMessage& scheduled, LocalTimeFormatter& times);

// One candidate row of the picker dialog as the program keeps it; the dialog's rows are made
// from these (the avatar looked up in the image store, the mark from the selection).
struct PickerItem {
  std::string id;
  std::string title;
  std::string subtitle;
  std::string avatar_url;
  bool operator==(const PickerItem&) const = default;
};

struct CacheFileEntry {
  std::uint64_t modified = 0;  // last write, 100 ns intervals since 1601-01-01 UTC
  std::uint64_t size = 0;      // bytes
  std::filesystem::path path;
};

std::optional<FoundUser> read_found_user(const Json& element, std::string_view own_user_id);
std::optional<FoundMessage> read_found_message(const Json& element, std::string_view own_user_id);
std::optional<BlockedUser> read_blocked_user(const Json& element);
std::optional<StickerPack> read_sticker_pack(const Json& element);
// Its time is shown against the day of `now` (the system clock's unless given).
std::optional<ScheduledMessage> read_scheduled_message(const Json& element, ChatRange chats,
                                                       std::time_t now = std::time(nullptr));

// The lists of whole answers, each element read as above: the people of a search
// ({"users": [...]}), the hits of an in-chat search (bare, or under "messages" or "results"),
// the sticker packs ({"packs": [...]}) and the scheduled messages ({"scheduled": [...]}).
// Nothing for an answer of another shape or a list of nothing but junk; the signed-in user,
// a system message and a video pack are records left out, not junk.
std::optional<std::vector<FoundUser>> read_found_users(const Json& answer, std::string_view own_user_id);
std::optional<std::vector<FoundMessage>> read_found_messages(const Json& answer, std::string_view own_user_id);
std::optional<std::vector<StickerPack>> read_sticker_packs(const Json& answer);
std::optional<std::vector<ScheduledMessage>> read_scheduled_messages(const Json& answer, ChatRange chats,
                                                                     std::time_t now = std::time(nullptr));

// (method id, label) for the known second-step methods, in list order.
std::vector<std::pair<std::string, std::string>> twofa_method_label(
    const std::vector<std::string>& method_ids);

// One folder of the media cache, read entry by entry (not recursive). A folder that
// cannot be opened lists nothing.
class CacheFolderListing {
 public:
  explicit CacheFolderListing(const std::filesystem::path& folder);

 private:
  friend std::optional<CacheFileEntry> next_cache_file(CacheFolderListing& listing);
  std::filesystem::directory_iterator it_;
  bool started_ = false;
};

// The next entry (sub-folders included), or nothing at the end; entries that cannot be
// read are skipped.
std::optional<CacheFileEntry> next_cache_file(CacheFolderListing& listing);

}  // namespace zz::model
