// Feeds random, truncated and mutated JSON to every reader and helper of the data model.
// Nothing may crash, hang or read out of bounds (this file also runs in the sanitizer
// build), and the invariants the records promise must hold for whatever comes in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "model/chat.h"
#include "model/format.h"
#include "model/json_access.h"
#include "model/list_records.h"
#include "model/message.h"
#include "model/poll.h"
#include "model/sort.h"
#include "model/system_text.h"
#include "model/text.h"

namespace zz::model {
namespace {

// Independent of the code under test: strict UTF-8 (no overlongs, surrogates or values
// above U+10FFFF).
bool valid_utf8(const std::string& s) {
  // Walks one character at a time: the lead byte gives the length n and the first bits, and each
  // following byte adds six more. For E2 82 AC, n is 3 and c goes 0x2, 0x82, 0x20AC. The empty
  // string is valid because the loop never runs.
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t c = 0;
    if (b < 0x80) { ++i; continue; }
    // The masks test the fixed top bits of a lead byte. A continuation byte (0x80 to 0xBF) or
    // anything from 0xF8 up matches none of them and is refused.
    if ((b & 0xE0) == 0xC0) { n = 2; c = b & 0x1F; }
    else if ((b & 0xF0) == 0xE0) { n = 3; c = b & 0x0F; }
    else if ((b & 0xF8) == 0xF0) { n = 4; c = b & 0x07; }
    else return false;
    // Must come before the inner loop, which reads up to s[i + n - 1]. The text "\xe2\x82" has n =
    // 3 but two bytes, so it ends here.
    if (i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      const auto cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) return false;
      c = (c << 6) | (cb & 0x3F);
    }
    // The smallest value that really needs n bytes. C0 AF decodes to 0x2F, below 0x80, so it is an
    // overlong form; ED A0 80 decodes to 0xD800 and falls to the surrogate test.
    const std::uint32_t min = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

// Every key any reader looks at, so that random objects reach the deep paths.
const std::vector<std::string> kKeys = {
    "_id", "id", "messageId", "createdAt", "timestamp", "content", "text", "forwardedFromName",
    "forwardFromName", "clientMessageId", "tempId", "customName", "username", "name", "updatedAt",
    "targetText", "newValue", "type", "fileName", "fileUrl", "participants", "lastMessage",
    "sender", "owner", "creator", "pinnedMessages", "unreadCount", "isMuted", "isPinned",
    "pinnedBy", "blockedByMe", "avatar", "chatId", "chat", "size", "duration", "mediaWidth",
    "mediaHeight", "isEdited", "readBy", "reactions", "poll", "waveform", "replyTo", "replyToId",
    "forwardedFrom", "forwardedContent", "question", "options", "multipleChoice", "closed",
    "anonymous", "votes", "emoji", "users", "isBot", "role", "handle", "numericId", "filePrefix",
    "ext", "count", "displayName", "scheduledAt", "status", "messageText", "systemMeta", "action",
    "actorName", "targetName", "targetFileName", "targetType", "messages"};

// Texts that reach the special cases: codes, kinds, entities, times, links, broken UTF-8.
const std::vector<std::string> kTexts = {
    "", " ", "me", "u1", "sys_call_missed", "sys_msg_pinned", "sys_", "sys_msg_sys_x", "system",
    "pin", "UNPIN", "private", "bot", "group", "photo", "file", "document", "audio", "circle",
    "text", "poll", "clip.MP4?x#y", "&amp;lt;", "&quot;&#39;&#x2F;", "2024-05-01T10:20:30.5Z",
    "2024-13-45T99:99:99", "+024-+5-+1T+1:+2:+3", "https://example.org/x).", "«http://a.b/c»",
    "😀", "ß", "İ", "ΣΑΣ", "\xff\xfe", "\xe2\x82", "\xed\xa0\x80", "\xc0\xaf", "1e400", "nan",
    "-0", "9223372036854775808", " 12 ", "failed", "mp4", "SLEEPY", "@@h", "\r\n\t", "ж ж ж"};

// Source of all random input. Every draw advances the one generator, so what a seed produces
// depends on the exact order of calls: adding or removing a draw changes everything generated
// after it. The standard leaves the distributions' algorithms open, so another standard library
// may give other values for the same seed.
class Fuzzer {
 public:
  explicit Fuzzer(std::uint64_t seed) : rng_(seed) {}

