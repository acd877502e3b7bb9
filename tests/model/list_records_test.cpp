/*
 * Checks how JSON answers of the service become the rows of lists: found people and messages,
 * blocked users, sticker packs and scheduled messages, together with two-factor labels and the
 * listing of a cache folder. Single-record readers return an optional that is empty for a record
 * that gets no row, so each loop compares presence first and looks at the fields afterwards. One
 * table then holds all the list readers to a common rule about junk. Tests that print times share
 * a fixture that fixes the time zone, and the cache test works on real files in a folder of its
 * own.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "model/list_records.h"
#include "model/message.h"
#include "model_test_support.h"
#include "support/test_paths.h"

namespace zz::model {
namespace {

using test::parse;

// The subtitle is chosen in order: "бот", then the handle, then "ID" with the number, then
// nothing. Either isBot true or the role "bot" in exactly that case marks a bot, so "Bot" falls
// through to the handle. Any run of leading "@" shrinks to one, which leaves "@" for "@@@". The
// user whose id equals the second argument is left out, and "id" is no substitute for "_id".
TEST(ReadFoundUser, SubtitleNameAndWhoIsLeftOut) {
  struct Case {
    std::string json;
    bool found;
    std::string id, name, subtitle, avatar;
  };
  const Case cases[] = {
      {R"({"_id": "u1", "username": "kot", "handle": "kot", "numericId": 5, "avatar": "/k.png"})",
       true, "u1", "kot", "@kot", "/k.png"},
      {R"({"_id": "u1", "isBot": false, "role": "bot", "handle": "helper"})", true, "u1", "", "бот", ""},
      {R"({"_id": "u1", "isBot": true, "handle": "helper"})", true, "u1", "", "бот", ""},
      {R"({"_id": "u1", "role": "Bot", "handle": "@@helper"})", true, "u1", "", "@helper", ""},
      {R"({"_id": "u1", "handle": "@@@"})", true, "u1", "", "@", ""},
      {R"({"_id": "u1", "handle": "", "numericId": 1234567})", true, "u1", "", "ID 1234567", ""},
      {R"({"_id": "u1", "customName": "Шеф &amp; Co", "name": "x"})", true, "u1", "Шеф & Co", "", ""},
      {R"({"_id": 77})", true, "77", "", "", ""},
      {R"({"_id": "me", "name": "Me"})", false, "", "", "", ""},
      {R"({"id": "u2", "name": "only id"})", false, "", "", "", ""},
      {R"({"_id": ""})", false, "", "", "", ""},
      {R"("u1")", false, "", "", "", ""},
  };
  for (const Case& c : cases) {
    const auto user = read_found_user(parse(c.json), "me");
    // A mismatch must end the test here, because the code below dereferences the optional.
    ASSERT_EQ(user.has_value(), c.found) << c.json;
    if (!user) continue;
    EXPECT_EQ(user->id, c.id) << c.json;
    EXPECT_EQ(user->name, c.name) << c.json;
    EXPECT_EQ(user->subtitle, c.subtitle) << c.json;
    EXPECT_EQ(user->avatar, c.avatar) << c.json;
  }
}

// Rows print times in the local zone, so the expected texts hold only when that zone is fixed.
class ListReadInUtc : public ::testing::Test {
 protected:
  // tzset makes the C library take up the new TZ value. Both act on the whole process, so tests
  // that run afterwards in it see UTC as well.
  void SetUp() override {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
  }
};

TEST_F(ListReadInUtc, FoundMessagesLabelAndSubtitle) {
  // 81 bytes, one over the limit; the expected text is its first 80, forty of each letter.
  const std::string eighty_one = std::string(40, 'a') + std::string(41, 'b');
  // 81 letters but 162 bytes: the expected 80 letters take 160 bytes, so a cut that counted bytes
  // would fail here. Unlike shown_name, this cut adds no ellipsis.
  std::string cyr;
  for (int i = 0; i < 81; ++i) cyr += "ю";
  std::string cyr80;
  for (int i = 0; i < 80; ++i) cyr80 += "ю";
  struct Case {
    std::string json;
    bool found;
    std::string id, label, subtitle, avatar;
  };
  // The user's own messages are labelled "Вы", and a sender without a name gives "Сообщение". The
  // separator stays when there is no date, hence the texts that end in " · ". Line breaks become
  // spaces so that the row keeps to one line, and the missed-call record gets no row.
  const Case cases[] = {
      {R"({"_id": "m1", "sender": {"_id": "me", "name": "Me", "avatar": "/me.png"}, "content": "hi",
          "createdAt": "2020-03-04T05:06:07Z"})",
       true, "m1", "Вы", "hi · 04.03 05:06", "/me.png"},
      {R"({"_id": "m2", "sender": {"_id": "u2", "name": "Оля"}, "content": "a\nb"})",
       true, "m2", "Оля", "a b · ", ""},
      {R"({"_id": "m3", "sender": "u3", "type": "image"})", true, "m3", "Сообщение", "[Фото] · ", ""},
      {R"({"_id": "m4", "content": ")" + eighty_one + R"("})", true, "m4", "Сообщение",
       eighty_one.substr(0, 80) + " · ", ""},
      {R"({"_id": "m5", "content": ")" + cyr + R"("})", true, "m5", "Сообщение", cyr80 + " · ", ""},
      {R"({"_id": "m6", "type": "system", "content": "sys_call_missed"})", false, "", "", "", ""},
      {R"({"content": "no id"})", false, "", "", "", ""},
  };
  for (const Case& c : cases) {
    const auto found = read_found_message(parse(c.json), "me");
    ASSERT_EQ(found.has_value(), c.found) << c.json;
    if (!found) continue;
    EXPECT_EQ(found->message_id, c.id) << c.json;
    EXPECT_EQ(found->sender_label, c.label) << c.json;
    EXPECT_EQ(found->subtitle, c.subtitle) << c.json;
    EXPECT_EQ(found->avatar, c.avatar) << c.json;
  }
}

TEST(ReadBlockedUser, HandleLineAsSent) {
  struct Case {
    std::string json;
    bool found;
    std::string name, handle_line, avatar;
  };
  // A handle of nothing but "@" gives an empty line here, whereas read_found_user keeps a single
  // "@" for "@@@". A numeric handle is read as text, so 12 becomes "@12".
  const Case cases[] = {
      {R"({"_id": "u1", "username": "kot", "handle": "kot", "avatar": "/k.png"})", true, "kot", "@kot", "/k.png"},
      // A handle that comes with its "@" (or several) is shown with one.
      {R"({"_id": "u1", "handle": "@kot"})", true, "", "@kot", ""},
      {R"({"_id": "u1", "handle": "@@kot"})", true, "", "@kot", ""},
      {R"({"_id": "u1", "handle": "@"})", true, "", "", ""},
      {R"({"_id": "u1", "handle": ""})", true, "", "", ""},
      {R"({"_id": "u1", "handle": 12})", true, "", "@12", ""},
      {R"({"id": "u1"})", false, "", "", ""},
      {R"({"_id": null})", false, "", "", ""},
  };
  for (const Case& c : cases) {
    const auto user = read_blocked_user(parse(c.json));
    ASSERT_EQ(user.has_value(), c.found) << c.json;
    if (!user) continue;
    EXPECT_EQ(user->name, c.name) << c.json;
    EXPECT_EQ(user->handle_line, c.handle_line) << c.json;
    EXPECT_EQ(user->avatar, c.avatar) << c.json;
  }
}

TEST(ReadStickerPack, WhichPacksAreShown) {
  struct Case {
    std::string json;
    bool found;
    std::string name, prefix, extension;
    // The default lets rows for rejected packs stay valid however the count is written.
    std::uint32_t count = 0;
  };
  // The count must be a JSON integer above zero, so "12" and 12.0 are both refused, and 100 is
  // capped at 60. The name falls back to the file prefix when displayName is absent, but a null or
  // empty displayName leaves it empty. The extension is compared and stored in lower case.
  // "SLEEPY" is refused while "sleepy2" passes, so that check is not a match on the beginning of
  // the name.
  const Case cases[] = {
      {R"({"filePrefix": "cats", "ext": "WEBP", "count": 12, "displayName": "Коты"})", true, "Коты",
       "cats", "webp", 12},
      {R"({"filePrefix": "cats", "ext": "png", "count": 100})", true, "cats", "cats", "png", 60},
      {R"({"filePrefix": "cats", "ext": "png", "count": 60, "displayName": ""})", true, "", "cats", "png", 60},
      {R"({"filePrefix": "cats", "ext": "png", "count": 1, "displayName": null})", true, "", "cats", "png", 1},
      {R"({"filePrefix": "cats", "ext": "png", "count": 0})", false, "", "", "", 0},
      {R"({"filePrefix": "cats", "ext": "png", "count": -4})", false, "", "", "", 0},
      {R"({"filePrefix": "cats", "ext": "png", "count": "12"})", false, "", "", "", 0},
      {R"({"filePrefix": "cats", "ext": "png", "count": 12.0})", false, "", "", "", 0},
      {R"({"filePrefix": "cats", "ext": "png"})", false, "", "", "", 0},
      {R"({"filePrefix": "cats", "ext": "MP4", "count": 3})", false, "", "", "", 0},
      {R"({"filePrefix": "SLEEPY", "ext": "png", "count": 3})", false, "", "", "", 0},
      {R"({"filePrefix": "sleepy2", "ext": "png", "count": 3})", true, "sleepy2", "sleepy2", "png", 3},
      {R"({"filePrefix": "", "ext": "png", "count": 3})", false, "", "", "", 0},
      {R"({"ext": "png", "count": 3})", false, "", "", "", 0},
  };
  for (const Case& c : cases) {
    const auto pack = read_sticker_pack(parse(c.json));
    ASSERT_EQ(pack.has_value(), c.found) << c.json;
    if (!pack) continue;
    EXPECT_EQ(pack->name, c.name) << c.json;
    EXPECT_EQ(pack->file_prefix, c.prefix) << c.json;
    EXPECT_EQ(pack->extension, c.extension) << c.json;
    EXPECT_EQ(pack->count, c.count) << c.json;
  }
}

TEST_F(ListReadInUtc, ScheduledMessagesNameTheirChat) {
  // The second chat has no avatar on purpose: a message of a known chat may still come out without
  // a picture.
  std::vector<ChatEntry> chats(2);
  chats[0].id = "c1";
  chats[0].title = "Семья";
  chats[0].avatar = "/fam.png";
  chats[1].id = "c2";
  chats[1].title = "Работа";
  std::string long_text;
  for (int i = 0; i < 85; ++i) long_text += "ы";
  std::string cut;
  for (int i = 0; i < 80; ++i) cut += "ы";
  struct Case {
    std::string json;
    bool found;
    std::string text, line, avatar;
  };
  // The line joins chat title, time and, for the status "failed" in exactly that case, a note that
  // sending failed; "FAILED" adds nothing. An unknown chat is called "чат". A message without text
  // shows "Вложение", and a long one is cut to 80 letters with no ellipsis.
  const Case cases[] = {
      {R"({"_id": "s1", "chatId": "c1", "scheduledAt": "2020-06-07T08:09:00Z", "messageText": "a &amp; b\nc"})",
       true, "a & b c", "Семья · 07.06 08:09", "/fam.png"},
      {R"({"_id": "s2", "chatId": "c2", "scheduledAt": "2020-06-07T08:09:00Z", "status": "failed"})",
       true, "Вложение", "Работа · 07.06 08:09 · не отправлено", ""},
      {R"({"_id": "s3", "chatId": "nope", "status": "FAILED", "messageText": ")" + long_text + R"("})",
       true, cut, "чат · ", ""},
      {R"({"_id": "s4", "chatId": "c1", "messageText": 42})", true, "42", "Семья · ", "/fam.png"},
      {R"({"chatId": "c1", "messageText": "x"})", false, "", "", ""},
  };
  for (const Case& c : cases) {
    const auto s = read_scheduled_message(parse(c.json), chats);
    ASSERT_EQ(s.has_value(), c.found) << c.json;
    if (!s) continue;
    EXPECT_EQ(s->text, c.text) << c.json;
    EXPECT_EQ(s->line, c.line) << c.json;
    EXPECT_EQ(s->avatar, c.avatar) << c.json;
  }
}

// Every list answer of this module under one rule: an element without the id and the fields its
// row needs is junk, skipped; a list of nothing but junk is no list (its reader gives nothing,
// and the feature tells «Неверный ответ сервера» and keeps what it shows); an empty list is an
// empty answer; records a list leaves out on purpose are no junk.
TEST(RecordLists, JunkIsSkippedAndAListOfNothingButJunkIsNone) {
  using Ids = std::optional<std::vector<std::string>>;
  // Keeps "no list" apart from "a list with no records": the first stays nullopt, the second
  // becomes an empty vector. The id is fetched through a callback because the record types name
  // that field differently.
  const auto ids = [](const auto& records, const auto& id_of) -> Ids {
    if (!records) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& r : *records) out.push_back(id_of(r));
    return out;
  };
  // Left empty, so the scheduled record names a chat that is not known and must still be read.
  const std::vector<ChatEntry> chats;
  // One list reader with everything the loop below needs to drive it. A new reader is covered by
  // adding a row.
  struct Kind {
    const char* name;
    std::function<Ids(const Json&)> read;  // the ids of the records, nothing for no list
    std::function<Json(Json)> wrap;        // the answer of a list
    std::string junk;                      // elements that are junk
    std::string record;                    // one record, id "r"
    std::string left_out;                  // a record left out on purpose, or nothing
  };
  // An id alone does not make a message: {"_id":"zz","type":7} is junk in these lists, although
  // read_message_entry accepts a record that has nothing but its id. Either a sender or some text
  // is enough to lift a record out of junk. For sticker packs a count of 0 is junk, while an "mp4"
  // pack is a proper record left out on purpose.
  const Kind kinds[] = {
      {"history page",
       [&](const Json& a) { return ids(read_message_list(a), [](const MessageEntry& m) { return m.id; }); },
       [](Json list) { return list; }, R"(1,"x",null,true,[],{"_id":5},{"_id":"zz","type":7},{"content":"без id"})",
       R"({"_id":"r","sender":{"_id":"u1"},"createdAt":"2024-05-01T10:00:00Z"})", ""},
      {"history page under messages",
       [&](const Json& a) { return ids(read_message_list(a), [](const MessageEntry& m) { return m.id; }); },
       [](Json list) {
         // The inner braces hold a string and a value, which the library reads as one member, so
         // this builds {"messages": [...]} and not a nested array.
         return Json{{"messages", std::move(list)}};
       },
       R"(1,{"_id":"zz","type":7},{"_id":"z2","text":""})", R"({"_id":"r","content":"только текст"})", ""},
      {"found people",
       [&](const Json& a) { return ids(read_found_users(a, "me"), [](const FoundUser& u) { return u.id; }); },
       [](Json list) {
         return Json{{"users", std::move(list)}};
       },
       R"(1,"x",null,{"id":"u2"},{"_id":""},{"name":"без id"})", R"({"_id":"r","name":"Рита"})",
       R"({"_id":"me","name":"Я"})"},
      {"found messages",
       [&](const Json& a) {
         return ids(read_found_messages(a, "me"), [](const FoundMessage& m) { return m.message_id; });
       },
       [](Json list) { return list; }, R"(1,"x",null,true,{"_id":5},{"_id":"zz","type":7})",
       R"({"_id":"r","text":"нашлось"})",
       R"({"_id":"s","type":"system","content":"sys_call_missed","createdAt":"2024-05-01T10:00:00Z"})"},
      {"found messages under results",
       [&](const Json& a) {
         return ids(read_found_messages(a, "me"), [](const FoundMessage& m) { return m.message_id; });
       },
       [](Json list) {
         return Json{{"results", std::move(list)}};
       },
       R"({"_id":5},{"content":"без id"})", R"({"_id":"r","sender":"u2"})", ""},
      {"sticker packs",
       [&](const Json& a) { return ids(read_sticker_packs(a), [](const StickerPack& p) { return p.file_prefix; }); },
       [](Json list) {
         return Json{{"packs", std::move(list)}};
       },
       R"(1,"x",null,{"ext":"png","count":3},{"filePrefix":"a","count":"3"},{"filePrefix":"b","count":0})",
       R"({"filePrefix":"r","ext":"png","count":3})", R"({"filePrefix":"v","ext":"mp4","count":3})"},
      {"scheduled messages",
       [&](const Json& a) {
         return ids(read_scheduled_messages(a, chats), [](const ScheduledMessage& m) { return m.id; });
       },
       [](Json list) {
         return Json{{"scheduled", std::move(list)}};
       },
       R"(1,"x",null,{"chatId":"c1","messageText":"x"},{"_id":""})", R"({"_id":"r","chatId":"c1","messageText":"x"})",
       ""},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    // The elements are pasted between brackets, so an empty string makes an empty list.
    const auto answer = [&](const std::string& elements) { return k.wrap(parse("[" + elements + "]")); };
    // Ids holding an empty vector means an answer without rows, while the bare Ids() used below
    // means no usable answer.
    EXPECT_EQ(k.read(answer("")), Ids(std::vector<std::string>{})) << "an empty list";
    EXPECT_EQ(k.read(answer(k.junk)), Ids()) << "nothing but junk";
    // Junk stands on both sides to show that a bad element neither ends the reading nor discards
    // records already read.
    EXPECT_EQ(k.read(answer(k.junk + "," + k.record + "," + k.junk)), Ids(std::vector<std::string>{"r"}))
        << "junk around a record";
    if (!k.left_out.empty()) {
      EXPECT_EQ(k.read(answer(k.left_out)), Ids(std::vector<std::string>{})) << "a record left out";
      // A record left out on purpose still proves that the list is genuine, so junk beside it must
      // not turn the answer into "no list".
      EXPECT_EQ(k.read(answer(k.left_out + "," + k.junk)), Ids(std::vector<std::string>{})) << "left out and junk";
    }
    EXPECT_EQ(k.read(parse(R"({"other": [{"_id": "r"}]})")), Ids()) << "no list where it belongs";
    EXPECT_EQ(k.read(parse("null")), Ids()) << "no answer";
  }
}

TEST(TwofaMethodLabel, KnownMethodsInListOrder) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // Methods without a known label, such as "sms", are dropped, and the rest keep the order of the
  // argument.
  EXPECT_EQ(twofa_method_label({"sms", "email"}), (Pairs{{"email", "Код на почту"}}));
  // "TOTP" is dropped because keys match by exact case; if they did not, the label would appear
  // twice.
  EXPECT_EQ(twofa_method_label({"recovery_code", "TOTP", "totp"}),
            (Pairs{{"recovery_code", "Резервный код"}, {"totp", "Приложение-аутентификатор"}}));
  EXPECT_TRUE(twofa_method_label({}).empty());
}

TEST(NextCacheFile, ListsEveryEntryOfOneFolder) {
  namespace fs = std::filesystem;
  // The plain and the sanitized test executables run this side by side: a folder each.
  const fs::path dir = fs::path(zz::test::test_output_dir()) / ("model-cache-listing-" + std::to_string(::getpid()));
  // Clears what an earlier run with the same process id may have left, as a leftover file would
  // spoil the count of entries.
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  // The temporary stream is closed at the end of the statement, so all 1500 bytes are on disk
  // before the listing reads the size.
  std::ofstream(dir / "a.bin") << std::string(1500, 'x');
  { std::ofstream empty(dir / "empty.bin"); }  // made empty, closed at once
  // The folder "sub" itself is an entry, but its contents are not, so this name must not turn up.
  std::ofstream(dir / "sub" / "nested.bin") << "not listed";
  fs::create_symlink(dir / "missing-target", dir / "dangling");
  // 2021-01-01T00:00:00Z as a file time: seconds since 1601 in 100 ns units.
  const auto when = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1609459200)));
  // Set after the file has been written and closed, since writing would move the time again.
  fs::last_write_time(dir / "a.bin", when);

  // Folder entries come in no particular order, so they are collected by name before anything is
  // compared.
  std::map<std::string, CacheFileEntry> seen;
  // The listing keeps the position between calls; next_cache_file advances it and returns nothing
  // at the end.
  CacheFolderListing listing(dir);
  while (auto entry = next_cache_file(listing)) seen[entry->path.filename().string()] = *entry;
  // Asking again after the end must give nothing once more.
  EXPECT_FALSE(next_cache_file(listing).has_value());

  ASSERT_EQ(seen.size(), 3u);  // the dangling link cannot be read and is skipped
  EXPECT_EQ(seen["a.bin"].size, 1500u);
  // Unix seconds times 10^7 plus the distance from 1601 to 1970 in the same units:
  // 16094592000000000 + 116444736000000000 = 132539328000000000.
  EXPECT_EQ(seen["a.bin"].modified, 1609459200ull * 10000000ull + 116444736000000000ull);
  EXPECT_EQ(seen["a.bin"].path, dir / "a.bin");
  EXPECT_EQ(seen["empty.bin"].size, 0u);
  EXPECT_EQ(seen["sub"].size, 0u);
  // The test does not set this time, so it can check no more than that one was read.
  EXPECT_GT(seen["sub"].modified, 0u);

  // A folder that does not exist behaves like an empty one and does not throw.
  CacheFolderListing missing(dir / "no-such-folder");
  EXPECT_FALSE(next_cache_file(missing).has_value());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zz::model
