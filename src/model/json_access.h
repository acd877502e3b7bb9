#pragma once

// Forgiving accessors over the service's JSON. None of them fails: a missing key, a value
// of another type or an unparsable text gives the empty text, 0 or nothing, and the record
// reader decides what that means.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace zz::model {

using Json = nlohmann::json;

// The member `key` of `object`; nullptr when it is missing or `object` is not an object.
const Json* json_member(const Json& object, std::string_view key);

// null gives ""; a text gives itself (untrimmed, still escaped); any other value its
// compact JSON form ("true", "42", "[1,2]").
std::string json_text(const Json& value);

// json_text of the member `key` of `object`; "" when there is none.
std::string json_member_text(const Json& object, std::string_view key);

// json_text without a copy when the value is a JSON text: a view of that text; any other
// value is printed into `storage` (or gives "" for null) and the view is of `storage`.
std::string_view json_text_view(const Json& value, std::string& storage);

// The first non-empty json_text among the members named by `keys`, tried in order.
// null and "" are passed over; 0 and false count as "0" and "false".
std::string first_text_of_keys(const Json& object, std::initializer_list<std::string_view> keys);

// The list an answer gives either bare or as its member `key` ({"messages": [...]}); nullptr
// when it gives neither.
const Json* listed_under(const Json& answer, std::string_view key);

// An id given either as an object ("_id", then "id") or bare (text or number).
std::string json_id(const Json& value);
// The same as a view, of the JSON text itself or of `storage` (as json_text_view).
std::string_view json_id_view(const Json& value, std::string& storage);

// The member as a signed 64-bit integer: integers as they are (above the range: the
// largest value), floating-point numbers truncated toward zero and clamped, texts that are
// exactly an optional sign and decimal digits (white space around allowed) when in range;
// everything else 0.
std::int64_t json_int(const Json& object, std::string_view key);

// True only when the member is the literal true.
bool json_flag(const Json& object, std::string_view key);

// The un-escaped first of "customName", "username", "name" of a user object.
std::string display_name(const Json& user);

// Removes exactly one level of the HTML escaping the service applies to user texts.
std::string html_unescape(std::string_view text);
// The same for a text given away: returned as it is when it holds nothing escaped.
std::string html_unescape(std::string&& text);
std::string html_unescape(const char* text);

// The placeholder of an avatar without picture: the upper-case form of the first letter
// or digit of the name, "•" when there is none.
std::string avatar_letter(std::string_view name);

// Names from the service are cut to this many code points (the last one "…") where shown.
inline constexpr std::size_t kShownNameMax = 64;

// A name from the service as the window shows it, alone or inside the program's own words:
// at most kShownNameMax code points (a megabyte of name would push everything beside it off
// the window); without control characters, which draw as boxes (tabs and line breaks become
// spaces) and without direction embeddings, overrides and isolates; and, when it holds a
// right-to-left letter or mark, isolated (U+2068 ... U+2069), so that it cannot turn the text
// around it. A name of left-to-right and neutral characters cannot, and stays as it is.
std::string shown_name(std::string_view name);

// The normalised attachment kind of a message object ("text", "image", "voice",
// "video_note", "file", "video", or the lower-cased type as sent).
std::string attachment_kind(const Json& message);
// The same from the members it reads ("type", "fileName", "fileUrl"; nullptr when missing).
std::string attachment_kind_of(const Json* type, const Json* file_name, const Json* file_url);

// The Russian word of a normalised kind; nothing for kinds without one.
std::optional<std::string_view> attachment_kind_word(std::string_view kind);

}  // namespace zz::model
