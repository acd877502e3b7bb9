#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "model_test_support.h"
#include "model/chat.h"
#include "model/message.h"
#include "model/text.h"

namespace zz::model {
namespace {

using test::parse;

ChatEntry read_chat(const std::string& json, const std::string& own = "me") {
  auto entry = read_chat_entry(parse(json), own);
  EXPECT_TRUE(entry.has_value()) << json;
  return entry.value_or(ChatEntry{});
}

TEST(ReadChatEntry, ChatsWithoutIdAreDropped) {
  for (const char* json : {R"({})", R"({"_id": "", "id": null})", R"({"name": "x"})", R"([])",
                           R"("c1")", R"(null)"})
    EXPECT_FALSE(read_chat_entry(parse(json), "me").has_value()) << json;
  EXPECT_EQ(read_chat(R"({"_id": "", "id": "c7"})").id, "c7");
  EXPECT_EQ(read_chat(R"({"_id": 42})").id, "42");
}

TEST(ReadChatEntry, TitlePartnerAndAvatar) {
  struct Case {
    std::string json;
    std::string title, kind, partner_id, avatar;
    std::string own = "me";
  };
  const Case cases[] = {
      {R"({"_id": "c", "type": "private", "participants": [{"_id": "me", "name": "Me"},
          {"_id": "u2", "username": "petya", "name": "Пётр", "avatar": "/a/u2.png"}]})",
       "petya", "private", "u2", "/a/u2.png"},
      {R"({"_id": "c", "type": "private", "participants": [{"_id": "me", "name": "Me"}]})",
       "Избранное", "private", "", ""},
      {R"({"_id": "c", "type": "private", "participants": ["me", {"_id": "u3"}]})",
       "Собеседник", "private", "u3", ""},
      {R"({"_id": "c", "participants": ["me", "u4"]})", "Собеседник", "private", "u4", ""},
      {R"({"_id": "c", "type": "bot", "avatar": "/chat.png",
          "participants": [{"_id": "b1", "name": "Helper", "avatar": "/b1.png"}, "me"]})",
       "Helper", "bot", "b1", "/chat.png"},
      {R"({"_id": "c", "type": "private", "name": "Tom &amp; Jerry", "participants": ["me", "u5"]})",
       "Tom & Jerry", "private", "u5", ""},
      {R"({"_id": "c", "type": "group", "participants": [{"_id": "me", "name": "Me"},
          {"_id": "a", "name": "Аня"}, {"_id": "b"}, {"_id": "c", "customName": "Кот &lt;3"},
          "d", {"_id": "e", "username": "egor"}]})",
       "Аня, Кот <3, egor", "group", "", ""},
      {R"({"_id": "c", "type": "group", "participants": ["me", {"_id": "u6"}]})",
       "Избранное", "group", "", ""},
      {R"({"_id": "c", "type": "channel"})", "Избранное", "channel", "", ""},
      // Only the exact lower-case types are direct chats.
      {R"({"_id": "c", "type": "Private", "participants": ["me", {"_id": "u2", "name": "Petya"}]})",
       "Petya", "Private", "", ""},
      // Signed out: every participant with an id differs from the empty own id.
      {R"({"_id": "c", "participants": [{"name": "no id"}, {"_id": "u1", "name": "Ann"}]})",
       "Ann", "private", "u1", "", ""},
  };
  for (const Case& c : cases) {
    const ChatEntry chat = read_chat(c.json, c.own);
    EXPECT_EQ(chat.title, c.title) << c.json;
    EXPECT_EQ(chat.kind, c.kind) << c.json;
    EXPECT_EQ(chat.partner_id, c.partner_id) << c.json;
    EXPECT_EQ(chat.avatar, c.avatar) << c.json;
  }
}

