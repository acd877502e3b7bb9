/*
 * Pins down how loosely typed JSON values and raw UTF-8 texts become the strings, numbers and
 * flags the model works with. Tables of literal cases run through one function in a loop, and the
 * input is streamed into the failure message so that a failing row can be found. JSON inputs go
 * through lenient_json, so malformed text reaches the readers as a value and not as an exception.
 * The later tests turn to names, attachment kinds and Unicode, where lengths count code points and
 * ill-formed bytes have a fixed result. The last two compare the shorter case-mapping ways with
 * the full mapping.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <nlohmann/json.hpp>

#include "model/json_access.h"
#include "model/text.h"

namespace zz::model {
namespace {

// The false switches exceptions off: malformed text comes back as a discarded value, which the
// readers under test must then cope with. The nullptr is the unused parser callback.
Json lenient_json(const char* text) { return Json::parse(text, nullptr, false); }

TEST(JsonText, EveryKindOfValueGivesItsText) {
  struct Case {
    const char* json;
    std::string text;
  };
  // 18446744073709551615 is 2^64 - 1, beyond a signed 64-bit integer, so the row fails if unsigned
  // numbers are narrowed on the way. Arrays and objects come back as compact JSON, without the
  // spaces of the input.
  const Case cases[] = {
      {"null", ""},
      {R"("  a &amp; b  ")", "  a &amp; b  "},  // neither trimmed nor un-escaped
      {"true", "true"},
      {"false", "false"},
      {"0", "0"},
      {"-12", "-12"},
      {"18446744073709551615", "18446744073709551615"},
      {"[1, \"x\"]", R"([1,"x"])"},
      {R"({"a": 1})", R"({"a":1})"},
  };
  for (const Case& c : cases) EXPECT_EQ(json_text(lenient_json(c.json)), c.text) << c.json;
}

// The input ends in the middle of an object, so the parser gives a discarded value; it must read
// like null, as an empty text.
TEST(JsonText, ValueOfAFailedParseReadsAsNothing) {
  EXPECT_EQ(json_text(lenient_json("{\"a\":")), "");
}

TEST(FirstTextOfKeys, FirstNonEmptyValueWins) {
  struct Case {
    const char* json;
    std::string text;
  };
  // Emptiness is judged on the text and not on the JSON value: 0 and false give "0" and "false"
  // and win, while null and "" give nothing and let the next key have its turn. An array or a bare
  // string has no members, so it gives "" even when it contains the key's name.
  const Case cases[] = {
      {R"({"_id": "", "id": 42})", "42"},
      {R"({"_id": 0, "id": "x"})", "0"},
      {R"({"_id": false, "id": "x"})", "false"},
      {R"({"_id": null})", ""},
      {R"({"_id": null, "id": "b"})", "b"},
      {R"({"id": "b", "_id": "a"})", "a"},  // list order, not member order
      {R"({"other": "x"})", ""},
      {R"(["_id", "id"])", ""},
      {R"("_id")", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(first_text_of_keys(lenient_json(c.json), {"_id", "id"}), c.text) << c.json;
}

TEST(JsonId, ObjectsAndBareIds) {
  struct Case {
    const char* json;
    std::string id;
  };
  // A bare string or number is its own id, while an object is searched for "_id" first and then
  // "id". An object with neither gives "", the same as null.
  const Case cases[] = {
      {R"("u1")", "u1"},
      {"7", "7"},
      {R"({"_id": "u2", "id": "x"})", "u2"},
      {R"({"id": 9})", "9"},
      {R"({"name": "Anna"})", ""},
      {"null", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(json_id(lenient_json(c.json)), c.id) << c.json;
}

// Numbers and texts part ways at the limits. A JSON number out of range is clamped, so 1e300 gives
// kMax, and a fraction is cut towards zero, so -1.9 gives -1. A text must be a whole decimal
// integer with at most one sign, apart from white space around it; "9223372036854775808" is one
// above kMax and gives 0, not kMax.
TEST(JsonInt, NumbersTextsAndEverythingElse) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* value;  // the member "v"
    std::int64_t result;
  };
  const Case cases[] = {
      {"5", 5},
      {"-5", -5},
      {"9223372036854775807", kMax},
      {"-9223372036854775808", kMin},
      {"18446744073709551615", kMax},
      {"1.9", 1},
      {"-1.9", -1},
      {"1e300", kMax},
      {"-1e300", kMin},
      {R"(" 12 ")", 12},
      {"\"\\t12\\n\"", 12},
      {R"("+7")", 7},
      {R"("-7")", -7},
      {R"("-9223372036854775808")", kMin},
      {R"("9223372036854775807")", kMax},
      {R"("9223372036854775808")", 0},
      {R"("12345678901234567890")", 0},
      {R"("1.5")", 0},
      {R"("")", 0},
      {R"("+")", 0},
      {R"("+-5")", 0},
      {R"("1 2")", 0},
      {R"("0x10")", 0},
      {"true", 0},
      {"null", 0},
      {"[1]", 0},
      {R"({"a": 1})", 0},
  };
  for (const Case& c : cases) {
    // The value is pasted in as raw JSON, which is why text rows carry their own quotes.
    const Json object = lenient_json((std::string(R"({"v": )") + c.value + "}").c_str());
    // Without this check a mistyped row would parse to a discarded value, read as 0 and pass
    // wherever 0 is expected.
    ASSERT_TRUE(object.is_object()) << c.value;
    EXPECT_EQ(json_int(object, "v"), c.result) << c.value;
  }
  EXPECT_EQ(json_int(lenient_json(R"({"v": 1})"), "missing"), 0);
  EXPECT_EQ(json_int(lenient_json("[1]"), "v"), 0);
}

TEST(JsonFlag, OnlyTheLiteralTrueSetsAFlag) {
  // The text "true" and the number 1 are there to show that nothing is converted to a flag.
  const Json object = lenient_json(R"({"t": true, "f": false, "s": "true", "n": 1})");
  EXPECT_TRUE(json_flag(object, "t"));
  for (const char* key : {"f", "s", "n", "missing"}) EXPECT_FALSE(json_flag(object, key)) << key;
}

TEST(DisplayName, CustomNameThenUsernameThenNameUnescaped) {
  struct Case {
    const char* json;
    std::string name;
  };
  // An empty or null name lets the next key in the order take over. Entities are decoded in the
  // result, and a bare id yields no name, so callers have to handle "".
  const Case cases[] = {
      {R"({"customName": "Boss", "username": "ivan", "name": "Ivan"})", "Boss"},
      {R"({"customName": "", "username": "ivan", "name": "Ivan"})", "ivan"},
      {R"({"customName": null, "name": "Tom &amp; Jerry"})", "Tom & Jerry"},
      {R"({"_id": "u1"})", ""},
      {R"("u1")", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(display_name(lenient_json(c.json)), c.name) << c.json;
}

TEST(HtmlUnescape, RemovesExactlyOneLevel) {
  struct Case {
    std::string in, out;
  };
  // Decoded output must not be decoded again: "&amp;lt;" becomes "&lt;" and stays so, where
  // replacing "&amp;" first and "&lt;" afterwards would give "<". Entity names match by exact
  // case, and unknown or unterminated ones pass through unchanged.
  const Case cases[] = {
      {"no entities", "no entities"},
      {"a &amp; b &lt;c&gt;", "a & b <c>"},
      {"&quot;q&quot; &#39;s&#39; &#x27;t&#x27; a&#x2F;b", "\"q\" 's' 't' a/b"},
      {"&amp;lt;", "&lt;"},
      {"&amp;amp;", "&amp;"},
      {"&LT; &Amp; &#X2F; &nbsp;", "&LT; &Amp; &#X2F; &nbsp;"},
      {"& alone &", "& alone &"},
      {"&lt", "&lt"},
  };
  for (const Case& c : cases) EXPECT_EQ(html_unescape(c.in), c.out) << c.in;
}

TEST(AvatarLetter, FirstLetterOrDigitUpperCased) {
  struct Case {
    std::string name, letter;
  };
  // The result can be longer than one character, since upper-casing "ß" gives "SS". Spaces,
  // punctuation, emoji and invalid bytes are skipped until a letter or digit turns up; digits of
  // other scripts count too. When none is found, the bullet stands in, so the result is not empty
  // for an empty name.
  const Case cases[] = {
      {"  ivan", "I"},
      {"9lives", "9"},
      {"élodie", "É"},
      {"ßtraße", "SS"},
      {"анна", "А"},
      {"ǆemal", "Ǆ"},
      {"...\"bob", "B"},
      {"😀😀", "•"},
      {"😀 zoe", "Z"},
      {"٣ three", "٣"},
      {"", "•"},
      {"   ", "•"},
      {"\xff\xfe", "•"},
      {"\xffя", "Я"},
  };
  for (const Case& c : cases) EXPECT_EQ(avatar_letter(c.name), c.letter) << c.name;
}

// A name as the window shows it: bounded, without controls, and isolated when it holds
// right-to-left letters, so a typing line "<name> печатает…" keeps its own words in order.
TEST(ShownName, BoundedCleanedAndIsolated) {
  // U+2068 opens an isolate whose direction follows its first strong character, and U+2069 closes
  // it.
  const std::string fsi = "\u2068", pdi = "\u2069";
  const std::string long_name(1 << 20, 'a');
  // A hundred letters of two bytes each. The row that uses them expects a cut, so it holds while
  // kShownNameMax is below 100.
  const std::string long_cyrillic = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "Я";
    return s;
  }();
  std::string cut_cyrillic;
  // One letter fewer than the bound, because the ellipsis added below takes the last place.
  // Writing i + 1 on the left avoids subtracting from an unsigned bound.
  for (std::size_t i = 0; i + 1 < kShownNameMax; ++i) cut_cyrillic += "Я";
  cut_cyrillic += "\u2026";
  struct Case {
    const char* what;
    std::string name;
    std::string shown;
  };
  // Names with a NUL or trailing controls are built with an explicit length, as a plain literal
  // would end at the NUL. "a\xff" "b" is split in two because a hex escape would otherwise swallow
  // the b as another digit.
  const Case cases[] = {
      {"plain ascii", "anna", "anna"},
      {"cyrillic with spaces", "Анна Петрова", "Анна Петрова"},
      {"empty", "", ""},
      {"emoji", "Кот 🐈", "Кот 🐈"},
      {"exactly the bound", std::string(kShownNameMax, 'b'), std::string(kShownNameMax, 'b')},
      {"a megabyte", long_name, std::string(kShownNameMax - 1, 'a') + "\u2026"},
      {"cut by code points, not bytes", long_cyrillic, cut_cyrillic},
      {"C0 controls dropped", std::string("an\x01\x07na\x1b", 7) + "", "anna"},
      {"NUL inside dropped", std::string("an\0na", 5), "anna"},
      {"DEL and C1 dropped", "an\x7fna\u0085\u009b", "anna"},
      {"line breaks and tabs become spaces", "Анна\nПетрова\tН\r", "Анна Петрова Н "},
      {"line and paragraph separators become spaces", "a\u2028b\u2029c", "a b c"},
      {"override dropped", "\u202Eанна", "анна"},
      {"embeddings and isolates dropped", "\u202Aa\u202Bb\u202Cc\u2066d\u2067e\u2068f\u2069", "abcdef"},
      {"hebrew isolated", "שלום", fsi + "שלום" + pdi},
      {"arabic isolated", "أحمد", fsi + "أحمد" + pdi},
      {"a right-to-left mark isolates", "x\u200F", fsi + "x\u200F" + pdi},
      {"a stray pop of the isolate cannot close it early", "\u2069\u202Eעב", fsi + "עב" + pdi},
      {"left-to-right mark kept without isolation", "a\u200Eb", "a\u200Eb"},
      {"invalid bytes shown as replacement", "a\xff" "b", "a\uFFFDb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shown_name(c.name), c.shown);
    // The two extra code points are the isolate's opening and closing marks, which are added
    // outside the bound.
    EXPECT_LE(utf8_length(shown_name(c.name)), kShownNameMax + 2);
  }
}

// The type is trimmed and lower-cased before its aliases are mapped, and unknown types pass
// through in lower case. A file or document turns into "video" when its name or URL has a video
// extension. A query, a fragment or a space may follow the extension, so "my.mov notes.txt" counts
// as video, but another dot may not, so "clip.mp4.txt" stays a file.
TEST(AttachmentKind, NormalisesTypesAndSpotsVideoFiles) {
  struct Case {
    const char* json;
    std::string kind;
  };
  const Case cases[] = {
      {R"({})", "text"},
      {R"({"type": "  "})", "text"},
      {R"({"type": " Photo "})", "image"},
      {R"({"type": "audio"})", "voice"},
      {R"({"type": "P2P_AUDIO"})", "voice"},
      {R"({"type": "circle"})", "video_note"},
      {R"({"type": "videonote"})", "video_note"},
      {R"({"type": "p2p_video"})", "video_note"},
      {R"({"type": "document", "fileName": "a.pdf"})", "file"},
      {R"({"type": "file", "fileUrl": "/u/clip.MP4?x=1"})", "video"},
      {R"({"type": "file", "fileUrl": "/u/clip.webm#t=3"})", "video"},
      {R"({"type": "document", "fileName": "holiday.mkv"})", "video"},
      {R"({"type": "file", "fileName": "clip.mp4.txt"})", "file"},
      {R"({"type": "file", "fileName": "my.mov notes.txt"})", "video"},
      {R"({"type": "file", "fileName": "mp4"})", "file"},
      {R"({"type": "GIF"})", "gif"},
      {R"({"type": "ПРОС"})", "прос"},
      {R"({"type": 5})", "5"},
  };
  for (const Case& c : cases) EXPECT_EQ(attachment_kind(lenient_json(c.json)), c.kind) << c.json;
}

TEST(AttachmentKindWord, ExactKindsOnly) {
  struct Case {
    std::string kind;
    const char* word;  // nullptr: no word
  };
  const Case cases[] = {
      {"gif", "GIF"},          {"file", "Файл"},          {"poll", "Опрос"},
      {"image", "Фото"},       {"video", "Видео"},        {"voice", "Голосовое сообщение"},
      {"sticker", "Стикер"},   {"location", "Геопозиция"}, {"call_log", "Звонок"},
      {"checklist", "Список"}, {"video_note", "Видеокружок"}, {"Image", nullptr},
      {"text", nullptr},       {"", nullptr},             {"system", nullptr},
  };
  for (const Case& c : cases) {
    const auto word = attachment_kind_word(c.kind);
    // The branch is needed because a std::string_view must not be built from nullptr.
    if (c.word)
      EXPECT_EQ(word, std::string_view(c.word)) << c.kind;
    else
      EXPECT_FALSE(word.has_value()) << c.kind;
  }
}

// Cuts in characters must never split a UTF-8 sequence, and broken input must not
// make them read past the end.
TEST(Utf8, LengthsAndPrefixesCountCodePoints) {
  struct Case {
    std::string text;
    std::size_t length;
    std::size_t cut;
    std::string prefix;
  };
  // Each byte of an ill-formed sequence counts as one character. The surrogate "\xed\xa0\x80"
  // therefore has length 3, and a cut at 1 keeps just "\xed". In the last row "a" plus four such
  // bytes make 5. A cut beyond the end returns the whole text.
  const Case cases[] = {
      {"abc", 3, 2, "ab"},
      {"привет", 6, 2, "пр"},
      {"a😀b", 3, 2, "a😀"},
      {"€", 1, 0, ""},
      {"xy", 2, 5, "xy"},
      {"\xe2\x82", 2, 1, "\xe2"},       // truncated sequence: each byte on its own
      {"\xc0\xaf", 2, 1, "\xc0"},       // overlong form
      {"\xed\xa0\x80", 3, 1, "\xed"},   // surrogate
      {"a\xf4\x90\x80\x80", 5, 2, "a\xf4"},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_length(c.text), c.length) << c.text;
    EXPECT_EQ(utf8_prefix(c.text, c.cut), c.prefix) << c.text;
  }
}

TEST(Utf8, WhiteSpaceTrimAndSplitUseUnicodeWhiteSpace) {
  // No-break and ideographic spaces are trimmed as well, while the space between x and y stays.
  EXPECT_EQ(trim_white_space("\u00a0\t x y \u3000\n"), "x y");
  EXPECT_EQ(trim_white_space(" \u2028 "), "");
  // The em space U+2003 separates words like a newline does, and white space at the ends yields no
  // empty words.
  const auto words = split_white_space("  one\u2003two\nthree  ");
  // This has to stop the test on a mismatch, since the lines below index the result.
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0], "one");
  EXPECT_EQ(words[1], "two");
  EXPECT_EQ(words[2], "three");
  EXPECT_TRUE(is_blank(" \r\n\u00a0"));
  EXPECT_FALSE(is_blank(" . "));
}

TEST(Utf8, FullCaseMappings) {
  struct Case {
    std::string in, lower, upper;
  };
  // One character may map to several: "ß" becomes "SS", and "İ" becomes i plus the combining dot
  // U+0307. A sigma at the end of a word lowers to U+03C2 instead of U+03C3, so the mapping
  // depends on the neighbours. An ill-formed byte comes out as U+FFFD.
  const Case cases[] = {
      {"ÀbC", "àbc", "ÀBC"},
      {"straße", "straße", "STRASSE"},
      {"ΟΔΟΣ", "\u03bf\u03b4\u03bf\u03c2", "ΟΔΟΣ"},  // final sigma
      {"İ", "i\u0307", "İ"},
      {"Ёлка", "ёлка", "ЁЛКА"},
      {"a\xff" "B", "a\uFFFDb", "A\uFFFDB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unicode_lower(c.in), c.lower) << c.in;
    EXPECT_EQ(unicode_upper(c.in), c.upper) << c.in;
  }
}

// Texts of plain ASCII take a shorter way than the others: each ASCII character must come out
// as it does inside a text that takes the full mapping ("ß" takes no shorter way).
TEST(Utf8, AsciiTextsMapLikeTheFullMapping) {
  // Putting "ß" in front forces the full mapping on the same character. Its lower case is itself
  // and its upper case is "SS", which gives the prefixes expected below.
  const std::string marker = "ß";
  for (int ch = 1; ch < 0x80; ++ch) {
    const std::string ascii(1, static_cast<char>(ch));
    EXPECT_EQ(marker + unicode_lower(ascii), unicode_lower(marker + ascii)) << ch;
    EXPECT_EQ("SS" + unicode_upper(ascii), unicode_upper(marker + ascii)) << ch;
  }
}

// Lower-casing texts of Latin and basic Cyrillic letters takes a shorter way too (a search
// lower-cases every title of a list): every character from U+0001 to U+04FF, alone and beside
// ASCII, comes out as the full mapping gives it, and so do ill-formed bytes where the shorter
// way gives up.
TEST(Utf8, CyrillicTextsLowerLikeTheFullMapping) {
  const std::string marker = "ß";
  // Two bytes are enough because the loop ends below U+0800. For example, U+042F gives 0xC0 | 0x10
  // = 0xD0 and 0x80 | 0x2F = 0xAF.
  const auto utf8 = [](char32_t c) {
    std::string out;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
  };
  for (char32_t c = 1; c < 0x500; ++c) {
    // Each character is paired with its successor, so two-byte characters also meet each other;
    // U+04FF is doubled to stay inside the range.
    const std::string text = "Ab " + utf8(c) + utf8(c < 0x4FF ? c + 1 : c) + " Z";
    EXPECT_EQ(marker + unicode_lower(text), unicode_lower(marker + text)) << static_cast<unsigned>(c);
  }
  // The rows cover a lead byte at the end, before ASCII, before another lead byte, and a
  // continuation byte without a lead. "\xd1\xa0" is the well-formed U+0460.
  for (const std::string bad : {"\xd0", "Я\xd0", "\xd0\x41", "\xd1\xa0", "\xd1\xc0", "Я\x80я", "\xd0\xd0\x90"}) {
    EXPECT_EQ(marker + unicode_lower(bad), unicode_lower(marker + bad)) << bad;
  }
}

}  // namespace
}  // namespace zz::model
