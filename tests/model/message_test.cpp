/*
 * Checks how one message record of the service becomes a MessageEntry, and how a whole page of
 * them is read and sorted. The tests on single records go field group by field group: id, kind and
 * preview, reply quote, sender and read marks, attachment, forwarding, poll and reactions. The
 * helper read_message parses a literal and unwraps the entry, so the tables just compare fields.
 * The list tests look at ids and texts to check which records survive and in what order they come.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "model_test_support.h"
#include "model/message.h"

namespace zz::model {
namespace {

using test::parse;

// Uses EXPECT because a fatal ASSERT works only in functions that return void. On failure the
// caller gets a default entry, so its own checks fail too instead of dereferencing an empty
// optional.
MessageEntry read_message(const std::string& json) {
  auto entry = read_message_entry(parse(json));
  EXPECT_TRUE(entry.has_value()) << json;
  return entry.value_or(MessageEntry{});
}

// Counts units and not bytes, so repeat("я", 90) is 90 characters in 180 bytes.
std::string repeat(const std::string& unit, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += unit;
  return s;
}

TEST(ReadMessageEntry, IdFromAnyOfItsKeys) {
  struct Case {
    const char* json;
    const char* id;  // nullptr: no message
  };
  // The keys are tried in the order of the first row, and an empty or null id passes on to the
  // next one. A bare string or an array is not a message, even if a message sits inside the array.
  const Case cases[] = {
      {R"({"_id": "a", "id": "b", "messageId": "c"})", "a"},
      {R"({"id": "b", "messageId": "c"})", "b"},
      {R"({"messageId": "c"})", "c"},
      {R"({"_id": "", "id": null, "messageId": 77})", "77"},
      {R"({"content": "no id"})", nullptr},
      {R"("m1")", nullptr},
      {R"([{"_id": "m1"}])", nullptr},
  };
  for (const Case& c : cases) {
    const auto entry = read_message_entry(parse(c.json));
    if (c.id) {
      ASSERT_TRUE(entry.has_value()) << c.json;
      EXPECT_EQ(entry->id, c.id) << c.json;
    } else {
      EXPECT_FALSE(entry.has_value()) << c.json;
    }
  }
}

TEST(ReadMessageEntry, KindTextAndPreview) {
  struct Case {
    std::string json;
    std::string kind, text, preview;
  };
  // The preview is the kind's word in brackets, followed by the caption, or for a file without a
  // caption by its name. A blank caption is left out of the preview but kept in text. " sea "
  // keeps its own spaces, hence two after the bracket. A "sys_" content such as the pinned notice
  // makes the kind "system" even without a type, and its preview has no brackets.
  const Case cases[] = {
      {R"({"_id": "m", "content": "a &lt;b&gt; &amp;amp;"})", "text", "a <b> &amp;", "a <b> &amp;"},
      {R"({"_id": "m", "text": "from text"})", "text", "from text", "from text"},
      {R"({"_id": "m", "content": "", "text": "fallback"})", "text", "fallback", "fallback"},
      {R"({"_id": "m", "type": "photo", "content": "caption"})", "image", "caption", "[Фото] caption"},
      {R"({"_id": "m", "type": "image", "content": "  "})", "image", "  ", "[Фото]"},
      {R"({"_id": "m", "type": "image", "content": " sea "})", "image", " sea ", "[Фото]  sea "},
      {R"({"_id": "m", "type": "audio"})", "voice", "", "[Голосовое сообщение]"},
      {R"({"_id": "m", "type": "hologram"})", "hologram", "", "[Вложение]"},
      {R"({"_id": "m", "type": "hologram", "content": "wow"})", "hologram", "wow", "[Вложение] wow"},
      {R"({"_id": "m", "type": "file", "fileName": "a&amp;b.pdf"})", "file", "", "[Файл] a&b.pdf"},
      {R"({"_id": "m", "type": "file", "fileName": "a.pdf", "content": "read this"})", "file",
       "read this", "[Файл] read this"},
      {R"({"_id": "m", "type": "file"})", "file", "", "[Файл]"},
      {R"({"_id": "m", "type": "file", "fileName": "clip.mp4"})", "video", "", "[Видео]"},
      {R"({"_id": "m", "type": "sticker"})", "sticker", "", "[Стикер]"},
      {R"({"_id": "m", "type": "system", "content": "sys_call_missed"})", "system",
       "Пропущенный звонок", "Пропущенный звонок"},
      {R"({"_id": "m", "content": "sys_msg_pinned", "systemMeta": {"actorName": "Ян", "targetType": "poll"}})",
       "system", "Ян закрепил(а) опрос", "Ян закрепил(а) опрос"},
  };
  for (const Case& c : cases) {
    const MessageEntry m = read_message(c.json);
    EXPECT_EQ(m.kind, c.kind) << c.json;
    EXPECT_EQ(m.text, c.text) << c.json;
    EXPECT_EQ(m.preview, c.preview) << c.json;
    // The preview made straight from the JSON must agree with the one stored in the entry, so a
    // change to either way has to keep both in step.
    EXPECT_EQ(message_preview_text(parse(c.json)), c.preview) << c.json;
  }
}

TEST(ReadMessageEntry, ReplyQuote) {
  // Ninety characters is the longest quote shown whole. With 91, the first 89 are kept and the
  // ellipsis becomes the ninetieth.
  const std::string ninety = repeat("я", 90);
  const std::string ninety_one = repeat("я", 91);
  struct Case {
    std::string json;
    std::string to_id, author, text;
  };
  // The id comes from replyTo first and from replyToId when that has none, so a quote without an
  // id can still show its text under the id "r4". An object without a sender's name gets the
  // author "Ответ", but a bare id leaves author and text empty. "\r" and "\n" each become a space,
  // which gives the two spaces in "a  b".
  const Case cases[] = {
      {R"({"_id": "m", "replyTo": {"_id": "r1", "content": ")" + ninety + R"(", "sender": {"name": "Ли"}}})",
       "r1", "Ли", ninety},
      {R"({"_id": "m", "replyTo": {"_id": "r1", "content": ")" + ninety_one + R"("}})",
       "r1", "Ответ", repeat("я", 89) + "…"},
      {R"({"_id": "m", "replyTo": {"_id": "r1", "content": "a\r\nb", "sender": {"_id": "u1"}}})",
       "r1", "Ответ", "a  b"},
      {R"({"_id": "m", "replyTo": {"_id": "r1", "type": "image", "sender": "u1"}})",
       "r1", "Ответ", "[Фото]"},
      {R"({"_id": "m", "replyTo": "r2"})", "r2", "", ""},
      {R"({"_id": "m", "replyTo": 15, "replyToId": "r9"})", "15", "", ""},
      {R"({"_id": "m", "replyToId": "r3"})", "r3", "", ""},
      {R"({"_id": "m", "replyTo": null, "replyToId": "r3"})", "r3", "", ""},
      {R"({"_id": "m", "replyTo": {"content": "no id"}, "replyToId": "r4"})", "r4", "Ответ", "no id"},
      {R"({"_id": "m"})", "", "", ""},
  };
  for (const Case& c : cases) {
    const MessageEntry m = read_message(c.json);
    EXPECT_EQ(m.reply_to_id, c.to_id) << c.json;
    EXPECT_EQ(m.reply_author, c.author) << c.json;
    EXPECT_EQ(m.reply_text, c.text) << c.json;
  }
}

TEST(ReadMessageEntry, SenderChatAndReadMarks) {
  struct Case {
    std::string json;
    std::string sender_id, sender_name, sender_avatar, chat_id;
    bool read;
  };
  // A message is read when readBy names somebody other than its sender, so the sender's own mark
  // does not count. Ids are compared as texts, which makes sender 5 and the mark 5 the same
  // person. Empty and null marks are ignored, and readBy must be an array. With no sender known,
  // any proper id counts.
  const Case cases[] = {
      {R"({"_id": "m", "chatId": "c1", "sender": {"_id": "u1", "username": "&quot;u&quot;", "avatar": "/u1.png"},
          "readBy": ["u1"]})",
       "u1", "\"u\"", "/u1.png", "c1", false},
      {R"({"_id": "m", "chat": {"_id": "c2"}, "sender": "u1", "readBy": ["u1", {"_id": "u2"}]})",
       "u1", "", "", "c2", true},
      {R"({"_id": "m", "chatId": null, "chat": "c3", "sender": 5, "readBy": [5]})",
       "5", "", "", "", false},
      {R"({"_id": "m", "readBy": ["", null]})", "", "", "", "", false},
      {R"({"_id": "m", "readBy": ["u7"]})", "", "", "", "", true},
      {R"({"_id": "m", "sender": "u1", "readBy": "u2"})", "u1", "", "", "", false},
  };
  for (const Case& c : cases) {
    const MessageEntry m = read_message(c.json);
    EXPECT_EQ(m.sender_id, c.sender_id) << c.json;
    EXPECT_EQ(m.sender_name, c.sender_name) << c.json;
    EXPECT_EQ(m.sender_avatar, c.sender_avatar) << c.json;
    EXPECT_EQ(m.chat_id, c.chat_id) << c.json;
    EXPECT_EQ(m.read, c.read) << c.json;
  }
}

TEST(ReadMessageEntry, AttachmentFields) {
  struct Case {
    std::string json;
    std::string file_url, file_name, duration;
    std::int64_t size;
    std::int32_t width, height;
  };
  // Sizes given as text are accepted with white space around them, and fractions are cut, so 320.7
  // gives 320. A width or height that is negative or does not fit in 32 bits, such as 1e12,
  // becomes 0 and is not clamped as json_int would do. The duration stays a text, as it was sent.
  const Case cases[] = {
      {R"({"_id": "m", "fileUrl": "/uploads/a.png", "fileName": "a &amp; b.png", "size": 2048,
          "duration": "12.5", "mediaWidth": 640, "mediaHeight": "480"})",
       "/uploads/a.png", "a & b.png", "12.5", 2048, 640, 480},
      {R"({"_id": "m", "size": "  77 ", "duration": 3, "mediaWidth": -1, "mediaHeight": 0})",
       "", "", "3", 77, 0, 0},
      {R"({"_id": "m", "size": 1.9, "duration": null, "mediaWidth": 320.7, "mediaHeight": 1e12})",
       "", "", "", 1, 320, 0},
      {R"({"_id": "m", "size": [1], "mediaWidth": "wide", "mediaHeight": true})", "", "", "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const MessageEntry m = read_message(c.json);
    EXPECT_EQ(m.file_url, c.file_url) << c.json;
    EXPECT_EQ(m.file_name, c.file_name) << c.json;
    EXPECT_EQ(m.duration, c.duration) << c.json;
    EXPECT_EQ(m.size, c.size) << c.json;
    EXPECT_EQ(m.media_width, c.width) << c.json;
    EXPECT_EQ(m.media_height, c.height) << c.json;
  }
}

TEST(ReadMessageEntry, ForwardTimesEchoIdsAndWaveform) {
  struct Case {
    std::string json;
    std::string from_id, from_name, content, created_at, echo_id;
    bool edited;
  };
  const Case cases[] = {
      {R"({"_id": "m", "forwardedFrom": "u5", "forwardedContent": "&lt;x&gt;", "createdAt": "T1",
          "timestamp": "T2", "clientMessageId": "e1", "tempId": "e2", "isEdited": true})",
       "u5", "пользователя", "&lt;x&gt;", "T1", "e1", true},
      {R"({"_id": "m", "forwardedFrom": {"_id": "u6", "name": "Ann"}, "timestamp": "T2", "tempId": "e2"})",
       "u6", "Ann", "", "T2", "e2", false},
      {R"({"_id": "m", "forwardedFrom": "u5", "forwardFromName": "Bo &amp; Co", "isEdited": "true"})",
       "u5", "Bo & Co", "", "", "", false},
      {R"({"_id": "m", "forwardedFromName": "Cy", "forwardFromName": "Bo"})", "", "Cy", "", "", "", false},
      {R"({"_id": "m", "forwardedFrom": ""})", "", "", "", "", "", false},
      {R"({"_id": "m", "forwardedFrom": 42})", "42", "", "", "", "", false},
  };
  for (const Case& c : cases) {
    const MessageEntry m = read_message(c.json);
    EXPECT_EQ(m.forwarded_from_id, c.from_id) << c.json;
    EXPECT_EQ(m.forwarded_from_name, c.from_name) << c.json;
    EXPECT_EQ(m.forwarded_content, c.content) << c.json;
    EXPECT_EQ(m.created_at, c.created_at) << c.json;
    EXPECT_EQ(m.local_echo_id, c.echo_id) << c.json;
    EXPECT_EQ(m.is_edited, c.edited) << c.json;
  }

  // Elements that are not JSON numbers are dropped one by one, even the text "3", so six elements
  // leave three. Values outside 0 to 1 are kept as they are.
  EXPECT_EQ(read_message(R"({"_id": "m", "waveform": [0.25, 2, "3", null, -1.5, [4]]})").waveform,
            (std::vector<double>{0.25, 2.0, -1.5}));
  EXPECT_TRUE(read_message(R"({"_id": "m", "waveform": {"0": 1}})").waveform.empty());
}

TEST(ReadMessageEntry, CarriesPollAndReactions) {
  const MessageEntry m = read_message(R"({"_id": "m", "type": "poll",
      "poll": {"question": "Q?", "options": [{"text": "A", "votes": ["u1"]}]},
      "reactions": [{"emoji": "👍", "users": ["u1", "u2"]}, {"emoji": "", "users": ["u3"]}]})");
  ASSERT_TRUE(m.poll.has_value());
  EXPECT_EQ(m.poll->question, "Q?");
  // The reaction with an empty emoji is dropped although it has a user.
  ASSERT_EQ(m.reactions.size(), 1u);
  EXPECT_EQ(m.reactions[0].users, (std::vector<std::string>{"u1", "u2"}));
  EXPECT_EQ(m.preview, "[Опрос]");
  // A poll that is not an object leaves the field empty, but the message itself is still read.
  EXPECT_FALSE(read_message(R"({"_id": "m", "poll": "Q?"})").poll.has_value());
}

// Reduces a page to its ids, so that a wrong order shows up readably in the failure message.
std::vector<std::string> ids_of(const std::vector<MessageEntry>& list) {
  std::vector<std::string> ids;
  for (const MessageEntry& m : list) ids.push_back(m.id);
  return ids;
}

TEST(ReadMessageList, BothAnswerShapesInMessageOrder) {
  const std::string messages = R"([
      {"_id": "b", "createdAt": "2024-05-01T10:00:05Z"},
      {"_id": "a", "createdAt": "2024-05-01T10:00:05Z"},
      {"_id": "late", "createdAt": "2024-05-02T00:00:00Z"},
      {"content": "no id", "createdAt": "2000-01-01T00:00:00Z"},
      {"_id": "frac", "createdAt": "2024-05-01T10:00:05.500Z"},
      {"_id": "undated", "content": "без времени"},
      "junk"
  ])";
  // Sorted by createdAt as text, then by id. "frac" is half a second later than "a" but comes
  // first, since "." sorts before "Z". A missing date is an empty text and leads the list. The
  // record without an id and the "junk" string are gone.
  const std::vector<std::string> order = {"undated", "frac", "a", "b", "late"};
  EXPECT_EQ(ids_of(read_message_list(parse(messages)).value()), order);
  EXPECT_EQ(ids_of(read_message_list(parse(R"({"messages": )" + messages + "}")).value()), order);
  for (const char* other : {R"({"items": []})", R"({"messages": {"_id": "a"}})", "null", R"("a")"})
    EXPECT_FALSE(read_message_list(parse(other)).has_value()) << other;
}

TEST(ReadMessageList, EqualKeysKeepTheServiceOrder) {
  // Three records share both date and id, so their order can come only from the input, which takes
  // a stable sort. "w" would precede "x" by id, but its later date puts it last.
  const auto list = read_message_list(parse(R"([
      {"_id": "x", "createdAt": "T", "content": "first"},
      {"_id": "w", "createdAt": "U", "content": "later"},
      {"_id": "x", "createdAt": "T", "content": "second"},
      {"_id": "x", "createdAt": "T", "content": "third"}
  ])"))
                        .value();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].text, "first");
  EXPECT_EQ(list[1].text, "second");
  EXPECT_EQ(list[2].text, "third");
  EXPECT_EQ(list[3].text, "later");
}

}  // namespace
}  // namespace zz::model