TEST(ReadChatEntry, ParticipantsKeepEveryElementWithAnId) {
  const ChatEntry chat = read_chat(R"({"_id": "c", "participants": [
      "me", {"_id": "u2", "name": "A &amp; B", "avatar": "/u2.png"}, {"name": "ghost"}, null, 7]})");
  EXPECT_EQ(chat.participants_count, 5u);
  const std::vector<zz::model::ChatParticipant> listed = zz::model::listed_participants(chat);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].id, "me");
  EXPECT_EQ(listed[0].name, "");
  EXPECT_EQ(listed[1].id, "u2");
  EXPECT_EQ(listed[1].name, "A & B");
  EXPECT_EQ(listed[1].avatar, "/u2.png");
  EXPECT_EQ(listed[2].id, "7");
  EXPECT_TRUE(zz::model::has_participant(chat, "me"));
  EXPECT_TRUE(zz::model::has_participant(chat, "7"));
  EXPECT_FALSE(zz::model::has_participant(chat, "ghost"));

  const ChatEntry odd = read_chat(R"({"_id": "c", "participants": {"_id": "u2"}})");
  EXPECT_EQ(odd.participants_count, 0u);
  EXPECT_TRUE(odd.participants.empty());
}

class ChatReadInUtc : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
  }
};

TEST_F(ChatReadInUtc, PreviewAndTimeOfTheLastMessage) {
  struct Case {
    std::string json;
    std::string preview, time_source, time_text;
  };
  const Case cases[] = {
      {R"({"_id": "c", "lastMessage": {"content": "Hi\r\nthere", "sender": {"_id": "me"},
          "createdAt": "2020-01-05T10:00:00Z"}, "updatedAt": "2021-01-01T00:00:00Z"})",
       "Вы: Hi  there", "2020-01-05T10:00:00Z", "05.01"},  // CR and LF each a space
      {R"({"_id": "c", "lastMessage": {"content": "Hi", "sender": "me", "createdAt": "2020-01-05T10:00:00Z"}})",
       "Вы: Hi", "2020-01-05T10:00:00Z", "05.01"},
      {R"({"_id": "c", "lastMessage": {"type": "system", "content": "sys_call_missed", "sender": "me",
          "createdAt": "2020-01-05T10:00:00Z"}})",
       "Пропущенный звонок", "2020-01-05T10:00:00Z", "05.01"},
      {R"({"_id": "c", "lastMessage": {"type": "image", "content": "", "sender": {"_id": "u2"}}, "updatedAt": "2020-02-03T10:00:00Z",
          "createdAt": "2019-01-01T00:00:00Z"})",
       "[Фото]", "2020-02-03T10:00:00Z", "03.02"},
      {R"({"_id": "c", "lastMessage": {"text": "yo"}, "createdAt": "2019-03-04T10:00:00Z"})",
       "yo", "2019-03-04T10:00:00Z", "04.03"},
      {R"({"_id": "c", "lastMessage": "m1", "updatedAt": "2019-03-04T10:00:00Z"})",
       "", "2019-03-04T10:00:00Z", "04.03"},
      {R"({"_id": "c", "lastMessage": {"content": "x", "sender": {"name": "no id"}}})", "x", "", ""},
  };
  for (const Case& c : cases) {
    const ChatEntry chat = read_chat(c.json);
    EXPECT_EQ(chat.preview, c.preview) << c.json;
    EXPECT_EQ(chat.time_source, c.time_source) << c.json;
    EXPECT_EQ(chat.time_text, c.time_text) << c.json;
  }
  // Signed out, a last message without sender id is not "mine".
  EXPECT_EQ(read_chat(R"({"_id": "c", "lastMessage": {"content": "x", "sender": ""}})", "").preview, "x");
}