  // Gives 0 to n - 1. n must be at least 1: with 0 the upper bound wraps to the largest size_t and
  // the result is useless as an index.
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  std::string random_text() {
    // Two draws in three take a prepared text; the rest build 0 to 119 arbitrary bytes, which are
    // seldom valid UTF-8 unless very short.
    if (below(3) != 0) return kTexts[below(kTexts.size())];
    std::string s;
    const std::size_t n = below(120);
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(below(256)));
    return s;
  }

  // Below depth 4 the pick is limited to 0 to 7, the cases without children, and that is what ends
  // the recursion. New scalar cases must stay under the lower bound and containers above it.
  Json random_value(int depth) {
    const std::size_t pick = below(depth > 4 ? 8 : 11);
    switch (pick) {
      case 0: return nullptr;
      case 1: return below(2) == 0;
      // Uses all 64 bits, so about half the values are negative and very large magnitudes are
      // common.
      case 2: return static_cast<std::int64_t>(rng_());
      case 3: return static_cast<std::uint64_t>(rng_());
      case 4: return std::uniform_real_distribution<double>(-1e20, 1e20)(rng_);
      // Small numbers from -3 to 3, for limits around zero. The cast comes before the subtraction
      // because 0 - 3 in size_t would wrap to a huge value.
      case 5: return static_cast<std::int64_t>(below(7)) - 3;
      case 6:
      case 7: return random_text();
      case 8: {
        Json array = Json::array();
        for (std::size_t n = below(6); n > 0; --n) array.push_back(random_value(depth + 1));
        return array;
      }
      // Picks 9 and 10 both land here, so objects come up twice as often as arrays.
      default: {
        Json object = Json::object();
        for (std::size_t n = below(9); n > 0; --n) {
          const std::string& key = kKeys[below(kKeys.size())];
          // A key drawn twice overwrites its earlier value, so the object can end up with fewer
          // members than n.
          object[key] = random_member(key, depth + 1);
        }
        return object;
      }
    }
  }

  // Lists of ids are mostly sent as lists of ids: give them that shape often enough that
  // the readers get past their first checks.
  Json random_member(const std::string& key, int depth) {
    // These names must also be in kKeys, since random_value takes its keys from there. Half the
    // time they still get an arbitrary value, so wrong shapes are tried too.
    const bool id_list = key == "users" || key == "votes" || key == "readBy" ||
                         key == "pinnedBy" || key == "participants";
    if (!id_list || below(2) == 0) return random_value(depth);
    Json ids = Json::array();
    // Zero to three elements, about one in three of them an arbitrary value, so that lists with a
    // few bad entries also occur.
    for (std::size_t n = below(4); n > 0; --n)
      ids.push_back(below(3) == 0 ? random_value(depth + 1) : Json(kTexts[below(kTexts.size())]));
    return ids;
  }

  // Makes one to four edits on its own copy and stops early if an erase empties the text, since
  // below(0) is not allowed. Each position is drawn again from the current length.
  std::string mutate(std::string text) {
    for (std::size_t n = 1 + below(4); n > 0 && !text.empty(); --n) {
      const std::size_t at = below(text.size());
      switch (below(3)) {
        case 0: text[at] = static_cast<char>(below(256)); break;
        // Removes one to eight bytes; erase stops at the end of the text when fewer are left.
        case 1: text.erase(at, 1 + below(8)); break;
        // The literal holds nine characters, most of them JSON punctuation, and below(9) must
        // match that count. The insertion goes before an existing byte, so nothing is appended
        // after the last one.
        default: text.insert(at, std::string(1, "{}[]\",:0\\"[below(9)]));
      }
    }
    return text;
  }

