/*
 * Reads message objects into MessageEntry values and makes their one-line previews. PreviewMembers
 * gathers the members a preview needs in one walk; preview_text picks the system line, the text or
 * a bracketed attachment word from them, and append_preview_line does the same into a caller's
 * buffer with less copying. read_message_entry fills a whole entry and uses the same preview for
 * the message and for the one it replies to. read_message_list applies it to an answer, drops
 * entries with nothing to draw and sorts the rest.
 */
#include "model/message.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "model/format.h"
#include "model/record_list.h"
#include "model/sort.h"
#include "model/system_text.h"
#include "model/text.h"

namespace zz::model {

namespace {

// A picture dimension: positive and within 32 bits, else unknown (0).
std::int32_t media_dimension(const Json& message, std::string_view key) {
  // Read as 64 bits so that the range can be tested before narrowing: 3000000000 gives 0, not a
  // negative width.
  const std::int64_t value = json_int(message, key);
  if (value <= 0 || value > std::numeric_limits<std::int32_t>::max()) return 0;
  return static_cast<std::int32_t>(value);
}

}  // namespace

// The pointers lead into `message`, which must outlive this object and stay unchanged while they
// are used.
PreviewMembers::PreviewMembers(const Json& message) {
  if (!message.is_object()) return;
  // The object's map itself: its iterators cost a fraction of the JSON iterator's.
  for (const auto& [key, member] : message.get_ref<const Json::object_t&>()) {
    const Json* value = &member;
    // The length sorts out most names before a text comparison. A new name must go under the case
    // of its own length: "sender" under 6, "createdAt" under 9.
    switch (key.size()) {
      case 4:
        if (key == "type") type = value;
        else if (key == "text") text = value;
        break;
      case 6:
        if (key == "sender") sender = value;
        break;
      case 7:
        if (key == "content") content = value;
        else if (key == "fileUrl") file_url = value;
        break;
      case 8:
        if (key == "fileName") file_name = value;
        break;
      case 9:
        if (key == "createdAt") created_at = value;
        break;
      case 10:
        if (key == "systemMeta") system_meta = value;
        break;
      case 16:
        if (key == "forwardedContent") forwarded_content = value;
        break;
      default:
        break;
    }
  }
  // Worked out after the walk, because the three members can come in any order.
  system = is_system_message_of(type, content, system_meta);
}

namespace {

// The first non-empty of "content" and "text", as first_text_of_keys gives it, without a
// copy when it is a JSON text. A forward may come with both empty and its text only in
// "forwardedContent": then that is the message's text.
std::string_view raw_text(const PreviewMembers& m, std::string& storage) {
  // The result may point into `storage`, so the caller must keep that alive as long as the view.
  // Reusing it in the loop is harmless: the next member is read when the last gave no text.
  for (const Json* member : {m.content, m.text, m.forwarded_content}) {
    if (!member) continue;
    const std::string_view text = json_text_view(*member, storage);
    if (!text.empty()) return text;
  }
  return {};
}

// The start of an escaped text that a line of `shown` characters is made of, the whole when
// shorter. An escape is at most six characters for one (html_unescape), so a text cut here
// still unescapes to more than `shown` characters: the line shows that it goes on.
std::string_view text_head(std::string_view raw, std::size_t shown) {
  // Must come before the sum: npos + 1 wraps to 0, and the whole text would be cut away.
  if (shown == std::string::npos) return raw;
  // For 80 shown characters this is 6 * 81 = 486: even 81 escapes of the length of "&quot;" fit,
  // and they unescape to 81 characters. The size test below counts bytes, which are never fewer
  // than the characters, so a short text passes without being counted.
  const std::size_t taken = 6 * (shown + 1);
  return raw.size() <= taken ? raw : utf8_prefix(raw, taken);
}

// `shown` limits the message's text alone; a system line and a file name are taken whole.
std::string preview_text(const Json& message, const PreviewMembers& m, std::size_t shown = std::string::npos) {
  // A message marked as system for which no line can be made goes on as an ordinary one.
  if (m.system) {
    if (auto system = system_message_text(message)) return std::move(*system);
  }
  std::string storage;
  std::string text = html_unescape(text_head(raw_text(m, storage), shown));
  const std::string kind = attachment_kind_of(m.type, m.file_name, m.file_url);
  if (kind == "text") return text;
  const std::string_view word = attachment_kind_word(kind).value_or("Вложение");
  const bool blank = is_blank(text);
  if (kind == "file") {
    const std::string file_name = m.file_name ? json_text(*m.file_name) : std::string();
    // The file name stands in for a blank caption: "a.pdf" without one gives "[Файл] a.pdf". With
    // a caption the name is left out.
    if (!file_name.empty() && blank) return "[Файл] " + html_unescape(file_name);
  }
  if (!blank) return "[" + std::string(word) + "] " + text;
  return "[" + std::string(word) + "]";
}

}  // namespace

std::string message_preview_text(const Json& message) { return preview_text(message, PreviewMembers(message)); }

void append_preview_line(std::string& out, const Json& message, const PreviewMembers& m, std::size_t shown) {
  // `out` may already hold text; the line breaks before this point are left as they are.
  const std::size_t start = out.size();
  if (!m.system && attachment_kind_of(m.type, m.file_name, m.file_url) == "text") {
    // A plain text, nearly every last message: copied once, straight into place.
    std::string storage;
    const std::string_view raw = text_head(raw_text(m, storage), shown);
    // Without an "&" there is no escape to undo, so the bytes can be appended directly.
    if (raw.find('&') == std::string_view::npos) {
      out.reserve(start + raw.size());
      out.append(raw);
    } else {
      out.append(html_unescape(raw));
    }
  } else {
    out.append(preview_text(message, m, shown));
  }
  line_breaks_to_spaces_in(out, start);
}

// The id is read first, and without one nothing else is. The sender must be read before "readBy",
// which is compared with it.
std::optional<MessageEntry> read_message_entry(const Json& message) {
  MessageEntry m;
  m.id = first_text_of_keys(message, {"_id", "id", "messageId"});
  if (m.id.empty()) return std::nullopt;

  if (auto system = system_message_text(message)) {
    m.kind = "system";
    m.text = std::move(*system);
  } else {
    m.kind = attachment_kind(message);
    m.text = html_unescape(first_text_of_keys(message, {"content", "text", "forwardedContent"}));
  }
  m.preview = message_preview_text(message);

  m.forwarded_from_name =
      html_unescape(first_text_of_keys(message, {"forwardedFromName", "forwardFromName"}));
  const Json* forwarded_from = json_member(message, "forwardedFrom");
  // A name sent with the message wins. Otherwise a bare text gives a general word, and an object
  // its display name.
  if (m.forwarded_from_name.empty() && forwarded_from) {
    if (forwarded_from->is_string() && !forwarded_from->get_ref<const std::string&>().empty())
      m.forwarded_from_name = "пользователя";
    else if (forwarded_from->is_object())
      m.forwarded_from_name = display_name(*forwarded_from);
  }
  if (forwarded_from) m.forwarded_from_id = json_id(*forwarded_from);
  m.forwarded_content = first_text_of_keys(message, {"forwardedContent"});

  const Json* reply = json_member(message, "replyTo");
  if (reply && reply->is_object()) {
    if (const Json* sender = json_member(*reply, "sender"); sender && sender->is_object())
      m.reply_author = display_name(*sender);
    if (m.reply_author.empty()) m.reply_author = "Ответ";
    m.reply_text = line_breaks_to_spaces(message_preview_text(*reply));
    // A quote of 90 characters stays whole; one of 91 becomes 89 and the ellipsis, 90 again.
    if (utf8_length(m.reply_text) > 90)
      m.reply_text = std::string(utf8_prefix(m.reply_text, 89)) + "\u2026";
  }
  // The reply may be an object or a bare id; "replyToId" is asked when neither gave an id.
  if (reply) m.reply_to_id = json_id(*reply);
  if (m.reply_to_id.empty()) m.reply_to_id = first_text_of_keys(message, {"replyToId"});

  if (const Json* chat = json_member(message, "chatId"))
    m.chat_id = json_id(*chat);
  else if (const Json* chat_object = json_member(message, "chat"))
    m.chat_id = json_id(*chat_object);

  if (const Json* sender = json_member(message, "sender")) {
    m.sender_id = json_id(*sender);
    if (sender->is_object()) {
      m.sender_name = display_name(*sender);
      m.sender_avatar = first_text_of_keys(*sender, {"avatar"});
    }
  }

  m.created_at = first_text_of_keys(message, {"createdAt", "timestamp"});
  m.time_text = format_local_time(m.created_at, false);
  m.local_echo_id = first_text_of_keys(message, {"clientMessageId", "tempId"});
  m.file_url = first_text_of_keys(message, {"fileUrl"});
  m.file_name = html_unescape(first_text_of_keys(message, {"fileName"}));
  m.size = json_int(message, "size");
  m.duration = first_text_of_keys(message, {"duration"});
  m.media_width = media_dimension(message, "mediaWidth");
  m.media_height = media_dimension(message, "mediaHeight");
  m.is_edited = json_flag(message, "isEdited");

  // A null value for the readers below, which take a reference and so need something to refer to
  // when the member is missing.
  static const Json kMissing;
  const Json* reactions = json_member(message, "reactions");
  m.reactions = read_reactions(reactions ? *reactions : kMissing);
  const Json* poll = json_member(message, "poll");
  m.poll = read_poll(poll ? *poll : kMissing);

  // The author's own entry in "readBy" does not make the message read.
  if (const Json* read_by = json_member(message, "readBy"); read_by && read_by->is_array()) {
    for (const Json& reader : *read_by) {
      const std::string id = json_id(reader);
      // With no known author, a single reader with an id is enough.
      if (!id.empty() && id != m.sender_id) {
        m.read = true;
        break;
      }
    }
  }

  if (const Json* waveform = json_member(message, "waveform"); waveform && waveform->is_array()) {
    // Items that are not numbers are skipped, so the waveform can be shorter than the array sent.
    for (const Json& bar : *waveform)
      if (bar.is_number()) m.waveform.push_back(bar.get<double>());
  }
  return m;
}

bool is_listed_message(const MessageEntry& m) {
  return !m.id.empty() && (m.kind == "system" || !m.sender_id.empty() || !m.created_at.empty() || !m.text.empty() ||
                           !m.file_url.empty() || m.poll.has_value());
}

std::optional<std::vector<MessageEntry>> read_message_list(const Json& value) {
  auto list = read_record_list(listed_under(value, "messages"), [](const Json& element) {
    std::optional<MessageEntry> entry = read_message_entry(element);
    // Emptying the entry makes read_record_list treat it like one that has no id.
    if (entry && !is_listed_message(*entry)) entry.reset();
    return entry;
  });
  // Sorted here, so callers need not rely on the order of the answer.
  if (list) sort_messages(*list);
  return list;
}

}  // namespace zz::model