// The chat list writes a plain last message straight into the preview and everything else
// through the message preview: both give that preview on one line, after "Вы: " for the
// signed-in user's own messages that are not system lines.
TEST(ReadChatEntry, LastMessagePreviewOnOneLine) {
  struct Case {
    std::string message;
    std::string own;
    std::string preview;
  };
  const Case cases[] = {
      {R"({"content": "plain"})", "me", "plain"},
      {R"({"content": "plain", "sender": "me"})", "me", "Вы: plain"},
      {R"({"content": "a &lt;b&gt; &amp;amp;", "sender": {"_id": "me"}})", "me", "Вы: a <b> &amp;"},
      {R"({"content": "one\ntwo\r\nthree\r"})", "me", "one two  three "},
      {R"({"content": "&lt;\n&gt;", "sender": {"id": "me"}})", "me", "Вы: < >"},
      {R"({"content": "", "text": "from\ntext"})", "me", "from text"},
      // A forward stored with its text only in "forwardedContent".
      {R"({"content": "", "forwardedContent": "пересланный &amp;\nтекст", "sender": "me"})", "me",
       "Вы: пересланный & текст"},
      {R"({"content": "своё", "forwardedContent": "чужое"})", "me", "своё"},
      {R"({"type": "image", "content": "", "forwardedContent": "море"})", "me", "[Фото] море"},
      {R"({"content": 42, "sender": "me"})", "me", "Вы: 42"},
      {R"({"content": null, "text": ["a"]})", "me", "[\"a\"]"},
      {R"({"type": "image", "content": "sea\nview", "sender": "me"})", "me", "Вы: [Фото] sea view"},
      {R"({"type": "Photo", "content": "x"})", "me", "[Фото] x"},
      {R"({"type": " image ", "content": "x"})", "me", "[Фото] x"},
      {R"({"type": "TEXT", "content": "x"})", "me", "x"},
      {R"({"type": "file", "fileName": "a&amp;b\n.pdf"})", "me", "[Файл] a&b .pdf"},
      {R"({"type": "system", "content": "sys_call_missed", "sender": "me"})", "me", "Пропущенный звонок"},
      {R"({"content": " sys_call_missed", "sender": "me"})", "me", "Пропущенный звонок"},
      {R"({"content": "sys_msg_pinned", "systemMeta": {"actorName": "Ян\nЯн", "targetType": "poll"}})", "me",
       "Ян Ян закрепил(а) опрос"},
      {R"({"content": "x", "sender": "me"})", "", "x"},
      {R"({"content": "x", "sender": {"_id": "", "id": "me"}})", "me", "Вы: x"},
      {R"({"content": "x", "sender": {"_id": "you", "id": "me"}})", "me", "x"},
      {R"({"content": "x", "sender": 7})", "7", "Вы: x"},
  };
  for (const Case& c : cases) {
    const Json last = parse(c.message);
    const ChatEntry chat = read_chat(R"({"_id": "c", "lastMessage": )" + c.message + "}", c.own);
    EXPECT_EQ(chat.preview, c.preview) << c.message;
    const bool own = c.preview.starts_with("Вы: ");
    EXPECT_EQ(chat.preview, (own ? "Вы: " : "") + line_breaks_to_spaces(message_preview_text(last))) << c.message;
  }
}

TEST(ReadChatEntry, UnreadCountHoldsWithinTheThirtyTwoBitRange) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  struct Case {
    const char* value;
    std::int32_t count;
  };
  const Case cases[] = {
      {"5", 5},
      {"0", 0},
      {"-3", -3},
      {"\"5\"", 0},
      {"2.0", 0},
      {"true", 0},
      {"null", 0},
      {"2147483647", kMax},
      {"4294967301", kMax},  // would wrap to 5 if cut to its low bits
      {"2147483648", kMax},  // would wrap to a negative count
      {"-5000000000", kMin},
      {"9223372036854775807", kMax},
      {"18446744073709551615", 0},  // above the signed 64-bit range
  };
  for (const Case& c : cases)
    EXPECT_EQ(read_chat(std::string(R"({"_id": "c", "unreadCount": )") + c.value + "}").unread_count, c.count)
        << c.value;
  EXPECT_EQ(read_chat(R"({"_id": "c"})").unread_count, 0);
}