 private:
  std::mt19937_64 rng_;
};

// How many records each reader gave, so that a run that never reaches a reader's
// record path shows up as a failure instead of passing vacuously.
struct Hits {
  int chats = 0, messages = 0, pinned = 0, polls = 0, reactions = 0, found_users = 0,
      found_messages = 0, blocked = 0, stickers = 0, scheduled = 0, system_texts = 0;
};
// Shared by all tests in this file, as exercise() adds to it wherever it is called. A test that
// checks the counts has to reset it first.
Hits hits;

// Runs every reader on one value and checks what the records promise.
void exercise(const Json& value, bool from_parser) {
  // The same id appears in kTexts and kSamples, so the paths that treat the user's own entries
  // differently are reached.
  const std::string own = "me";
  std::vector<ChatEntry> chats;
  const Json* elements = value.is_array() ? &value : nullptr;
  // A value that is not an array is treated as a list of one, so one loop serves both. The list is
  // a named local because elements may point to it until the loop ends.
  const Json single_list = Json::array({value});
  if (!elements) elements = &single_list;

  for (const Json& element : *elements) {
    if (auto chat = read_chat_entry(element, own)) {
      EXPECT_FALSE(chat->id.empty());
      EXPECT_FALSE(chat->title.empty());
      EXPECT_FALSE(chat->kind.empty());
      const std::vector<zz::model::ChatParticipant> listed = listed_participants(*chat);
      // The listed participants may be fewer than the count, never more.
      EXPECT_LE(listed.size(), chat->participants_count);
      for (const auto& p : listed) EXPECT_FALSE(p.id.empty());
      for (const auto& p : chat->pinned_messages) EXPECT_FALSE(p.message_id.empty());
      // The parser refuses invalid UTF-8, so with parsed input any broken text in a record was
      // made by the reader, for instance by cutting inside a character. Values built in memory may
      // be broken already and are not held to this.
      if (from_parser) {
        EXPECT_TRUE(valid_utf8(chat->title));
        EXPECT_TRUE(valid_utf8(chat->preview));
      }
      ++hits.chats;
      // Moves the record out, so every check on chat has to stand above this line.
      chats.push_back(std::move(*chat));
    }
    if (auto p = read_chat_participant(element)) {
      EXPECT_FALSE(p->id.empty());
    }
    if (auto p = read_pinned_message(element)) {
      ++hits.pinned;
      EXPECT_FALSE(p->message_id.empty());
    }
    // The result is dropped here and in the similar bare calls below: they only have to return
    // without failing.
    read_pinned_messages(element);

    if (auto m = read_message_entry(element)) {
      ++hits.messages;
      EXPECT_FALSE(m->id.empty());
      EXPECT_GE(m->media_width, 0);
      EXPECT_GE(m->media_height, 0);
      EXPECT_LE(utf8_length(m->reply_text), 90u);
      for (const auto& r : m->reactions) EXPECT_FALSE(r.emoji.empty() || r.users.empty());
      if (m->poll) {
        EXPECT_FALSE(m->poll->options.empty());
      }
      if (from_parser) {
        EXPECT_TRUE(valid_utf8(m->reply_text)) << m->reply_text;
        EXPECT_TRUE(valid_utf8(m->text));
        EXPECT_TRUE(valid_utf8(m->preview));
      }
    }
    message_preview_text(element);
    if (auto text = system_message_text(element)) {
      ++hits.system_texts;
      if (from_parser) {
        EXPECT_TRUE(valid_utf8(*text));
      }
    }
    pin_target_text(element);
    attachment_kind(element);
    json_text(element);
    json_id(element);
    display_name(element);
    for (const char* key : {"size", "count", "unreadCount", "mediaWidth"}) json_int(element, key);

    if (auto poll = read_poll(element)) {
      ++hits.polls;
      EXPECT_FALSE(poll->options.empty());
    }
    for (const auto& r : read_reactions(element)) EXPECT_FALSE(r.emoji.empty() || r.users.empty());
    if (auto r = read_reaction(element)) {
      ++hits.reactions;
      EXPECT_FALSE(r->emoji.empty() || r->users.empty());
    }

    if (auto u = read_found_user(element, own)) {
      ++hits.found_users;
      EXPECT_FALSE(u->id.empty());
      // A search must not offer the user themselves.
      EXPECT_NE(u->id, own);
    }
    if (auto f = read_found_message(element, own)) {
      ++hits.found_messages;
      EXPECT_FALSE(f->message_id.empty());
      if (from_parser) {
        EXPECT_TRUE(valid_utf8(f->subtitle));
      }
    }
    if (auto b = read_blocked_user(element)) {
      ++hits.blocked;
      EXPECT_FALSE(b->id.empty());
    }
    if (auto s = read_sticker_pack(element)) {
      ++hits.stickers;
      EXPECT_FALSE(s->file_prefix.empty());
      // A pack's count is kept within 1 to 60 whatever was sent; the sample with "count":100 goes
      // through here.
      EXPECT_GE(s->count, 1u);
      EXPECT_LE(s->count, 60u);
    }
    // chats holds only the records read so far in this loop, from earlier elements and this one,
    // so the reader meets both known and unknown chats.
    if (auto s = read_scheduled_message(element, chats)) {
      ++hits.scheduled;
      EXPECT_FALSE(s->id.empty());
      EXPECT_FALSE(s->text.empty());
      if (from_parser) {
        EXPECT_TRUE(valid_utf8(s->text));
      }
    }
  }

  // A value that gives no list becomes an empty one, which counts as sorted. Otherwise no message
  // may sort before the one ahead of it; equal neighbours are allowed.
  const auto list = read_message_list(value).value_or(std::vector<MessageEntry>{});
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), message_sorts_before));
  unread_total(chats);
}

