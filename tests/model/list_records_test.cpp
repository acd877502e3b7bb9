#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "model_test_support.h"
#include "model/list_records.h"
#include "support/test_paths.h"

namespace zz::model {
namespace {

using test::parse;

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
    ASSERT_EQ(user.has_value(), c.found) << c.json;
    if (!user) continue;
    EXPECT_EQ(user->id, c.id) << c.json;
    EXPECT_EQ(user->name, c.name) << c.json;
    EXPECT_EQ(user->subtitle, c.subtitle) << c.json;
    EXPECT_EQ(user->avatar, c.avatar) << c.json;
  }
}

class ListReadInUtc : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
  }
};

TEST_F(ListReadInUtc, FoundMessagesLabelAndSubtitle) {
  const std::string eighty_one = std::string(40, 'a') + std::string(41, 'b');
  std::string cyr;
  for (int i = 0; i < 81; ++i) cyr += "ю";
  std::string cyr80;
  for (int i = 0; i < 80; ++i) cyr80 += "ю";
  struct Case {
    std::string json;
    bool found;
    std::string id, label, subtitle, avatar;
  };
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
    std::uint32_t count = 0;
  };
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

TEST(TwofaMethodLabel, KnownMethodsInListOrder) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(twofa_method_label({"sms", "email"}), (Pairs{{"email", "Код на почту"}}));
  EXPECT_EQ(twofa_method_label({"recovery_code", "TOTP", "totp"}),
            (Pairs{{"recovery_code", "Резервный код"}, {"totp", "Приложение-аутентификатор"}}));
  EXPECT_TRUE(twofa_method_label({}).empty());
}

TEST(NextCacheFile, ListsEveryEntryOfOneFolder) {
  namespace fs = std::filesystem;
  // The plain and the sanitized test executables run this side by side: a folder each.
  const fs::path dir = fs::path(zz::test::test_output_dir()) / ("model-cache-listing-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "a.bin") << std::string(1500, 'x');
  std::ofstream(dir / "empty.bin");
  std::ofstream(dir / "sub" / "nested.bin") << "not listed";
  fs::create_symlink(dir / "missing-target", dir / "dangling");
  // 2021-01-01T00:00:00Z as a file time: seconds since 1601 in 100 ns units.
  const auto when = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1609459200)));
  fs::last_write_time(dir / "a.bin", when);

  std::map<std::string, CacheFileEntry> seen;
  CacheFolderListing listing(dir);
  while (auto entry = next_cache_file(listing)) seen[entry->path.filename().string()] = *entry;
  EXPECT_FALSE(next_cache_file(listing).has_value());

  ASSERT_EQ(seen.size(), 3u);  // the dangling link cannot be read and is skipped
  EXPECT_EQ(seen["a.bin"].size, 1500u);
  EXPECT_EQ(seen["a.bin"].modified, 1609459200ull * 10000000ull + 116444736000000000ull);
  EXPECT_EQ(seen["a.bin"].path, dir / "a.bin");
  EXPECT_EQ(seen["empty.bin"].size, 0u);
  EXPECT_EQ(seen["sub"].size, 0u);
  EXPECT_GT(seen["sub"].modified, 0u);

  CacheFolderListing missing(dir / "no-such-folder");
  EXPECT_FALSE(next_cache_file(missing).has_value());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zz::model
