/*
 * Turns the service's JSON answers into short display rows, and walks the media cache folder. The
 * list readers find the array inside an answer and hand it to read_record_list with an element
 * reader, which gives a row or nothing. For users, messages and packs they add a test that tells a
 * record left out on purpose from junk. The cache listing stands apart: its position and started
 * flag live in the CacheFolderListing object, which next_cache_file moves on from call to call.
 */
#include "model/list_records.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <nlohmann/json.hpp>

#include "model/format.h"
#include "model/message.h"
#include "model/record_list.h"
#include "model/text.h"

namespace zz::model {

namespace {

const Json kNoRecordField;

// Changes A to Z alone, so the bytes of non-ASCII letters in UTF-8 pass through untouched.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

}  // namespace

// The subtitle comes from the first that applies: bot, handle, numeric id. With none of them it
// stays empty.
std::optional<FoundUser> read_found_user(const Json& element, std::string_view own_user_id) {
  FoundUser user;
  user.id = json_member_text(element, "_id");
  // The signed-in user never finds himself.
  if (user.id.empty() || user.id == own_user_id) return std::nullopt;
  const Json* role = json_member(element, "role");
  const bool bot = json_flag(element, "isBot") || (role && role->is_string() && *role == "bot");
  if (bot) {
    user.subtitle = "бот";
  } else if (const std::string handle = json_member_text(element, "handle"); !handle.empty()) {
    // Leading "@" signs are dropped before one is put back: "@@ann" and "ann" both give "@ann".
    // The min keeps the start inside the text when nothing but "@" is found, since substr throws
    // for a start past the end.
    user.subtitle = "@" + handle.substr(std::min(handle.find_first_not_of('@'), handle.size()));
  } else if (const std::string numeric = json_member_text(element, "numericId"); !numeric.empty()) {
    user.subtitle = "ID " + numeric;
  }
  user.name = display_name(element);
  user.avatar = json_member_text(element, "avatar");
  return user;
}

std::optional<FoundMessage> read_found_message(const Json& element, std::string_view own_user_id) {
  const auto message = read_message_entry(element);
  // A system message and one with nothing to draw both give nothing here; read_found_messages
  // tells the two apart.
  if (!message || message->kind == "system" || !is_listed_message(*message)) return std::nullopt;
  FoundMessage found;
  found.message_id = message->id;
  if (message->sender_id == own_user_id)
    found.sender_label = "Вы";
  else if (!message->sender_name.empty())
    found.sender_label = message->sender_name;
  else
    found.sender_label = "Сообщение";
  // Line breaks become spaces before the cut to 80 characters. The string copy is made in the same
  // statement, while the temporary text that the prefix is cut from still lives.
  found.subtitle = std::string(utf8_prefix(line_breaks_to_spaces(message->preview), 80)) + " · " +
                   message->time_text;
  found.avatar = message->sender_avatar;
  return found;
}

// The handle line stays empty when the handle is missing or made of "@" signs alone.
std::optional<BlockedUser> read_blocked_user(const Json& element) {
  BlockedUser user;
  user.id = json_member_text(element, "_id");
  if (user.id.empty()) return std::nullopt;
  // Some handles come with their "@" already: one is shown.
  if (const std::string handle = json_member_text(element, "handle"); handle.find_first_not_of('@') != std::string::npos)
    user.handle_line = "@" + handle.substr(handle.find_first_not_of('@'));
  user.name = display_name(element);
  user.avatar = json_member_text(element, "avatar");
  return user;
}

namespace {

// A pack as its record gives it, the packs left out of the panel included; nothing for junk.
std::optional<StickerPack> sticker_pack_record(const Json& element) {
  StickerPack pack;
  pack.file_prefix = json_member_text(element, "filePrefix");
  pack.extension = unicode_lower(json_member_text(element, "ext"));
  const Json* count = json_member(element, "count");
  if (!count || !count->is_number_integer()) return std::nullopt;
  // Tested before the cast below: -1 would come out of it as 4294967295 and pass for a full pack.
  if (!count->is_number_unsigned() && count->get<std::int64_t>() < 0) return std::nullopt;
  // The count's low 32 bits; a count that leaves nothing there is no pack.
  pack.count = static_cast<std::uint32_t>(count->get<std::uint64_t>());
  if (pack.count == 0 || pack.file_prefix.empty()) return std::nullopt;
  return pack;
}

}  // namespace

std::optional<StickerPack> read_sticker_pack(const Json& element) {
  std::optional<StickerPack> pack = sticker_pack_record(element);
  // Video packs and the "sleepy" pack are not shown in the panel.
  if (!pack || pack->extension == "mp4" || ascii_lower(pack->file_prefix) == "sleepy") return std::nullopt;
  const Json* display = json_member(element, "displayName");
  // The file prefix serves as the name when no display name is found.
  pack->name = display ? json_text(*display) : pack->file_prefix;
  // A count of 200 becomes 60; the cap shortens a large pack, it does not reject it.
  if (pack->count > 60) pack->count = 60;
  return pack;
}

// Reads chat_title, scheduled_at and failed, so these must be filled in before the call.
std::string scheduled_message_line(const ScheduledMessage& scheduled, LocalTimeFormatter& times) {
  return scheduled.chat_title + " · " + times.format(scheduled.scheduled_at, false) +
         (scheduled.failed ? " · не отправлено" : "");
}

std::optional<ScheduledMessage> read_scheduled_message(const Json& element, ChatRange chats, std::time_t now) {
  ScheduledMessage scheduled;
  scheduled.id = json_member_text(element, "_id");
  if (scheduled.id.empty()) return std::nullopt;
  const std::string chat_id = json_member_text(element, "chatId");
  for (const ChatEntry& chat : chats) {
    if (chat.id == chat_id) {
      scheduled.chat_title = chat.title;
      scheduled.avatar = chat.avatar;
      break;
    }
  }
  // A chat that was found but has an empty title gets this word too, and keeps its avatar.
  if (scheduled.chat_title.empty()) scheduled.chat_title = "чат";
  scheduled.scheduled_at = json_member_text(element, "scheduledAt");
  const Json* status = json_member(element, "status");
  scheduled.failed = status && status->is_string() && *status == "failed";
  // Unescaping comes first, so that "&amp;" counts as one of the 80 characters and cannot be cut
  // in half.
  scheduled.text = std::string(
      utf8_prefix(line_breaks_to_spaces(html_unescape(json_member_text(element, "messageText"))), 80));
  if (scheduled.text.empty()) scheduled.text = "Вложение";
  LocalTimeFormatter times(now);
  scheduled.line = scheduled_message_line(scheduled, times);
  return scheduled;
}

std::optional<std::vector<FoundUser>> read_found_users(const Json& answer, std::string_view own_user_id) {
  return read_record_list(
      json_member(answer, "users"), [own_user_id](const Json& e) { return read_found_user(e, own_user_id); },
      [](const Json& e) { return !json_member_text(e, "_id").empty(); });
}

std::optional<std::vector<FoundMessage>> read_found_messages(const Json& answer, std::string_view own_user_id) {
  const Json* list = answer.is_array() ? &answer : json_member(answer, "messages");
  // "results" is tried when the answer is no array and has no "messages".
  if (!list) list = json_member(answer, "results");
  return read_record_list(
      list, [own_user_id](const Json& e) { return read_found_message(e, own_user_id); },
      [](const Json& e) {
        // The element is read a second time, because read_found_message gives nothing for a system
        // message and for junk alike.
        const auto message = read_message_entry(e);
        return message && message->kind == "system";
      });
}

std::optional<std::vector<StickerPack>> read_sticker_packs(const Json& answer) {
  // The second reader knows nothing of the panel's exclusions, so an "mp4" pack still counts as a
  // record.
  return read_record_list(json_member(answer, "packs"), read_sticker_pack,
                          [](const Json& e) { return sticker_pack_record(e).has_value(); });
}

std::optional<std::vector<ScheduledMessage>> read_scheduled_messages(const Json& answer, ChatRange chats,
                                                                     std::time_t now) {
  // One `now` serves the whole list, so its times are set against the same day.
  return read_record_list(json_member(answer, "scheduled"),
                          [&chats, now](const Json& e) { return read_scheduled_message(e, chats, now); });
}

// Unknown ids are dropped, so the result can be shorter than the input; a repeated id is labelled
// twice.
std::vector<std::pair<std::string, std::string>> twofa_method_label(
    const std::vector<std::string>& method_ids) {
  std::vector<std::pair<std::string, std::string>> labels;
  for (const std::string& id : method_ids) {
    if (id == "totp")
      labels.emplace_back(id, "Приложение-аутентификатор");
    else if (id == "recovery_code")
      labels.emplace_back(id, "Резервный код");
    else if (id == "email")
      labels.emplace_back(id, "Код на почту");
  }
  return labels;
}

CacheFolderListing::CacheFolderListing(const std::filesystem::path& folder) {
  std::error_code ec;
  // With an error code the iterator reports a folder it cannot open instead of throwing.
  it_ = std::filesystem::directory_iterator(folder, ec);
  if (ec) it_ = std::filesystem::directory_iterator();
}

namespace {

// 100 ns intervals from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kFileTimeUnixEpoch = 116444736000000000;

// One second after the start of 1970 is 10000000 ticks and gives 116444736010000000.
std::uint64_t to_file_time(std::filesystem::file_time_type when) {
  const auto since_unix = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(
      std::chrono::file_clock::to_sys(when).time_since_epoch());
  const std::int64_t ticks = since_unix.count();
  // A time before 1601 would be negative and wrap to a huge number as unsigned.
  if (ticks < -kFileTimeUnixEpoch) return 0;
  return static_cast<std::uint64_t>(ticks + kFileTimeUnixEpoch);
}

}  // namespace

std::optional<CacheFileEntry> next_cache_file(CacheFolderListing& listing) {
  const std::filesystem::directory_iterator end;
  while (listing.it_ != end) {
    // The step is taken on the way in, not before returning. A skipped entry comes back here
    // through `continue` and is stepped over; the flag keeps the first entry from being lost.
    if (listing.started_) {
      std::error_code ec;
      listing.it_.increment(ec);
      if (ec || listing.it_ == end) {
        // Leaves the listing at its end after a failed step, so later calls give nothing as well.
        listing.it_ = end;
        return std::nullopt;
      }
    }
    listing.started_ = true;
    const std::filesystem::directory_entry& entry = *listing.it_;
    std::error_code ec;
    // Looks at a link itself, not its target: a link is no regular file, and its size stays 0 like
    // a folder's.
    const auto status = entry.symlink_status(ec);
    if (ec) continue;
    const auto written = entry.last_write_time(ec);
    if (ec) continue;
    std::uint64_t size = 0;
    if (std::filesystem::is_regular_file(status)) {
      size = entry.file_size(ec);
      if (ec) continue;
    }
    return CacheFileEntry{to_file_time(written), size, entry.path()};
  }
  return std::nullopt;
}

}  // namespace zz::model
