/*
 * Reads values out of parsed JSON without demanding a shape, and turns some of them into what the
 * window shows. Lookups go through json_member, which answers nullptr where there is nothing to
 * read, and json_text or json_text_view then makes a text of whatever was found. The integer, id,
 * name and attachment readers build on these, so a wrong type ends as a default value. The
 * functions keep no state between calls; pointers and views they return lean on the caller's JSON
 * or storage, which must outlive them.
 */
#include "model/json_access.h"

#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <nlohmann/json.hpp>

#include "model/text.h"

namespace zz::model {

// The pointer leads into `object` itself, so it holds only while that object lives and the member
// is not removed or replaced.
const Json* json_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string json_text(const Json& value) {
  // A discarded value, the mark of a failed parse, would otherwise be printed as a placeholder
  // word and pass for real text.
  if (value.is_null() || value.is_discarded()) return {};
  if (const auto* text = value.get_ptr<const std::string*>()) return *text;
  // Texts nested in arrays and objects are printed with invalid bytes replaced, so
  // printing never fails.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// `storage` is written only when the value is not a text. The view must be used before `storage`
// is changed or reused, and while `value` lives.
std::string_view json_text_view(const Json& value, std::string& storage) {
  if (const auto* text = value.get_ptr<const std::string*>()) return *text;
  storage = json_text(value);
  return storage;
}

std::string json_member_text(const Json& object, std::string_view key) {
  const Json* member = json_member(object, key);
  return member ? json_text(*member) : std::string();
}

std::string first_text_of_keys(const Json& object, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    if (const Json* member = json_member(object, key)) {
      std::string text = json_text(*member);
      if (!text.empty()) return text;
    }
  }
  return {};
}

const Json* listed_under(const Json& answer, std::string_view key) {
  // A bare array is taken without looking at `key`; for anything else but an object json_member
  // gives nullptr, which falls through to the same result.
  if (answer.is_array()) return &answer;
  const Json* member = json_member(answer, key);
  return member && member->is_array() ? member : nullptr;
}

std::string json_id(const Json& value) {
  if (value.is_object()) return first_text_of_keys(value, {"_id", "id"});
  return json_text(value);
}

// Passing the same `storage` for both keys is fine: a view is given up only when it is empty,
// before the next key may overwrite it.
std::string_view json_id_view(const Json& value, std::string& storage) {
  if (!value.is_object()) return json_text_view(value, storage);
  for (std::string_view key : {std::string_view("_id"), std::string_view("id")}) {
    if (const Json* member = json_member(value, key)) {
      const std::string_view text = json_text_view(*member, storage);
      if (!text.empty()) return text;
    }
  }
  return {};
}

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Strict decimal reading: one bad character makes the whole text 0, so "12a" is 0 and not 12. An
// out-of-range text is 0 as well, unlike an out-of-range number, which json_int clamps.
std::int64_t int_from_text(std::string_view text) {
  text = trim_white_space(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Catches a lone sign as well as a blank text.
  if (text.empty()) return 0;
  // Accumulate the magnitude; the negative range reaches one further than the positive.
  const std::uint64_t limit =
      negative ? static_cast<std::uint64_t>(kMax) + 1 : static_cast<std::uint64_t>(kMax);
  std::uint64_t magnitude = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return 0;
    const auto digit = static_cast<std::uint64_t>(ch - '0');
    // Tests before multiplying, so the magnitude cannot overflow. With the positive limit
    // 9223372036854775807 and 922337203685477580 read so far, a digit 7 passes, as (limit - 7) /
    // 10 is that same number; a digit 8 gives one less and is refused.
    if (magnitude > (limit - digit) / 10) return 0;
    magnitude = magnitude * 10 + digit;
  }
  if (!negative) return static_cast<std::int64_t>(magnitude);
  // The magnitude 2^63 has no positive signed counterpart to negate, so the smallest value is
  // returned directly.
  if (magnitude == static_cast<std::uint64_t>(kMax) + 1) return kMin;
  return -static_cast<std::int64_t>(magnitude);
}

std::int64_t int_from_double(double value) {
  // NaN compares false with everything and would slip past both bounds into the cast, which is
  // undefined for values outside the integer range.
  if (std::isnan(value)) return 0;
  // 2^63 is exactly representable; everything from it upward clamps.
  if (value >= 9223372036854775808.0) return kMax;
  if (value <= -9223372036854775808.0) return kMin;
  return static_cast<std::int64_t>(value);  // truncates toward zero
}

}  // namespace