TEST(UnreadCounts, NegativeCountsShowAsNoneAndSumsSaturate) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::uint32_t kTop = std::numeric_limits<std::uint32_t>::max();
  struct Case {
    std::vector<std::int32_t> counts;
    std::uint32_t total;
  };
  const Case cases[] = {
      {{}, 0},
      {{-3}, 0},
      {{-3, 5, 2}, 7},
      {{std::numeric_limits<std::int32_t>::min(), 1}, 1},
      {{kMax, kMax}, 4294967294u},
      {{kMax, kMax, 1}, kTop},
      {{kMax, kMax, 2, 9}, kTop},
  };
  for (const Case& c : cases) {
    std::vector<ChatEntry> chats;
    for (std::int32_t n : c.counts) {
      ChatEntry chat;
      chat.unread_count = n;
      chats.push_back(chat);
    }
    EXPECT_EQ(unread_total(chats), c.total) << ::testing::PrintToString(c.counts);
  }
  EXPECT_EQ(shown_unread_count(-1), 0u);
  EXPECT_EQ(shown_unread_count(12), 12u);
  EXPECT_EQ(add_unread(kTop - 1, 5), kTop);
  EXPECT_EQ(add_unread(10, -5), 10u);

  struct Bump {
    std::int32_t before, after;
  };
  const Bump bumps[] = {{0, 1}, {41, 42}, {-7, 1}, {kMax, kMax}};
  for (const Bump& b : bumps) EXPECT_EQ(unread_plus_one(b.before), b.after) << b.before;
}

TEST(ReadChatEntry, FlagsOwnerAndPinnedBy) {
  struct Case {
    std::string json;
    bool pinned, muted, blocked;
    std::string owner;
  };
  const Case cases[] = {
      {R"({"_id": "c", "isPinned": true, "isMuted": true, "blockedByMe": true, "owner": {"_id": "o1"}})",
       true, true, true, "o1"},
      {R"({"_id": "c", "isPinned": "true", "isMuted": 1, "blockedByMe": "yes", "owner": "o2"})",
       false, false, false, "o2"},
      {R"({"_id": "c", "pinnedBy": ["x", "me"], "creator": {"id": "c1"}})", true, false, false, "c1"},
      {R"({"_id": "c", "pinnedBy": [{"_id": "me"}], "owner": null, "creator": "c1"})",
       true, false, false, ""},
      {R"({"_id": "c", "isPinned": false, "pinnedBy": [{"id": "me"}]})", true, false, false, ""},
      {R"({"_id": "c", "pinnedBy": ["x", {"name": "me"}]})", false, false, false, ""},
      {R"({"_id": "c", "pinnedBy": "me"})", false, false, false, ""},
  };
  for (const Case& c : cases) {
    const ChatEntry chat = read_chat(c.json);
    EXPECT_EQ(chat.is_pinned, c.pinned) << c.json;
    EXPECT_EQ(chat.is_muted, c.muted) << c.json;
    EXPECT_EQ(chat.blocked_by_me, c.blocked) << c.json;
    EXPECT_EQ(chat.owner_id, c.owner) << c.json;
  }
}

TEST(ReadPinnedMessages, WrappersBareIdsAndMessageObjects) {
  const Json pinned = parse(R"([
      "m1",
      {"messageId": "m2"},
      {"messageId": {"_id": "m3", "content": "line1\nline2", "sender": {"name": "Оля"}}},
      {"_id": "m4", "type": "image", "content": "", "sender": {"_id": "u1"}},
      {"_id": "m5", "type": "system", "content": "sys_call_missed", "sender": {"name": "Оля"}},
      {"_id": ""},
      {"messageId": {"content": "no id"}},
      {"messageId": null, "_id": "m6"},
      12
  ])");
  struct Want {
    std::string id, text;
  };
  const Want want[] = {
      {"m1", "Закреплённое сообщение"},
      {"m2", "Закреплённое сообщение"},
      {"m3", "Оля: line1 line2"},
      {"m4", "[Фото]"},
      {"m5", "Оля: Пропущенный звонок"},
      {"12", "Закреплённое сообщение"},
  };
  const auto list = read_pinned_messages(pinned);
  ASSERT_EQ(list.size(), std::size(want));
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].message_id, want[i].id) << i;
    EXPECT_EQ(list[i].text, want[i].text) << i;
  }
  EXPECT_TRUE(read_pinned_messages(parse(R"({"_id": "m1"})")).empty());
  EXPECT_TRUE(read_pinned_messages(Json()).empty());

  const ChatEntry chat = read_chat(R"({"_id": "c", "pinnedMessages": ["m9", {"bad": 1}]})");
  ASSERT_EQ(chat.pinned_messages.size(), 1u);
  EXPECT_EQ(chat.pinned_messages[0].message_id, "m9");
}

}  // namespace
}  // namespace zz::model
