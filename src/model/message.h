#pragma once

// One message of the open chat, read from the service's JSON, and the one-line preview
// that the chat list, pinned messages, reply quotes and search hits share.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/json_access.h"
#include "model/poll.h"

namespace zz::model {

struct MessageEntry {
  std::string id;             // never empty
  std::string chat_id;
  std::string sender_id;
  std::string sender_name;
  std::string sender_avatar;
  std::string kind;           // "system", or the normalised attachment kind
  std::string text;           // the system line, or the un-escaped content
  std::string preview;
  std::string created_at;     // the service's UTC time text; the sort key
  std::string time_text;      // local time, long form
  std::string local_echo_id;  // the id this client gave an optimistic message
  std::string file_url;
  std::string file_name;      // un-escaped
  std::int64_t size = 0;
  std::string duration;       // seconds or a clock text, as sent
  std::int32_t media_width = 0;   // 0 when unknown
  std::int32_t media_height = 0;  // 0 when unknown
  bool is_edited = false;
  bool read = false;          // read by someone other than the author
  std::vector<Reaction> reactions;
  std::optional<Poll> poll;
  std::vector<double> waveform;
  std::string reply_to_id;
  std::string reply_author;
  std::string reply_text;
  std::string forwarded_from_id;
  std::string forwarded_from_name;
  std::string forwarded_content;  // as sent, still escaped
};

// Nothing when the object has no id ("_id", "id" or "messageId").
std::optional<MessageEntry> read_message_entry(const Json& message);

// Whether a message of a list answer (a history page, a search's hits) is a record: it has
// its id and something its bubble shows (a system line, an author, a time, a text, a file or
// a poll). A message of none of these would be drawn as an empty bubble (", : "): it is junk.
bool is_listed_message(const MessageEntry& message);

// A history answer (an array, or an object with "messages"), in message order; junk is
// skipped (model/record_list.h). Nothing for an answer of another shape or a list of nothing
// but junk.
std::optional<std::vector<MessageEntry>> read_message_list(const Json& value);

// The one-line preview: the system line, the text, or "[Фото] caption" and the like.
std::string message_preview_text(const Json& message);

// The members of a message object that its preview reads, found in one walk over the object
// (a chat list reads the last message of thousands of chats; a lookup per name costs more
// than the rest of the preview). Each is nullptr when missing or `message` is no object.
struct PreviewMembers {
  const Json* type = nullptr;
  const Json* content = nullptr;
  const Json* text = nullptr;
  const Json* file_name = nullptr;    // "fileName"
  const Json* file_url = nullptr;     // "fileUrl"
  const Json* system_meta = nullptr;  // "systemMeta"
  const Json* sender = nullptr;
  const Json* created_at = nullptr;   // "createdAt"
  const Json* forwarded_content = nullptr;  // "forwardedContent"
  bool system = false;                // is_system_message of the message

  explicit PreviewMembers(const Json& message);
};

// Appends the preview of `message` (whose members are `members`) as one line, every line
// break a space: line_breaks_to_spaces(message_preview_text(message)), made in place. With
// `shown`, of the message's text only the start that a line of `shown` characters is made of
// (the whole when shorter; cut, still longer than `shown`): a pinned message of a megabyte
// is read no further than its bar shows.
void append_preview_line(std::string& out, const Json& message, const PreviewMembers& members,
                         std::size_t shown = std::string::npos);

}  // namespace zz::model