std::int64_t json_int(const Json& object, std::string_view key) {
  const Json* member = json_member(object, key);
  if (!member) return 0;
  switch (member->type()) {
    case Json::value_t::number_integer:
      return member->get<std::int64_t>();
    // The parser stores non-negative integers as unsigned, so an ordinary 42 arrives here. Above
    // the signed range a plain conversion would turn the value negative, hence the clamp.
    case Json::value_t::number_unsigned: {
      const auto value = member->get<std::uint64_t>();
      return value > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(value);
    }
    case Json::value_t::number_float:
      return int_from_double(member->get<double>());
    case Json::value_t::string:
      return int_from_text(*member->get_ptr<const std::string*>());
    default:
      return 0;
  }
}

bool json_flag(const Json& object, std::string_view key) {
  const Json* member = json_member(object, key);
  // The type is checked first because get<bool> throws on any other type; 1 and "true" therefore
  // count as false.
  return member && member->is_boolean() && member->get<bool>();
}

std::string display_name(const Json& user) {
  return html_unescape(first_text_of_keys(user, {"customName", "username", "name"}));
}

std::string html_unescape(std::string&& text) {
  if (text.find('&') == std::string::npos) return text;  // moved: C++20 moves a returned rvalue reference
  return html_unescape(std::string_view(text));
}

// Without this overload a string literal would convert equally well to a view and to a temporary
// string, and the call would be ambiguous. The pointer must not be null.
std::string html_unescape(const char* text) { return html_unescape(std::string_view(text)); }

std::string html_unescape(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  // "&amp;" goes last so that exactly one level of escaping is removed.
  static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
      {"&lt;", "<"},    {"&gt;", ">"},    {"&quot;", "\""}, {"&#39;", "'"},
      {"&#x27;", "'"},  {"&#x2F;", "/"},  {"&amp;", "&"},
  };
  std::string out(text);
  // Each pass works on the result of the one before. "&amp;lt;" holds no "&lt;" when that entity
  // is replaced, and the last pass makes it "&lt;"; with "&amp;" first it would go on to "<".
  for (const auto& [entity, plain] : kEntities) out = replace_all(out, entity, plain);
  return out;
}

std::string avatar_letter(std::string_view name) {
  // The loop has no step of its own: utf8_next moves `pos` past the code point, and `start` keeps
  // where it began so that its bytes can be sliced out.
  for (std::size_t pos = 0; pos < name.size();) {
    const std::size_t start = pos;
    const char32_t c = utf8_next(name, pos);
    if (c < 0x80) {
      const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (!alnum) continue;
      const char ch = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      return std::string(1, ch);
    }
    // U+FFFD, the replacement character, is passed over like punctuation, so the search goes on to
    // a readable letter.
    if (c != 0xFFFD && is_alphanumeric(c)) return unicode_upper(name.substr(start, pos - start));
  }
  return "\u2022";
}