// Runs every text helper on one text.
void exercise_text(const std::string& text) {
  // A fixed moment instead of the system clock, so that a failure can be repeated.
  const std::time_t now = 1714557600;
  html_unescape(text);
  const std::string letter = avatar_letter(text);
  EXPECT_FALSE(letter.empty());
  // One formatter object handles both forms and has to agree with the function that formats each
  // time separately, also for texts that are no times.
  LocalTimeFormatter list(now);
  EXPECT_EQ(list.format(text, true), format_local_time_at(text, true, now));
  EXPECT_EQ(list.format(text, false), format_local_time_at(text, false, now));
  duration_text(text);
  const std::string link = first_link_in_text(text);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_TRUE(link.empty() || link.rfind("http", 0) == 0);
  EXPECT_LE(utf8_prefix(text, 7).size(), text.size());
  trim_white_space(text);
  split_white_space(text);
  // These two are only required to keep valid text valid. The two checks after this block have no
  // such condition: their results must be valid UTF-8 for any bytes.
  if (valid_utf8(text)) {
    EXPECT_TRUE(valid_utf8(unicode_lower(text)));
    EXPECT_TRUE(valid_utf8(std::string(utf8_prefix(text, 3))));
  }
  EXPECT_TRUE(valid_utf8(utf8_repaired(text)));
  EXPECT_TRUE(valid_utf8(unicode_upper(text)));
}

// ZZ_FUZZ_SEED picks another fixed sequence; ZZ_FUZZ_SCALE multiplies the rounds for a
// longer run by hand.
std::uint64_t seed_from_env() {
  const char* s = std::getenv("ZZ_FUZZ_SEED");
  // A value that does not start with a number reads as 0, which is then used as the seed.
  return s ? std::strtoull(s, nullptr, 10) : 20240501;
}

// Held to 1 to 1000: text without a number reads as 0 and becomes 1, and 5000 becomes 1000. The
// upper limit also keeps the largest loop bound, 20000 * 1000, within int.
int scale() {
  const char* s = std::getenv("ZZ_FUZZ_SCALE");
  const long n = s ? std::strtol(s, nullptr, 10) : 1;
  return n < 1 ? 1 : n > 1000 ? 1000 : static_cast<int>(n);
}

// Realistic answers of the service, to be cut and damaged.
const std::vector<std::string> kSamples = {
    R"([{"_id":"c1","type":"private","participants":[{"_id":"me","name":"Я"},{"_id":"u2","username":"пётр","avatar":"/a.png"}],"lastMessage":{"_id":"m1","content":"привет &amp; пока","sender":{"_id":"me"},"createdAt":"2024-05-01T10:20:30.000Z"},"unreadCount":3,"pinnedBy":["me"],"pinnedMessages":[{"messageId":{"_id":"m0","content":"закреп","sender":{"name":"Оля"}}},"m9"]}])",
    R"({"messages":[{"_id":"m1","chatId":"c1","sender":{"_id":"u2","name":"Оля","avatar":"/o.png"},"type":"file","fileName":"отчёт.pdf","fileUrl":"/uploads/r.pdf","size":123456,"createdAt":"2024-05-01T10:20:30Z","readBy":["me"],"reactions":[{"emoji":"👍","users":["me"]}],"replyTo":{"_id":"m0","content":"длинный текст ответа, который надо обрезать по символам а не по байтам — ёжик ёжик ёжик ёжик ёжик ёжик","sender":{"name":"Ян"}},"forwardedFrom":"u7","waveform":[0.1,0.5,1]},{"_id":"m2","type":"poll","poll":{"question":"Куда?","options":[{"text":"Туда","votes":["me",{"_id":"u2"}]},{"text":"Сюда"}],"multipleChoice":true}},{"_id":"m3","type":"system","content":"sys_msg_pinned","systemMeta":{"action":"pin","actorName":"Ян","targetType":"text","targetText":"очень длинная цитата закреплённого сообщения, которую надо сократить до шестидесяти девяти символов"}}]})",
    R"({"users":[{"_id":"u1","handle":"@@kot","isBot":false},{"_id":"me"}],"messages":[{"_id":"m5","content":"нашлось","sender":{"_id":"u1","name":"Кот"}}]})",
    R"([{"filePrefix":"cats","ext":"WEBP","count":100,"displayName":"Коты"},{"filePrefix":"sleepy","ext":"png","count":3}])",
    R"([{"_id":"s1","chatId":"c1","scheduledAt":"2024-05-02T08:00:00Z","status":"failed","messageText":"напомнить &lt;всем&gt;"}])",
};

