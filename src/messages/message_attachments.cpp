/*
 * Turns messages, chats, recordings and service answers into request JSON, picker rows, file names
 * and labels. The functions keep no state between calls, so they can be used in any order. Some
 * results feed others: voice_duration_seconds yields the number that voice_duration_text prints.
 * Absent or unknown input mostly ends in a fixed fallback value instead of an error.
 */
#include "messages/message_attachments.h"

#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "model/json_access.h"
#include "model/text.h"

namespace zz::messages {

std::vector<model::StickerPack> distinct_sticker_packs(std::vector<model::StickerPack> packs) {
  std::vector<model::StickerPack> kept;
  // Holds the lower-cased prefixes; insert reports false for a repeat, so "Cats" followed by
  // "cats" keeps only the first pack, with its own spelling.
  std::unordered_set<std::string> seen;
  for (model::StickerPack& pack : packs)
    if (seen.insert(model::unicode_lower(pack.file_prefix)).second) kept.push_back(std::move(pack));
  return kept;
}

std::vector<chats::PickerItem> forward_candidates(model::ChatRange chats) {
  std::vector<chats::PickerItem> items;
  items.reserve(chats.size());
  for (const model::ChatEntry& chat : chats) {
    // Stays for every kind not matched below, an unknown one included.
    std::string subtitle = "личный чат";
    if (chat.kind == "bot") {
      subtitle = "бот";
    } else if (chat.kind == "channel") {
      subtitle = "канал";
    } else if (chat.kind == "group") {
      subtitle = "группа · " + std::to_string(chat.participants_count) + " участн.";
    }
    items.push_back({chat.id, chat.title, std::move(subtitle), chat.avatar});
  }
  return items;
}

Json waveform_json(const std::vector<float>& values) {
  Json out = Json::array();
  for (float v : values) {
    // JSON has no form for NaN or infinity; null holds the place, so the count and order of the
    // levels stay the same.
    if (std::isfinite(v)) {
      out.push_back(static_cast<double>(v));
    } else {
      out.push_back(nullptr);
    }
  }
  return out;
}

Json forward_body(const model::MessageEntry& source, const std::string& chat_id, const std::string& client_id) {
  // When B forwarded A's message and it is now passed on, forwarded_from_id still names A, so A is
  // sent and not B. The source message id, in contrast, is that of the message at hand. One client
  // id goes out under both of its keys.
  Json body{{"chatId", chat_id},
            {"content", ""},
            {"forwardedFrom", source.forwarded_from_id.empty() ? source.sender_id : source.forwarded_from_id},
            {"forwardedContent", model::is_blank(source.forwarded_content) ? source.text : source.forwarded_content},
            {"forwardedSourceMessageId", source.id},
            {"tempId", client_id},
            {"clientMessageId", client_id}};
  if (source.kind != "text") body["type"] = source.kind;
  if (!source.file_url.empty()) body["fileUrl"] = source.file_url;
  if (!source.file_name.empty()) body["fileName"] = source.file_name;
  if (!source.duration.empty()) body["duration"] = source.duration;
  if (!source.waveform.empty()) {
    Json wave = Json::array();
    for (double v : source.waveform) {
      if (std::isfinite(v)) {
        wave.push_back(v);
      } else {
        wave.push_back(nullptr);
      }
    }
    body["waveform"] = std::move(wave);
  }
  return body;
}

std::string json_as_text(const Json* value) {
  if (!value || value->is_null()) return {};
  // dump() would add quotes and escapes to a string, so strings leave before it; the number 12
  // becomes "12".
  if (value->is_string()) return value->get<std::string>();
  return value->dump();
}

std::string file_message_type(const Json* type) {
  const std::string t = type && type->is_string() ? type->get<std::string>() : std::string();
  if (t == "image") return "image";
  if (t == "p2p_video") return "video";
  return "file";
}

std::string file_name_of_path(std::string_view path) {
  // "a/b.txt" gives "b.txt", while "a/" leaves nothing after the slash and so gives "file".
  const std::size_t slash = path.find_last_of('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.empty()) return "file";
  return model::utf8_repaired(last);
}

std::uint32_t voice_duration_seconds(std::uint64_t sample_count) {
  // Adding half the rate before the division rounds to the nearest second: 24000 samples give 2,
  // 23999 give 1. The upper clamp below keeps the cast to 32 bits from wrapping.
  const std::uint64_t seconds = (sample_count + kVoiceSampleRate / 2) / kVoiceSampleRate;
  return seconds < 1 ? 1 : static_cast<std::uint32_t>(std::min<std::uint64_t>(seconds, 0xffffffffu));
}

std::string voice_duration_text(std::uint32_t seconds) {
  char text[32];
  // Minutes are not split into hours: 3725 seconds print as "62:05".
  std::snprintf(text, sizeof text, "%02u:%02u", seconds / 60, seconds % 60);
  return text;
}

std::string extension_for_kind(std::string_view kind) {
  if (kind == "image") return "jpg";
  if (kind == "video" || kind == "video_note") return "mp4";
  if (kind == "voice") return "m4a";
  return "bin";
}

std::string default_saved_file_name(std::string_view message_id, std::string_view extension) {
  const std::size_t length = model::utf8_length(message_id);
  std::string_view tail = message_id;
  if (length > 8) {
    std::size_t pos = 0;
    // Stepping character by character, not by bytes, keeps the cut from landing inside a
    // multi-byte character. With a length of 12, 4 are skipped and the last 8 remain.
    for (std::size_t skipped = 0; skipped < length - 8; ++skipped) model::utf8_next(message_id, pos);
    tail = message_id.substr(pos);
  }
  return "duvuvura-" + std::string(tail) + "." + std::string(extension);
}

bool link_may_open(std::string_view link) {
  if (link.size() < 7 || !(link.starts_with("https://") || link.starts_with("http://"))) return false;
  for (std::size_t i = 0; i < link.size(); ++i) {
    // Where plain char is signed, bytes from 0x80 up would be negative and count as below 0x20,
    // which would refuse every link with non-ASCII text.
    const auto c = static_cast<unsigned char>(link[i]);
    if (c < 0x20 || c == 0x7f) return false;
    // U+0080..U+009F are 0xC2 0x80..0x9F in UTF-8.
    if (c == 0xc2 && i + 1 < link.size()) {
      const auto next = static_cast<unsigned char>(link[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return false;
    }
  }
  return true;
}

// Unlike extension_for_kind, this makes no guess for pictures or other kinds, so a caller has to
// handle an empty answer.
std::string download_extension_for_kind(std::string_view kind) {
  if (kind == "video" || kind == "video_note") return "mp4";
  if (kind == "voice") return "m4a";
  return {};
}

bool opens_in_viewer(std::string_view kind) { return kind == "image" || kind == "gif" || kind == "sticker"; }

}  // namespace zz::messages