namespace {

// Strong right-to-left letters and marks: the Hebrew, Arabic, Syriac, Thaana, N'Ko,
// Samaritan and Mandaic blocks with their presentation forms, the right-to-left planes of
// the supplementary range, and the right-to-left and Arabic letter marks.
bool is_right_to_left(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || c == 0x200F || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFE) ||
         (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

// Embeddings, overrides and isolates: inside a name they could close the isolate it is put in.
bool is_direction_control(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

}  // namespace

std::string shown_name(std::string_view name) {
  // Printable ASCII has one byte per code point, so the byte count can stand for the length here,
  // and such a name needs neither filtering nor isolation.
  const bool plain = name.size() <= kShownNameMax && std::all_of(name.begin(), name.end(), [](char ch) {
                       return ch >= 0x20 && ch < 0x7F;
                     });
  if (plain) return std::string(name);
  std::string out;
  std::size_t kept = 0;
  std::size_t cut_at = std::string::npos;  // where the last code point within the bound ends
  bool right_to_left = false;
  for (std::size_t pos = 0; pos < name.size();) {
    char32_t c = utf8_next(name, pos);
    // This must come before the control test below, which would drop tabs and line breaks and join
    // the words around them.
    if (c == '\t' || c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029) {
      c = ' ';
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || is_direction_control(c)) {
      continue;
    }
    // Remembers the end of the 63rd kept code point. A name of exactly 64 stays whole; when a 65th
    // turns up, the 64th is cut off again to make room for "…". Dropped characters do not count.
    if (kept == kShownNameMax - 1) cut_at = out.size();
    if (kept == kShownNameMax) {
      out.resize(cut_at);
      out += "\u2026";
      break;
    }
    ++kept;
    right_to_left = right_to_left || is_right_to_left(c);
    utf8_append(out, c);
  }
  // The isolate marks are added after the cut, so shortening a name cannot remove the closing one.
  // They come on top of the bound.
  if (right_to_left) return "\u2068" + out + "\u2069";
  return out;
}

namespace {

// Joins name and address in lower case, then tests the end of every piece between spaces, "?" and
// "#". "clip.MP4?t=5" gives the piece "clip.mp4" and counts as video, though the whole text does
// not end in the extension.
bool looks_like_video(const Json* file_name, const Json* file_url) {
  const std::string joined = unicode_lower((file_name ? json_text(*file_name) : std::string()) + " " +
                                           (file_url ? json_text(*file_url) : std::string()));
  static constexpr std::string_view kExtensions[] = {".mp4", ".webm", ".mov",  ".m4v",
                                                     ".mkv", ".avi",  ".wmv",  ".3gp",
                                                     ".mpg", ".mpeg", ".ogv"};
  std::string_view rest = joined;
  while (true) {
    const std::size_t cut = rest.find_first_of(" ?#");
    const std::string_view chunk = rest.substr(0, cut);
    for (std::string_view ext : kExtensions)
      if (chunk.ends_with(ext)) return true;
    if (cut == std::string_view::npos) return false;
    rest.remove_prefix(cut + 1);
  }
}

// Lower-case ASCII letters, digits and "_" only: a type that trimming and lower-casing leave
// as it is (every type the service sends), so the Unicode case mapping can be skipped.
bool plain_lower_word(std::string_view s) {
  for (const char ch : s)
    if (!((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_')) return false;
  return true;
}

}  // namespace

std::string attachment_kind(const Json& message) {
  return attachment_kind_of(json_member(message, "type"), json_member(message, "fileName"),
                            json_member(message, "fileUrl"));
}

// Folds the service's several names for a kind into one. A missing, null or blank type is "text";
// an unknown one passes through trimmed and in lower case.
std::string attachment_kind_of(const Json* type, const Json* file_name, const Json* file_url) {
  std::string storage;
  const std::string_view sent = type ? json_text_view(*type, storage) : std::string_view();
  if (sent.empty()) return "text";
  std::string kind = plain_lower_word(sent) ? std::string(sent) : unicode_lower(trim_white_space(sent));
  if (kind.empty()) return "text";
  if (kind == "photo") return "image";
  if (kind == "audio" || kind == "p2p_audio") return "voice";
  if (kind == "circle" || kind == "videonote" || kind == "p2p_video") return "video_note";
  // Renamed rather than returned, so that a document also reaches the video test below: type
  // "document" with the name "a.mov" becomes "video".
  if (kind == "document") kind = "file";
  if (kind == "file" && looks_like_video(file_name, file_url)) return "video";
  return kind;
}

// Expects the result of attachment_kind, not the type as sent: "photo" finds nothing, "image"
// does. The words are literals, so the returned view stays valid for the whole run.
std::optional<std::string_view> attachment_kind_word(std::string_view kind) {
  static constexpr std::pair<std::string_view, std::string_view> kWords[] = {
      {"gif", "GIF"},
      {"file", "Файл"},
      {"poll", "Опрос"},
      {"image", "Фото"},
      {"video", "Видео"},
      {"voice", "Голосовое сообщение"},
      {"sticker", "Стикер"},
      {"location", "Геопозиция"},
      {"call_log", "Звонок"},
      {"checklist", "Список"},
      {"video_note", "Видеокружок"},
  };
  for (const auto& [k, word] : kWords)
    if (k == kind) return word;
  return std::nullopt;
}

}  // namespace zz::model