// Cuts at every byte, so many cuts fall inside a Cyrillic letter or an escape, and ends with the
// whole sample.
TEST(ReaderFuzz, TruncatedAnswersAtEveryLength) {
  for (const std::string& sample : kSamples) {
    // Checks the sample itself first; a typing mistake in it would otherwise leave only refused
    // input and the test would still pass.
    ASSERT_FALSE(Json::parse(sample, nullptr, false).is_discarded());
    for (std::size_t len = 0; len <= sample.size(); ++len) {
      const std::string cut = sample.substr(0, len);
      // With exceptions turned off, refused input comes back as a discarded value, and the readers
      // must cope with that too.
      exercise(Json::parse(cut, nullptr, false), true);
      if (len % 7 == 0) exercise_text(cut);
    }
  }
}

TEST(ReaderFuzz, DamagedAnswers) {
  Fuzzer fuzz(seed_from_env());
  for (int i = 0; i < 20000 * scale(); ++i) {
    const std::string damaged = fuzz.mutate(kSamples[fuzz.below(kSamples.size())]);
    const Json value = Json::parse(damaged, nullptr, false);
    exercise(value, true);
    // A damaged answer that still parses also runs the readers on each of its members.
    if (value.is_object())
      for (const auto& [key, member] : value.items()) exercise(member, true);
  }
}

// Each value is run twice: as built, then printed and parsed again, which makes the stricter UTF-8
// checks apply.
TEST(ReaderFuzz, RandomValuesBuiltInMemory) {
  // Values built in memory may hold texts that are not valid UTF-8, which the parser would
  // have refused: the readers must still not fail on them.
  Fuzzer fuzz(seed_from_env() + 1);
  // Drops what earlier tests counted; without this their hits could satisfy the checks at the end.
  hits = Hits{};
  for (int i = 0; i < 10000 * scale(); ++i) {
    const Json value = fuzz.random_value(0);
    exercise(value, false);
    // Replaces invalid bytes with U+FFFD. The default handler would throw on the first broken
    // text.
    const std::string printed = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    exercise(Json::parse(printed, nullptr, false), true);
  }
  // Every counter must have moved. The outcome depends on the seed, the key and text tables and
  // the order of draws, so a change to any of these can leave a reader without a record. A new
  // field in Hits needs its own line here.
  EXPECT_GT(hits.chats, 0);
  EXPECT_GT(hits.messages, 0);
  EXPECT_GT(hits.pinned, 0);
  EXPECT_GT(hits.polls, 0);
  EXPECT_GT(hits.reactions, 0);
  EXPECT_GT(hits.found_users, 0);
  EXPECT_GT(hits.found_messages, 0);
  EXPECT_GT(hits.blocked, 0);
  EXPECT_GT(hits.stickers, 0);
  EXPECT_GT(hits.scheduled, 0);
  EXPECT_GT(hits.system_texts, 0);
}

// Few of these inputs parse; one that does is " 12 ", which becomes a number. The same bytes then
// go to the text helpers, which take them whether or not they are valid UTF-8.
TEST(ReaderFuzz, RandomBytesAsJsonAndAsText) {
  Fuzzer fuzz(seed_from_env() + 2);
  for (int i = 0; i < 10000 * scale(); ++i) {
    const std::string bytes = fuzz.random_text();
    exercise(Json::parse(bytes, nullptr, false), true);
    exercise_text(bytes);
  }
}

}  // namespace
}  // namespace zz::model
