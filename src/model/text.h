#pragma once

// UTF-8 text helpers shared by the record readers. Lengths and cuts count Unicode code
// points, never bytes, so a cut never splits a multi-byte sequence. Bytes that are not
// valid UTF-8 read as U+FFFD, one byte at a time, so no input makes these functions fail.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zz::model {

// The code point starting at byte `pos`; advances `pos` past it. An invalid or truncated
// sequence gives U+FFFD and advances by one byte. `pos` must be below s.size().
char32_t utf8_next(std::string_view s, std::size_t& pos);

// Appends the UTF-8 form of `c` (U+FFFD for a value that is not a scalar value).
void utf8_append(std::string& out, char32_t c);

// Number of code points.
std::size_t utf8_length(std::string_view s);

// The first `count` code points (the whole text when it is shorter).
std::string_view utf8_prefix(std::string_view s, std::size_t count);

// The text as valid UTF-8: every invalid byte becomes U+FFFD.
std::string utf8_repaired(std::string_view s);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without white space at both ends.
std::string_view trim_white_space(std::string_view s);

// The runs of non-white-space characters, in order.
std::vector<std::string_view> split_white_space(std::string_view s);
// The next of those runs from byte `pos` on, which moves past it; empty after the last one. A
// caller that stops at the first word it wants walks no further.
std::string_view next_word(std::string_view s, std::size_t& pos);

// True when the text is empty or only white space.
bool is_blank(std::string_view s);

// Full Unicode case mappings (a character may map to several, the sharp s to "SS"; a
// final capital sigma lower-cases to the final form).
std::string unicode_lower(std::string_view s);
std::string unicode_upper(std::string_view s);

// Calls `cluster(begin, end)` with the byte range of each grapheme cluster of the text, in
// order, until it returns false. A cluster is what a reader sees as one character: a letter
// with its combining marks, an emoji with its skin tone, a ZWJ sequence, a flag. Walks only
// as far as the caller reads.
void for_each_grapheme(std::string_view s, const std::function<bool(std::size_t begin, std::size_t end)>& cluster);

// Alphabetic or numeric by the Unicode character properties.
bool is_alphanumeric(char32_t c);

// Every carriage return and line feed replaced by a space.
std::string line_breaks_to_spaces(std::string_view s);
// The same in a text given away, without copying it.
std::string line_breaks_to_spaces(std::string&& s);
std::string line_breaks_to_spaces(const char* s);
// The same in place, from byte `from` on (the part a caller has just appended).
void line_breaks_to_spaces_in(std::string& s, std::size_t from = 0);

// Every occurrence of `from` (not empty) replaced by `to`, scanning left to right.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);

// What a wrapping text item lays out of a long text: at most `length` code points, ending in
// "…" when the text is longer, and within them an invisible break opportunity (U+200B) after
// every kLongestUnbrokenRun characters without white space. The item's layout costs time in
// proportion to its length, and a run without a break opportunity costs far more (the line
// breaker tries it anew for every line): half a million letters without a space froze the
// window for most of a minute. The break and the cut wait for the end of a grapheme cluster
// (an emoji with its skin tone or ZWJ sequence, a flag, a letter with its accents): one put
// inside would show the pieces apart. The caller keeps the whole text.
std::string shown_text(std::string_view text, std::size_t length);
// A word this long wraps somewhere inside anyway.
inline constexpr std::size_t kLongestUnbrokenRun = 40;

// A one-line text item (a chat row's preview, the pinned bar) is given this many characters of
// its line at most, more than fill it: a last message or a pinned one of a megabyte laid out
// there whole held the window for a third of a second or more.
inline constexpr std::size_t kShownLineLength = 200;
// What such an item is given of a line (no line breaks in it), put in `out`: the line as it is
// when it has at most kShownLineLength characters, else shown_text of it. Only the line's
// start is read: a caller may pass the first kShownLineLength + 1 characters of a longer one.
void assign_shown_line(std::string& out, std::string_view line);

}  // namespace zz::model
