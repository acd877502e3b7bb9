#include "model/text.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

namespace zz::model {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

char32_t utf8_next(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  std::size_t len = 0;
  char32_t c = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    c = b0 & 0x1F;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    c = b0 & 0x0F;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    c = b0 & 0x07;
    min = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  if (s.size() - pos < len) {
    ++pos;
    return kReplacement;
  }
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if (!is_continuation(b)) {
      ++pos;
      return kReplacement;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values above U+10FFFF are not characters.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += len;
  return c;
}

void utf8_append(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::size_t utf8_length(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < s.size(); ++count) utf8_next(s, pos);
  return count;
}

std::string_view utf8_prefix(std::string_view s, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < s.size(); ++n) utf8_next(s, pos);
  return s.substr(0, pos);
}

std::string utf8_repaired(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t start = pos;
    const char32_t c = utf8_next(s, pos);
    if (c == kReplacement && pos - start == 1 && static_cast<unsigned char>(s[start]) >= 0x80)
      utf8_append(out, c);
    else
      out.append(s.substr(start, pos - start));
  }
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view s) {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool seen = false;
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t start = pos;
    if (!is_white_space(utf8_next(s, pos))) {
      if (!seen) begin = start;
      seen = true;
      end = pos;
    }
  }
  return seen ? s.substr(begin, end - begin) : std::string_view{};
}

std::vector<std::string_view> split_white_space(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  for (std::string_view word = next_word(s, pos); !word.empty(); word = next_word(s, pos)) words.push_back(word);
  return words;
}

std::string_view next_word(std::string_view s, std::size_t& pos) {
  std::optional<std::size_t> word_start;
  while (pos < s.size()) {
    const std::size_t start = pos;
    const bool space = is_white_space(utf8_next(s, pos));
    if (space && word_start) return s.substr(*word_start, start - *word_start);
    if (!space && !word_start) word_start = start;
  }
  return word_start ? s.substr(*word_start) : std::string_view();
}

bool is_blank(std::string_view s) { return trim_white_space(s).empty(); }

namespace {

// The lower case of a text of Latin and basic Cyrillic letters (U+0000-U+007F and
// U+0400-U+045F, well formed), what ICU gives without a language: A-Z, U+0400-U+040F and
// U+0410-U+042F each map to one letter of the same length; nothing else changes. False for any
// other text. A search lower-cases every title and preview of a list once, and for most of
// them this is all it takes.
bool latin_or_cyrillic_lower(std::string_view s, std::string& out) {
  out.resize(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto ch = static_cast<unsigned char>(s[i]);
    if (ch < 0x80) {
      out[i] = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + ('a' - 'A') : ch);
      continue;
    }
    if ((ch != 0xD0 && ch != 0xD1) || i + 1 == s.size()) return false;
    const auto next = static_cast<unsigned char>(s[i + 1]);
    if (next < 0x80 || next > 0xBF || (ch == 0xD1 && next > 0x9F)) return false;
    unsigned code = ((ch & 0x1Fu) << 6) | (next & 0x3Fu);
    if (code <= 0x40F) {
      code += 0x50;
    } else if (code <= 0x42F) {
      code += 0x20;
    }
    out[i] = static_cast<char>(0xC0 | (code >> 6));
    out[i + 1] = static_cast<char>(0x80 | (code & 0x3F));
    ++i;
  }
  return true;
}

// ICU maps whole strings so that context-dependent mappings (the final sigma) come out
// right; it gets repaired UTF-8 so that it never sees an ill-formed sequence.
template <typename Map>
std::string case_map(std::string_view s, Map map, bool to_lower) {
  bool ascii = true;
  for (char ch : s) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  if (!ascii && to_lower) {
    if (std::string out; latin_or_cyrillic_lower(s, out)) return out;
  }
  if (ascii) {
    // Without a language, the case of a Latin letter maps to the other Latin letter and
    // nothing else changes: what ICU would give, without the call.
    std::string out(s);
    const char from = to_lower ? 'A' : 'a';
    const char shift = to_lower ? 'a' - 'A' : 'A' - 'a';
    for (char& ch : out)
      if (ch >= from && ch <= from + 25) ch = static_cast<char>(ch + shift);
    return out;
  }
  std::string input = utf8_repaired(s);
  std::string out;
  out.reserve(input.size());
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  map(icu::StringPiece(input.data(), static_cast<int32_t>(input.size())), sink, status);
  if (U_FAILURE(status)) return input;
  return out;
}

}  // namespace

std::string unicode_lower(std::string_view s) {
  return case_map(s, [](icu::StringPiece in, icu::ByteSink& sink, UErrorCode& status) {
    icu::CaseMap::utf8ToLower("", 0, in, sink, nullptr, status);
  }, true);
}

std::string unicode_upper(std::string_view s) {
  return case_map(s, [](icu::StringPiece in, icu::ByteSink& sink, UErrorCode& status) {
    icu::CaseMap::utf8ToUpper("", 0, in, sink, nullptr, status);
  }, false);
}

namespace {

std::unique_ptr<icu::BreakIterator> character_breaks() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) breaks.reset();
  return breaks;
}

}  // namespace

void for_each_grapheme(std::string_view s, const std::function<bool(std::size_t begin, std::size_t end)>& cluster) {
  // ICU's offsets are 32-bit; no caller reads that far.
  s = s.substr(0, std::min<std::size_t>(s.size(), INT32_MAX));
  if (s.empty()) return;
  // Making an iterator reads its rules anew, so each thread keeps one; a walk started from
  // inside a walk's callback makes its own.
  thread_local std::unique_ptr<icu::BreakIterator> kept = character_breaks();
  thread_local bool kept_busy = false;
  std::unique_ptr<icu::BreakIterator> own;
  icu::BreakIterator* breaks = kept_busy ? nullptr : kept.get();
  if (!breaks) {
    own = character_breaks();
    breaks = own.get();
  }
  UErrorCode status = U_ZERO_ERROR;
  UText text = UTEXT_INITIALIZER;
  utext_openUTF8(&text, s.data(), static_cast<int64_t>(s.size()), &status);
  if (breaks) breaks->setText(&text, status);
  if (!breaks || U_FAILURE(status)) {
    // Without ICU's rules every code point stands alone.
    utext_close(&text);
    for (std::size_t pos = 0; pos < s.size();) {
      const std::size_t begin = pos;
      utf8_next(s, pos);
      if (!cluster(begin, pos)) return;
    }
    return;
  }
  // Released however the walk ends.
  struct Walk {
    UText& text;
    bool& busy;
    bool uses_kept;
    ~Walk() {
      if (uses_kept) busy = false;
      utext_close(&text);
    }
  } walk{text, kept_busy, breaks == kept.get()};
  if (walk.uses_kept) kept_busy = true;
  std::int32_t begin = breaks->first();
  for (std::int32_t end = breaks->next(); end != icu::BreakIterator::DONE; begin = end, end = breaks->next()) {
    if (!cluster(static_cast<std::size_t>(begin), static_cast<std::size_t>(end))) break;
  }
}

bool is_alphanumeric(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(cp);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string line_breaks_to_spaces(std::string_view s) { return line_breaks_to_spaces(std::string(s)); }

std::string line_breaks_to_spaces(std::string&& s) {
  line_breaks_to_spaces_in(s);
  return s;  // moved: C++20 moves a returned rvalue reference
}

void line_breaks_to_spaces_in(std::string& s, std::size_t from) {
  if (from >= s.size()) return;
  const std::string_view rest = std::string_view(s).substr(from);
  // Nearly every text is one line: two fast searches settle that without a byte loop.
  if (rest.find('\n') == std::string_view::npos && rest.find('\r') == std::string_view::npos) return;
  for (std::size_t i = from; i < s.size(); ++i)
    if (s[i] == '\r' || s[i] == '\n') s[i] = ' ';
}

std::string line_breaks_to_spaces(const char* s) { return line_breaks_to_spaces(std::string(s)); }

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = s.find(from, pos);
    if (hit == std::string_view::npos || from.empty()) break;
    out.append(s.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(s.substr(pos));
  return out;
}

namespace {

// Whether the text is longer than is shown or has a run longer than the bound.
bool needs_bounds(std::string_view text, std::size_t shown_length) {
  std::size_t length = 0;
  std::size_t run = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = utf8_next(text, pos);
    run = is_white_space(c) || c == U'\u200B' ? 0 : run + 1;
    if (++length > shown_length || run > kLongestUnbrokenRun) return true;
  }
  return false;
}

}  // namespace

std::string shown_text(std::string_view text, std::size_t shown_length) {
  // Most texts are short, with short words: shown as they are, without walking clusters.
  if (text.size() <= kLongestUnbrokenRun || !needs_bounds(text, shown_length)) return std::string(text);
  std::string out;
  out.reserve(std::min(text.size(), shown_length * 4) + 16);
  std::size_t shown = 0;  // code points
  std::size_t run = 0;
  std::size_t cut = 0;  // the bytes of the text that are shown
  for_each_grapheme(text, [&](std::size_t begin, std::size_t end) {
    // Ill-formed bytes may read a little past a cluster's end; what was read is not read again.
    if (end <= cut) return true;
    std::size_t pos = std::max(begin, cut);
    const char32_t first = utf8_next(text, pos);
    std::size_t length = 1;
    for (std::size_t p = pos; p < end && shown + length <= shown_length; ++length) utf8_next(text, p);
    // A cluster past the limit is left out whole, unless it is the first (then the text is
    // one enormous cluster, cut where the limit falls).
    if (shown + length > shown_length && shown > 0) return false;
    if (is_white_space(first) || first == U'\u200B') {
      run = 0;
    } else if (run >= kLongestUnbrokenRun) {
      utf8_append(out, U'\u200B');
      run = 0;
    }
    utf8_append(out, first);
    std::size_t appended = 1;
    while (pos < end && shown + appended < shown_length) {
      utf8_append(out, utf8_next(text, pos));
      ++appended;
    }
    shown += appended;
    run += appended;
    cut = pos;
    return shown < shown_length;
  });
  if (cut < text.size()) out += "…";
  return out;
}

void assign_shown_line(std::string& out, std::string_view line) {
  if (line.size() <= kShownLineLength || utf8_prefix(line, kShownLineLength).size() == line.size())
    out.assign(line);
  else
    out = shown_text(line, kShownLineLength);
}


}  // namespace zz::model
