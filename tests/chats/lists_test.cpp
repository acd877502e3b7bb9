// The side lists' rules: answers to records, orders, the filter, rows and request shapes.

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "api/api_client.h"
#include "chats/chat_rows.h"
#include "chats/chats_feature.h"
#include "chats/lists.h"
#include "chats/many_chats.h"
#include "model/json_stream.h"
#include "model/text.h"
#include "platform/threads.h"
#include "support/in_zone.h"

// The allocation counter of this test executable (chats_feature_test.cpp).
namespace chats_test_allocations {
extern std::atomic<bool> counting;
extern std::atomic<long> counted;
extern std::thread::id watched;
}  // namespace chats_test_allocations

namespace {

using zz::chats::Json;
using zz::model::ChatEntry;

Json chat(const std::string& id, const std::string& name, const std::string& time = "", const std::string& type = "group") {
  Json c = {{"_id", id}, {"name", name}, {"type", type}};
  if (!time.empty()) c["updatedAt"] = time;
  return c;
}

std::vector<std::string> ids_of(const std::vector<ChatEntry>& chats) {
  std::vector<std::string> out;
  for (const auto& c : chats) out.push_back(c.id);
  return out;
}

TEST(ChatListAnswer, ShapesAndOrder) {
  const Json array = Json::array({chat("a", "A", "2024-05-01T10:00:00Z"), chat("b", "B", "2024-05-02T09:00:00Z"),
                                  Json{{"name", "no id"}}, chat("e", "E"),
                                  Json{{"_id", "p"}, {"name", "P"}, {"type", "group"}, {"isPinned", true},
                                       {"updatedAt", "2020-01-01T00:00:00Z"}},
                                  chat("c", "C", "2024-05-01T10:00:00Z")});
  struct Case {
    const char* name;
    Json answer;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      // Pinned first; latest first; equal times keep the service's order; no time last;
      // the element without id is skipped.
      {"array", array, {"p", "b", "a", "c", "e"}},
      {"object with chats", Json{{"chats", array}}, {"p", "b", "a", "c", "e"}},
      {"object without a chats array", Json{{"chats", "x"}, {"items", array}}, {}},
      {"text", Json("chats"), {}},
      {"null", Json(), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ids_of(zz::chats::read_chat_list(c.answer, "me")), c.ids) << c.name;
}

// What a worker does with the body of "/chats", on a worker's stack (2 MiB): a list nested
// 20 000 deep (about 40 KB), anywhere in the answer, is refused like any malformed answer, and
// a list that is not one is an error, not an empty list.
TEST(ChatListAnswer, MalformedAndTooDeepAnswersAreErrorsOnAWorker) {
  const std::string deep = std::string(20000, '[') + std::string(20000, ']');
  struct Case {
    const char* what;
    std::string body;
    std::optional<std::size_t> chats;  // nothing: an error
  };
  const std::vector<Case> cases = {
      {"a list", R"([{"_id":"c1","name":"a"}])", 1},
      {"an empty list", "[]", 0},
      {"chats in an object", R"({"chats":[]})", 0},
      {"cut short", R"([{"_id":"c1","na)", std::nullopt},
      {"an object without chats", R"({"chat":[]})", std::nullopt},
      {"an object where the list belongs", R"({"chats":{"_id":"c1"}})", std::nullopt},
      {"deep brackets", deep, std::nullopt},
      {"a deep name", R"([{"_id":"c1","name":)" + deep + "}]", std::nullopt},
      {"a deep member of the last message", R"([{"_id":"c1","lastMessage":{"content":)" + deep + "}}]", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<zz::api::ApiResult<std::vector<ChatEntry>>> result;
    zz::platform::JoinableThread worker;
    ASSERT_TRUE(worker.start("list-test", [&] { result.emplace(zz::chats::read_chat_list_answer(c.body, "me")); }));
    worker.join();
    ASSERT_TRUE(result);
    if (c.chats) {
      ASSERT_TRUE(result->ok());
      EXPECT_EQ(result->value().size(), *c.chats);
    } else {
      ASSERT_FALSE(result->ok());
      EXPECT_EQ(zz::api::api_error_text(result->error()), "Неверный ответ сервера");
    }
  }
}

// Everything a chat record holds, as one line.
std::string record_line(const ChatEntry& c) {
  std::string line = c.id + "|" + c.title + "|" + c.kind + "|" + c.avatar + "|" + c.partner_id + "|" + c.preview + "|" +
                     c.last_message_id + "|" + c.time_source + "|" + c.time_text + "|" + c.owner_id + "|" +
                     std::to_string(c.participants_count) + "|" + std::to_string(c.unread_count) + "|" +
                     std::to_string(c.is_muted) + std::to_string(c.is_pinned) + std::to_string(c.blocked_by_me);
  for (const auto& p : zz::model::listed_participants(c)) line += "|p:" + p.id + "," + p.name + "," + p.avatar;
  for (const auto& m : c.pinned_messages) line += "|m:" + m.message_id + "," + m.text;
  return line;
}

std::vector<std::string> record_lines(const std::vector<ChatEntry>& chats) {
  std::vector<std::string> out;
  for (const ChatEntry& c : chats) out.push_back(record_line(c));
  return out;
}

// The program reads the text of "/chats" as it comes, one chat's tree at a time; what it keeps
// must be exactly what the whole answer's tree gives, in every shape the service sends and for
// chats as the double serves them (participants as users, a last message with its sender,
// pinned messages), and every answer without a list of chats stays «Неверный ответ сервера».
TEST(ChatListAnswer, TextReadAsItGoesGivesTheTreesRecords) {
  const std::string user_a = R"({"_id":"me","username":"demo","name":"Демо","avatar":"","isOnline":true})";
  const std::string user_b =
      R"({"_id":"u2","name":"Анна \u0026 Co","avatar":"/a/2.png","lastSeen":"2024-05-01T10:00:00Z"})";
  const std::string rich =
      R"({"_id":"c1","type":"private","name":"","participants":[)" + user_a + "," + user_b +
      R"(],"owner":"u2","unreadCount":-3,"isMuted":true,"isPinned":false,"blockedByMe":true,"updatedAt":"2024-05-02T08:00:00.000Z",)"
      R"("lastMessage":{"_id":"m9","content":"строка\nвторая [{","sender":)" +
      user_b +
      R"(,"createdAt":"2024-05-03T09:30:00Z","attachments":[]},"pinnedMessages":[{"messageId":"m1","content":"закреп"},{"content":"без id"}],)"
      R"("createdAt":"2024-01-01T00:00:00Z"})";
  const std::string group =
      R"({"_id":"c2","type":"group","name":"Группа","participants":["me","u2",{"id":"u3"}],"unreadCount":18446744073709551615,)"
      R"("isPinned":true,"updatedAt":"2024-04-01T00:00:00Z","creator":"me","avatar":"/g.png","extra":{"chats":[1,2]}})";
  const std::string odd =
      R"({"_id":7,"name":["x",{"y":null}],"type":"channel","unreadCount":2.5,"updatedAt":"вчера","name":"Повтор"})";
  const std::string list = "[" + rich + "," + group + R"(,1,"x",null,[],{"name":"без id"},)" + odd + "]";
  struct Case {
    const char* what;
    std::string body;
    bool malformed;
  };
  const std::vector<Case> cases = {
      {"a bare array", list, false},
      {"an object with chats", R"({"chats":)" + list + "}", false},
      {"chats among other members", R"({"total":3,"more":{"chats":"no"},"chats":)" + list + R"(,"after":[[{}]]})",
       false},
      {"chats named twice: the last counts", R"({"chats":[)" + group + R"(],"chats":)" + list + "}", false},
      {"white space everywhere", " \n[ " + rich + " ,\t" + group + " ]\r\n", false},
      {"a large account's chats, users whole", zz::test::account_chats_text(30), false},
      {"what no record reads holds anything",
       R"([{"_id":"c4","type":"private","participants":[{"_id":"me","bio":{"_id":"x","name":[1,{"a":"}"}]}},)"
       R"({"_id":"u5","name":"Ира","email":["u5"],"isOnline":{"_id":"y"}}],"lastMessage":{"_id":"m1","content":"да",)"
       R"("reactions":[{"emoji":"👍","users":["me"]}],"readBy":["me"],"sender":{"_id":"u5","lastSeen":null}}}])",
       false},
      {"a later chat without the members an earlier one had, or with other kinds of them",
       R"([{"_id":"a","name":"Первый","avatar":"/a.png","isPinned":true,"owner":{"_id":"u2"},"participants":["u2"]},)"
       R"({"_id":"b","name":{"x":"y"},"owner":"u3","participants":"u4"},{"id":"c","name":"Третий"}])",
       false},
      {"an empty array", "[]", false},
      {"the last chats key no list", R"({"chats":)" + list + R"(,"chats":null})", true},
      {"chats an object", R"({"chats":)" + rich + "}", true},
      {"a text", R"("chats")", true},
      {"a number", "12", true},
      {"empty", "", true},
      {"text after the list", list + "x", true},
      {"cut inside the last chat", list.substr(0, list.size() - 10), true},
      {"invalid UTF-8 in a name", "[" + rich + R"(,{"_id":"c3","name":")" + std::string("\xff") + R"("}])", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Json tree = zz::api::parse_answer_body(c.body);
    const auto streamed = zz::chats::read_chat_list_answer(c.body, "me");
    if (c.malformed) {
      ASSERT_FALSE(streamed.ok());
      EXPECT_EQ(zz::api::api_error_text(streamed.error()), "Неверный ответ сервера");
      EXPECT_TRUE(zz::chats::read_chat_list(tree, "me").empty());
      continue;
    }
    ASSERT_TRUE(streamed.ok());
    EXPECT_EQ(record_lines(streamed.value()), record_lines(zz::chats::read_chat_list(tree, "me")));
  }
  // The table reaches what it means to: the rich chat, the group and the odd one, all read (the
  // pinned group first; "вчера" is a later text than any digit).
  const auto read = zz::chats::read_chat_list_answer(list, "me");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(ids_of(read.value()), (std::vector<std::string>{"c2", "7", "c1"}));
}

TEST(ChatListAnswer, TimesCompareByteWise) {
  // "Z" (0x5A) sorts after "+" (0x2B): the text with "Z" is the later one byte by byte.
  std::vector<ChatEntry> chats(3);
  chats[0].id = "plus", chats[0].time_source = "2024-05-01T10:00:00+03:00";
  chats[1].id = "zulu", chats[1].time_source = "2024-05-01T10:00:00Z";
  chats[2].id = "prefix", chats[2].time_source = "2024-05-01T10:00:00";
  zz::chats::sort_chat_list(chats);
  EXPECT_EQ(ids_of(chats), (std::vector<std::string>{"zulu", "plus", "prefix"}));
}

// The order is pinned first, then the time text byte by byte, latest first, equal times in the
// order read. The sort compares the first bytes as numbers and the rest as text: times that
// differ only past those bytes, by length alone, by a zero byte or by a byte above 0x7F, and
// lists of every size around the point where a sort changes its method, must come out in
// exactly the order of a plain stable sort by that rule.
TEST(ChatListAnswer, SortMatchesThePlainRuleOnTrickyTimes) {
  const std::vector<std::string> times = {
      "",
      "2024-05-01T10:00:00.000Z",
      "2024-05-01T10:00:00.000Z",  // the same again: the earlier one stays first
      "2024-05-01T10:00:00.001Z",
      "2024-05-01T10:00:00.000Z ",  // longer by one byte, past the compared words
      "2024-05-01T10:00:00.000Z+03:00",
      "2024-05-01T10:00:00.000Z+02:00",
      "2024-05-01T10:00:00.000",
      "2024-05-01T10:00:00",
      "2024-05-01T10:00:00+03:00",
      "2024-05-01T10:00:00Z",
      "2024-05-01",
      "2",
      std::string("2024\0", 5),
      std::string("2024\0\0", 6),
      "2024",
      "2024-05-01T10:00:00.000\xD0\x96",  // a byte above 0x7F sorts after every ASCII byte
      "2024-05-01T10:00:00.000\x7F",
      "\xFF",
      "9999-12-31T23:59:59.999Z",
      "2024-05-01T10:00:00.000Z-later-text-that-goes-on",
      "2024-05-01T10:00:00.000Z-later-text-that-goes-on!",
  };
  auto plain = [](std::vector<ChatEntry> chats) {
    std::stable_sort(chats.begin(), chats.end(), [](const ChatEntry& a, const ChatEntry& b) {
      if (a.is_pinned != b.is_pinned) return a.is_pinned;
      return a.time_source > b.time_source;
    });
    return ids_of(chats);
  };
  for (std::size_t n : {std::size_t{2}, std::size_t{15}, std::size_t{17}, std::size_t{40}, std::size_t{300}}) {
    std::vector<ChatEntry> chats(n);
    for (std::size_t i = 0; i < n; ++i) {
      // A spread that is neither sorted nor reversed, pinned now and then.
      chats[i].id = "c" + std::to_string(i);
      chats[i].time_source = times[(i * 7 + n) % times.size()];
      chats[i].is_pinned = i % 5 == 3;
    }
    const std::vector<std::string> expected = plain(chats);
    zz::chats::sort_chat_list(chats);
    EXPECT_EQ(ids_of(chats), expected) << n << " chats";
  }
}

// A list in order whose few chats took other times (a late answer keeping messages that came
// live) comes out as a whole sort of it would: each moved chat in its place among the others,
// up or down, pinned or not, past the last moved one or not; many moved chats sort the list.
TEST(ChatListAnswer, MovedChatsTakeThePlacesASortGivesThem) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, std::string>> moved;  // index in the list, its new time
  };
  std::vector<std::pair<std::size_t, std::string>> many;
  for (std::size_t i = 0; i < 65; ++i) many.emplace_back(3 + i * 2, "2023-0" + std::to_string(1 + i % 9) + "-01");
  const Case cases[] = {
      {"one far down becomes the newest", {{150, "2025-01-01T00:00:00Z"}}},
      {"one near the top becomes old", {{12, "2024-01-01T00:00:30.5Z"}}},
      {"one goes last, with no time", {{11, ""}}},
      {"the last one becomes the newest", {{199, "2025-01-01T00:00:00Z"}}},
      {"a pinned one becomes the newest pinned", {{4, "2025-01-01T00:00:00Z"}}},
      {"one keeps its place", {{60, "2024-01-01T00:02:20.5Z"}}},
      {"up and down at once",
       {{150, "2025-01-01T00:00:00Z"}, {20, "2024-01-01T00:00:05.5Z"}, {90, "2025-02-01T00:00:00Z"}}},
      {"two swap places", {{30, "2024-01-01T00:02:50.5Z"}, {31, "2024-01-01T00:02:59.5Z"}}},
      {"many", many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ChatEntry> chats(200);
    for (std::size_t i = 0; i < chats.size(); ++i) {
      chats[i].id = "c" + std::to_string(i);
      chats[i].is_pinned = i < 10;
      char time[40];
      std::snprintf(time, sizeof time, "2024-01-01T00:%02zu:%02zuZ", (200 - i) / 60, (200 - i) % 60);
      chats[i].time_source = time;
    }
    ASSERT_TRUE(std::is_sorted(chats.begin(), chats.end(), [](const ChatEntry& a, const ChatEntry& b) {
      if (a.is_pinned != b.is_pinned) return a.is_pinned;
      return a.time_source > b.time_source;
    }));
    std::vector<std::size_t> moved;
    for (const auto& [at, time] : c.moved) {
      chats[at].time_source = time;
      moved.push_back(at);
    }
    std::vector<ChatEntry> sorted = chats;
    zz::chats::sort_chat_list(sorted);
    zz::chats::place_moved_chats(chats, moved);
    EXPECT_EQ(ids_of(chats), ids_of(sorted));
  }
}

// Times in the service's two forms are compared as packed numbers, other times as texts; the
// order must be the plain rule's whether a list holds only the first kind or both.
TEST(ChatListAnswer, PackedTimesKeepTheTextOrder) {
  const std::vector<std::string> service_forms = {
      "",
      "2024-05-01T10:00:00Z",
      "2024-05-01T10:00:00.000Z",  // below the same second without milliseconds ("." < "Z")
      "2024-05-01T10:00:00.999Z",
      "2024-05-01T10:00:01.000Z",
      "2024-05-01T10:00:00Z",  // equal times keep the order read
      "2024-12-31T23:59:59Z",
      "2025-01-01T00:00:00.000Z",
      "0000-00-00T00:00:00.000Z",  // the smallest packed time is still above ""
      "9999-99-99T99:99:99.999Z",
      "1999-05-01T10:00:00Z",
  };
  // Texts that look nearly like the service's times: one byte off in a field, a separator or
  // the end.
  const std::vector<std::string> near_forms = {
      "2024-05-01T10:00:00.00Z", "2024-05-01T10:00:00.0000", "2024-05-01 10:00:00Z", "2024-05-01T10:00:0aZ",
      "2024-05-01T10:00:00z",    "2024-05-01T10:00:00.00aZ", "2024-05-01T10:00:00Z ", "2024-05-01T10:00:00.000+",
  };
  auto plain = [](std::vector<ChatEntry> chats) {
    std::stable_sort(chats.begin(), chats.end(), [](const ChatEntry& a, const ChatEntry& b) {
      if (a.is_pinned != b.is_pinned) return a.is_pinned;
      return a.time_source > b.time_source;
    });
    return ids_of(chats);
  };
  struct Case {
    const char* name;
    std::vector<std::string> times;
  };
  std::vector<std::string> mixed = service_forms;
  mixed.insert(mixed.end(), near_forms.begin(), near_forms.end());
  const Case cases[] = {{"service forms only", service_forms}, {"with near forms", mixed}};
  for (const Case& c : cases) {
    for (std::size_t n : {std::size_t{2}, std::size_t{16}, std::size_t{100}}) {
      std::vector<ChatEntry> chats(n);
      for (std::size_t i = 0; i < n; ++i) {
        chats[i].id = "c" + std::to_string(i);
        chats[i].time_source = c.times[(i * 5 + n) % c.times.size()];
        chats[i].is_pinned = i % 7 == 2;
      }
      const std::vector<std::string> expected = plain(chats);
      zz::chats::sort_chat_list(chats);
      EXPECT_EQ(ids_of(chats), expected) << c.name << ", " << n << " chats";
    }
  }
}

// The list read is the one of reading each chat and sorting stably: equal times in the order
// read, dropped chats anywhere, pins spread over the list, and lists with times that do not
// pack into the quick sort key.
TEST(ChatListAnswer, ReadingKeepsTheOrderOfReadingEachAndSortingStably) {
  const std::vector<std::string> times = {"2024-05-01T10:00:00Z",     "2024-05-01T10:00:00.000Z",
                                          "2024-05-02T08:00:00.500Z", "2024-04-30T23:59:59Z", ""};
  struct Case {
    const char* name;
    std::size_t count;
    bool odd_times;  // some times in another form
  };
  const Case cases[] = {{"packed times", 5003, false},
                        {"times as texts", 4099, true}};
  for (const Case& c : cases) {
    Json answer = Json::array();
    for (std::size_t i = 0; i < c.count; ++i) {
      // Few distinct times, so that equal times sit on both sides of every border.
      std::string time = times[(i / 3) % times.size()];
      if (c.odd_times && i % 11 == 0) time = "2024-05-01 10:00";
      Json element = {{"_id", "c" + std::to_string(i)},
                      {"name", "Чат &amp; " + std::to_string(i)},
                      {"isPinned", i % 97 == 5},
                      {"lastMessage", {{"content", "строка\nвторая " + std::to_string(i)}, {"createdAt", time},
                                       {"sender", i % 4 == 0 ? "me" : "u1"}}}};
      if (i % 251 == 0 || i % 1250 == 1249 || i % 1250 == 0) element.erase("_id");  // dropped, at the borders too
      answer.push_back(std::move(element));
    }
    std::vector<ChatEntry> expected;
    for (const Json& element : answer)
      if (auto entry = zz::model::read_chat_entry(element, "me")) expected.push_back(std::move(*entry));
    std::stable_sort(expected.begin(), expected.end(), [](const ChatEntry& a, const ChatEntry& b) {
      if (a.is_pinned != b.is_pinned) return a.is_pinned;
      return a.time_source > b.time_source;
    });
    const std::vector<ChatEntry> read = zz::chats::read_chat_list(answer, "me");
    ASSERT_EQ(ids_of(read), ids_of(expected)) << c.name;
    for (std::size_t i = 0; i < read.size(); ++i) {
      // The records arrive whole, not only in their places.
      ASSERT_EQ(read[i].title, expected[i].title) << c.name << " " << read[i].id;
      ASSERT_EQ(read[i].preview, expected[i].preview) << c.name << " " << read[i].id;
      ASSERT_EQ(read[i].time_text, expected[i].time_text) << c.name << " " << read[i].id;
      ASSERT_EQ(read[i].is_pinned, expected[i].is_pinned) << c.name << " " << read[i].id;
    }
  }
}

std::vector<ChatEntry> sample_chats() {
  auto make = [](std::string id, std::string title, std::string kind, int unread, std::string preview = "") {
    ChatEntry c;
    c.id = std::move(id);
    c.title = std::move(title);
    c.kind = std::move(kind);
    c.unread_count = unread;
    c.preview = std::move(preview);
    return c;
  };
  return {make("1", "Анна", "private", 2), make("2", "Рабочая группа", "group", 0, "АБВ где"),
          make("3", "Новости", "channel", 5), make("4", "Помощник", "bot", 0),
          make("5", "Абонент", "private", -3), make("42", "Клуб", "group", 1)};
}

TEST(ChatFilter, NeedleThenFolder) {
  auto folders = zz::chats::default_folders();
  folders.push_back({"Боты", "bots", {}});
  folders.push_back({"Мои", "custom", {"42", "3"}});
  folders.push_back({"Пустая", "custom", {}});
  folders.push_back({"Странная", "Unread", {}});
  const auto chats = sample_chats();
  struct Case {
    const char* name;
    std::string search;
    int folder;
    std::vector<std::size_t> shown;
  };
  const Case cases[] = {
      {"all", "", 0, {0, 1, 2, 3, 4, 5}},
      {"unread (a negative count is none)", "", 1, {0, 2, 5}},
      {"personal", "", 2, {0, 4}},
      {"groups", "", 3, {1, 5}},
      {"channels", "", 4, {2}},
      {"bots", "", 5, {3}},
      {"custom by id, in list order", "", 6, {2, 5}},
      {"custom without ids shows none", "", 7, {}},
      {"kinds compare exactly", "", 8, {0, 1, 2, 3, 4, 5}},
      {"index out of range", "", 42, {0, 1, 2, 3, 4, 5}},
      {"negative index", "", -1, {0, 1, 2, 3, 4, 5}},
      // A padded capitalised needle matches title or preview in any case, over every folder.
      {"padded needle beats the channels folder", " \u00a0АБ\t", 4, {1, 4}},
      {"white space only is no search", "   ", 4, {2}},
      {"the whole title", "рабочая группа", 0, {1}},
      {"the end of a preview", "где", 0, {1}},
      {"longer than every text", "рабочая группа и клуб", 0, {}},
      {"one letter", "к", 0, {3, 5}},
  };
  for (const Case& c : cases) {
    const std::string needle = zz::chats::search_needle(c.search);
    EXPECT_EQ(zz::chats::visible_chat_indices(chats, needle, folders, c.folder), c.shown) << c.name;
    // One chat at a time (a new message) follows the same rules as the whole list.
    for (std::size_t i = 0; i < chats.size(); ++i)
      EXPECT_EQ(zz::chats::chat_visible(chats[i], needle, folders, c.folder),
                std::find(c.shown.begin(), c.shown.end(), i) != c.shown.end())
          << c.name << ", chat " << chats[i].id;
  }
}

// The lower-cased title and preview, and the row's letter, are kept between searches: a chat
// whose title or preview changes in place (a rename, a new message) must be found by its new
// text and no longer by the old one, with the new letter.
TEST(ChatFilter, SearchesFollowTextsChangedInPlace) {
  std::vector<ChatEntry> chats = zz::chats::read_chat_list(Json::array({chat("1", "Альфа"), chat("2", "Гамма")}), "me");
  const auto folders = zz::chats::default_folders();
  auto found = [&](const std::string& search) {
    return zz::chats::visible_chat_indices(chats, zz::chats::search_needle(search), folders, 0);
  };
  auto letter = [&](std::size_t i) { return zz::chats::make_chat_row(chats[i], nullptr).letter; };
  ASSERT_EQ(found("альф"), (std::vector<std::size_t>{0}));
  ASSERT_EQ(letter(0), "А");
  struct Step {
    const char* what;
    std::function<void()> change;
    std::string search;
    std::vector<std::size_t> shown;
    std::string letter_of_first;
  };
  const Step steps[] = {
      {"renamed: the old title is gone", [&] { chats[0].title = "Бета"; }, "альф", {}, "Б"},
      {"renamed: the new title is found", [] {}, "БЕТ", {0}, "Б"},
      {"a new preview is found", [&] { chats[1].preview = "Встреча в Пятницу"; }, "пятниц", {1}, "Б"},
      {"the old preview is gone", [&] { chats[1].preview = "ок"; }, "пятниц", {}, "Б"},
      {"a title of the same length", [&] { chats[0].title = "Вета"; }, "вет", {0}, "В"},
      {"moved records keep their own texts", [&] { std::swap(chats[0], chats[1]); }, "гам", {0}, "Г"},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(found(step.search), step.shown) << step.what;
    EXPECT_EQ(letter(0), step.letter_of_first) << step.what;
  }
}

// The bytes the heap holds in all its arenas.
double heap_bytes_in_use() {
  const struct mallinfo2 m = ::mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

// A search and the rows' letters make texts that each record keeps, for every chat of an
// account of tens of thousands: they are to weigh what the made texts hold (a lower-cased
// title and preview, a letter) and little more, not a second copy of what they were made from.
TEST(ChatFilter, TextsMadeForTheSearchWeighLittleMoreThanThemselves) {
  constexpr int kChats = 2000;
  std::vector<ChatEntry> chats = zz::chats::read_chat_list(Json::parse(zz::test::account_chats_text(kChats)), "me");
  ASSERT_EQ(chats.size(), static_cast<std::size_t>(kChats));
  const double before = heap_bytes_in_use();
  // Found nowhere: every title and every preview is lower-cased.
  const auto shown = zz::chats::visible_chat_indices(chats, zz::chats::search_needle("Нигде"),
                                                     zz::chats::default_folders(), 0);
  for (const ChatEntry& c : chats) EXPECT_FALSE(zz::chats::make_chat_row(c, nullptr).letter.empty());
  const double made = heap_bytes_in_use() - before - static_cast<double>(shown.capacity() * sizeof(std::size_t));
  EXPECT_TRUE(shown.empty());
  double texts = 0;
  for (const ChatEntry& c : chats) texts += static_cast<double>(c.title.size() + c.preview.size());
  // Each lower-cased text is a block of its own (its size and the allocator's header, rounded
  // up) in a string's 32 bytes; the letter fits in its string; the three sit in one block.
  const double allowed = texts + kChats * (3 * 32 + 2 * 24 + 64);
  EXPECT_LE(made, allowed) << made / kChats << " bytes a chat for texts of " << texts / kChats << " bytes";
}

// Every chat of a large account lists the signed-in user beside its partner: his record is to
// be kept once for them all, so that a chat that lists him weighs no more than one that does
// not, while the members panel still lists him in his place.
TEST(ChatListRecords, TheSignedInUserIsKeptOnceForAllChats) {
  constexpr int kChats = 2000;
  const std::string with_me = zz::test::account_chats_text(kChats);
  // The same answer with the signed-in user taken out of each chat's participants.
  std::string without_me = with_me;
  const std::string list = R"("participants":[)";
  for (std::size_t at = without_me.find(list); at != std::string::npos; at = without_me.find(list, at + 1)) {
    const std::size_t me = at + list.size();
    ASSERT_EQ(without_me.compare(me, 12, R"({"_id":"me",)"), 0);
    without_me.erase(me, without_me.find("},", me) + 2 - me);
  }
  const auto heap_of_records = [](const std::string& text, std::vector<ChatEntry>& kept) {
    const double before = heap_bytes_in_use();
    zz::model::TextFeed feed;
    feed.add(text);
    feed.end(true);
    auto read = zz::chats::read_chat_list_answer(feed, "me");
    EXPECT_TRUE(read.ok());
    if (read.ok()) kept = std::move(read.value());
    return heap_bytes_in_use() - before;
  };
  std::vector<ChatEntry> listing_me, not_listing_me;
  const double with_bytes = heap_of_records(with_me, listing_me);
  const double without_bytes = heap_of_records(without_me, not_listing_me);
  ASSERT_EQ(listing_me.size(), static_cast<std::size_t>(kChats));
  ASSERT_EQ(not_listing_me.size(), static_cast<std::size_t>(kChats));
  // His shared record's pointer and place: 24 bytes a chat.
  EXPECT_LE((with_bytes - without_bytes) / kChats, 24.0)
      << with_bytes / kChats << " bytes a chat that lists him, " << without_bytes / kChats << " one that does not";
  const std::vector<zz::model::ChatParticipant> members = zz::model::listed_participants(listing_me[0]);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].id, "me");
  EXPECT_EQ(members[0].name, "demo");
  EXPECT_EQ(members[1].id, listing_me[0].partner_id);
  EXPECT_EQ(zz::model::listed_participants(not_listing_me[0]).size(), 1u);
}

// Reading a large account's list makes its records and their rows, and nothing a search or a
// later refill of the rows would make: those are made when first asked for. A copy of a record
// starts without such made data, so the records and rows as read are to weigh what their copies
// weigh (the spare capacity of the two lists aside).
TEST(ChatListRecords, ReadingMakesNothingASearchWouldMake) {
  constexpr int kChats = 2000;
  const std::string text = zz::test::account_chats_text(kChats);
  std::vector<zz::window::ChatRow> rows;
  const double before = heap_bytes_in_use();
  zz::model::TextFeed feed;
  feed.add(text);
  feed.end(true);
  auto read = zz::chats::read_chat_list_answer(feed, "me", rows);
  ASSERT_TRUE(read.ok());
  const std::vector<ChatEntry>& records = read.value();
  ASSERT_EQ(records.size(), static_cast<std::size_t>(kChats));
  const double spare = static_cast<double>((records.capacity() - records.size()) * sizeof(ChatEntry) +
                                           (rows.capacity() - rows.size()) * sizeof(zz::window::ChatRow));
  const double as_read = heap_bytes_in_use() - before - spare;
  const double before_copies = heap_bytes_in_use();
  std::vector<ChatEntry> record_copies = records;
  // A record's copies share its members: each copy here gets members of its own, as read.
  for (ChatEntry& c : record_copies)
    c.participants = zz::model::ParticipantList(
        std::vector<zz::model::ChatParticipant>(c.participants.begin(), c.participants.end()));
  const std::vector<zz::window::ChatRow> row_copies = rows;
  const double copies = heap_bytes_in_use() - before_copies;
  EXPECT_LE((as_read - copies) / kChats, 16.0)
      << as_read / kChats << " bytes a chat as read, " << copies / kChats << " as copied";
  // What was not made is made when asked for: the search finds by the lower-cased texts, the
  // rows show the letters.
  EXPECT_EQ(zz::chats::visible_chat_indices(records, zz::chats::search_needle("СООБЩЕНИЕ НОМЕР 1999"),
                                            zz::chats::default_folders(), 0),
            (std::vector<std::size_t>{1999}));
  EXPECT_EQ(rows[0].letter, "U");
  EXPECT_EQ(zz::chats::make_chat_row(records[1], nullptr).letter, "U");
}

// Members of a chat that its record never reads (a description, settings, the whole member
// list of a group) cost the reading nothing: each chat of a large account's answer used to be
// built as a tree of all its members before its few fields were taken.
TEST(ChatListRecords, MembersNoRecordReadsMakeNothingWhileReading) {
  namespace a = chats_test_allocations;
  constexpr int kChats = 500;
  const std::string plain = zz::test::account_chats_text(kChats);
  const auto with_members = [&plain](const std::string& members) {
    std::string text;
    const std::string end = R"("blockedByMe":false})";
    for (std::size_t at = 0;;) {
      const std::size_t found = plain.find(end, at);
      if (found == std::string::npos) return text + plain.substr(at);
      text += plain.substr(at, found - at) + R"("blockedByMe":false,)" + members + "}";
      at = found + end.size();
    }
  };
  // The allocations of reading `text` on this thread, per chat.
  const auto allocations_per_chat = [](const std::string& text) {
    zz::model::TextFeed feed;
    feed.add(text);
    feed.end(true);
    a::watched = std::this_thread::get_id();
    a::counted = 0;
    a::counting = true;
    const auto read = zz::chats::read_chat_list_answer(feed, "me");
    a::counting = false;
    EXPECT_TRUE(read.ok() && read.value().size() == static_cast<std::size_t>(kChats));
    return static_cast<double>(a::counted.load()) / kChats;
  };
  const double base = allocations_per_chat(plain);
  RecordProperty("allocations_a_chat", std::to_string(base));
  struct Case {
    const char* what;
    std::string members;
  };
  const Case cases[] = {
      {"a long description", R"("description":")" + std::string(300, 'd') + R"(")"},
      {"settings as objects", R"("settings":{"notifications":{"sound":"default","preview":true},"theme":"dark"})"},
      {"the member list whole", R"("members":[{"userId":"u1","role":"admin","joinedAt":"2024-05-01T10:20:30Z"},)"
                                R"({"userId":"u2","role":"member","joinedAt":"2024-05-02T10:20:30Z"}])"},
      {"a repeated member read once", R"("type":"private","name":"")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_LE(allocations_per_chat(with_members(c.members)) - base, 0.05) << base << " allocations a chat without them";
  }
}

TEST(ChatFolders, AnswerToFolders) {
  using F = zz::chats::ChatFolder;
  struct Case {
    const char* name;
    Json answer;
    std::vector<F> folders;
  };
  const Case cases[] = {
      {"built-in kinds bring the extra tabs",
       Json{{"builtIn", {{{"kind", "all"}, {"title", "Все чаты"}}, {{"kind", "personal"}, {"title", "Лич"}},
                         {{"kind", "channels"}, {"title", "Кан"}}}}},
       {{"Все чаты", "all", {}}, {"Непрочитанные", "unread", {}}, {"Лич", "personal", {}}, {"Группы", "groups", {}},
        {"Кан", "channels", {}}}},
      {"hidden built-in goes with its extra tab; odd visibility stays",
       Json{{"builtIn", {{{"kind", "all"}, {"title", "Все"}, {"visible", "no"}},
                         {{"kind", "personal"}, {"title", "Лич"}, {"visible", false}},
                         {{"kind", "bots"}, {"title", "Боты"}, {"visible", 0}}}}},
       {{"Все", "all", {}}, {"Непрочитанные", "unread", {}}, {"Боты", "bots", {}}}},
      {"custom folders only get Все in front, number ids as digits",
       Json::parse(R"({"folders": [{"title": "Работа", "chatIds": [42, "7"]}, {"title": "", "chatIds": [1]},
                                   {"title": "Без ids", "chatIds": "x"}]})"),
       {{"Все", "all", {}}, {"Работа", "custom", {"42", "7"}}, {"Без ids", "custom", {}}}},
      {"elements without kind or title are left out, the extra tab still comes",
       Json::parse(R"({"builtIn": [{"kind": "personal"}, {"title": "X"}]})"),
       {{"Все", "all", {}}, {"Группы", "groups", {}}}},
      {"nothing usable", Json{{"builtIn", Json::array()}, {"folders", "x"}}, {}},
      {"not an object", Json::array({1, 2}), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(zz::chats::read_chat_folders(c.answer), c.folders) << c.name;
}

TEST(ChatFolders, NumberIdsMatchChats) {
  const auto folders = zz::chats::read_chat_folders(Json{{"folders", {{{"title", "Клубы"}, {"chatIds", {42}}}}}});
  EXPECT_EQ(zz::chats::visible_chat_indices(sample_chats(), "", folders, 1), (std::vector<std::size_t>{5}));
}

// A row shows one line of the last message: a preview of a megabyte, or one unbroken
// megabyte word, reaches the row as its beginning, bounded and ended with "…".
TEST(ChatRows, AHugePreviewIsShownBounded) {
  std::string words;
  while (words.size() < 1'000'000) words += "слово ";
  struct Case {
    const char* name;
    std::string preview;
  };
  for (const Case& c :
       {Case{"a megabyte of words", words}, Case{"one unbroken megabyte word", std::string(1'000'000, 'x')},
        Case{"an emoji word", [] {
               std::string e;
               while (e.size() < 1'000'000) e += "👍🏽";
               return e;
             }()}}) {
    SCOPED_TRACE(c.name);
    ChatEntry chat;
    chat.id = "c1";
    chat.preview = c.preview;
    const std::string shown = zz::chats::make_chat_row(chat, nullptr).preview;
    EXPECT_LE(zz::model::utf8_length(shown), 220u);
    EXPECT_GE(zz::model::utf8_length(shown), 150u);
    ASSERT_TRUE(shown.ends_with("…"));
    const std::string plain = zz::model::replace_all(shown.substr(0, shown.size() - std::string("…").size()), "\u200B",
                                                     "");
    EXPECT_EQ(c.preview.substr(0, plain.size()), plain);
  }
  ChatEntry short_one;
  short_one.preview = std::string(200, 'x');
  EXPECT_EQ(zz::chats::make_chat_row(short_one, nullptr).preview, std::string(200, 'x'));
}

TEST(ChatRows, FieldsFromTheRecord) {
  ChatEntry c;
  c.id = "c1", c.kind = "group", c.title = "тест", c.preview = "p", c.time_text = "10:00", c.avatar = "/a.png";
  c.unread_count = -4, c.is_muted = true;
  auto row = zz::chats::make_chat_row(c, nullptr);
  EXPECT_EQ(row.letter, "Т");
  EXPECT_EQ(row.unread, 0);
  EXPECT_FALSE(row.has_avatar);
  EXPECT_TRUE(row.muted);
  EXPECT_EQ(row.time, "10:00");
  row = zz::chats::make_chat_row(c, [](const std::string& url) -> std::optional<std::string> {
    if (url == "/a.png") return std::string("img:1");
    return std::nullopt;
  });
  EXPECT_TRUE(row.has_avatar);
  EXPECT_EQ(row.avatar, "img:1");
}

// A list refilled on each change keeps rows it no longer shows aside and takes them back: the
// rows must be those of the chats shown, whatever rows they were before.
TEST(ChatRows, RefillsThroughSpareRows) {
  const auto chats = sample_chats();
  const std::vector<std::vector<std::size_t>> fills = {
      {0, 1, 2, 3, 4, 5}, {1, 3}, {}, {5, 4, 3, 2, 1, 0}, {2}, {0, 2, 4}, {0, 1, 2, 3, 4, 5}};
  std::vector<zz::window::ChatRow> rows, spare;
  for (const auto& shown : fills) {
    zz::chats::fill_chat_rows(rows, chats, shown, nullptr, &spare);
    std::vector<zz::window::ChatRow> expected;
    for (std::size_t i : shown) expected.push_back(zz::chats::make_chat_row(chats[i], nullptr));
    EXPECT_EQ(rows, expected) << shown.size() << " rows";
  }
}

// Fixed clock: 2024-05-10 12:00 UTC; local time in the zone under test.
constexpr std::time_t kNow = 1715342400;  // 2024-05-10T12:00:00Z

TEST(Contacts, StatusLinesAndOrder) {
  const Json answer = Json::array({
      {{"_id", "u1"}, {"name", "борис"}, {"lastSeen", "2024-05-10T08:30:00Z"}},
      {{"_id", "u2"}, {"name", "Анна"}, {"status", "online"}, {"lastSeen", "2024-05-10T08:30:00Z"}},
      {{"_id", "u3"}, {"name", "Вера"}, {"lastSeen", "2024-05-01T08:30:00Z"}},
      {{"_id", "u4"}, {"name", "Борис"}, {"handle", "boris"}},
      {{"name", "Без id"}},
      {{"_id", "u6"}, {"username", "глеб"}, {"status", "Online"}},
  });
  // Names equal but for case keep the service's order (u1 before u4).
  struct Case {
    const char* tz;
    std::vector<std::string> lines;  // "id name | status" in list order
  };
  const Case cases[] = {
      {"UTC0",
       {"u2 Анна | в сети", " Без id | был(а) недавно", "u1 борис | был(а) 08:30", "u4 Борис | @boris", "u3 Вера | был(а) 01.05",
        "u6 глеб | был(а) недавно"}},
      {"JST-9",
       {"u2 Анна | в сети", " Без id | был(а) недавно", "u1 борис | был(а) 17:30", "u4 Борис | @boris", "u3 Вера | был(а) 01.05",
        "u6 глеб | был(а) недавно"}},
  };
  for (const Case& c : cases) {
    zz::test::InZone zone(c.tz);
    std::vector<std::string> lines;
    const std::vector<zz::chats::ContactEntry> contacts = zz::chats::read_contacts(answer, kNow).value();
    for (const auto& e : contacts) lines.push_back(e.id + " " + e.name + " | " + e.status_line);
    EXPECT_EQ(lines, c.lines) << c.tz;
  }
  EXPECT_FALSE(zz::chats::read_contacts(Json{{"contacts", answer}}, kNow).has_value());
}

// The same for "/contacts": the text read as it goes keeps what the tree gives; anything but
// an array is «Неверный ответ сервера».
TEST(Contacts, TextReadAsItGoesGivesTheTreesContacts) {
  const std::string list =
      R"([{"_id":"u1","name":"борис","lastSeen":"2024-05-10T08:30:00Z"},{"_id":"u2","name":"Анна","status":"online"},)"
      R"({"_id":"u4","name":"Борис","handle":"@@boris","name":"Борис2"},{"name":"Без id"},7,null,)"
      R"({"_id":"u6","username":"глеб","status":"Online","extra":[{"_id":"x"}]}])";
  struct Case {
    const char* what;
    std::string body;
    bool malformed;
  };
  const std::vector<Case> cases = {
      {"an array", list, false},
      {"a later chat without the members an earlier one had, or with other kinds of them",
       R"([{"_id":"a","name":"Первый","avatar":"/a.png","isPinned":true,"owner":{"_id":"u2"},"participants":["u2"]},)"
       R"({"_id":"b","name":{"x":"y"},"owner":"u3","participants":"u4"},{"id":"c","name":"Третий"}])",
       false},
      {"an empty array", "[]", false},
      {"in an object", R"({"contacts":)" + list + "}", true},
      {"cut short", list.substr(0, list.size() - 3), true},
      {"null", "null", true},
  };
  const auto lines = [](const std::vector<zz::chats::ContactEntry>& contacts) {
    std::vector<std::string> out;
    for (const auto& e : contacts)
      out.push_back(e.id + " " + e.name + " | " + e.status_line + " | " + e.avatar_url + " " +
                    std::to_string(e.online));
    return out;
  };
  zz::test::InZone zone("UTC0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto streamed = zz::chats::read_contacts_answer(c.body, kNow);
    if (c.malformed) {
      ASSERT_FALSE(streamed.ok());
      EXPECT_EQ(zz::api::api_error_text(streamed.error()), "Неверный ответ сервера");
      continue;
    }
    ASSERT_TRUE(streamed.ok());
    EXPECT_EQ(lines(streamed.value()),
              lines(zz::chats::read_contacts(zz::api::parse_answer_body(c.body), kNow).value()));
  }
  const auto read = zz::chats::read_contacts_answer(list, kNow);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value().size(), 5u);  // the number and null are junk
}

TEST(Contacts, RowsFollowTheNeedle) {
  zz::test::InZone zone("UTC0");
  const auto contacts =
      zz::chats::read_contacts(
          Json::array({{{"_id", "a"}, {"name", "Ann"}, {"handle", "annie"}},
                       {{"_id", "b"}, {"name", "Bob"}, {"handle", "annie2"}, {"status", "online"}, {"avatar", "/b"}}}),
          kNow)
          .value();
  struct Case {
    const char* search;
    std::vector<std::string> ids;
  };
  // A handle is found only while it is the status line (not while online).
  const Case cases[] = {{"", {"b", "a"}}, {" @AN ", {"a"}}, {"В СЕТИ", {"b"}}, {"zzz", {}}};
  for (const Case& c : cases) {
    std::vector<std::string> ids;
    for (const auto& r : zz::chats::contact_rows(contacts, zz::chats::search_needle(c.search), nullptr)) ids.push_back(r.id);
    EXPECT_EQ(ids, c.ids) << c.search;
  }
  const auto rows = zz::chats::contact_rows(contacts, "", nullptr);
  EXPECT_TRUE(rows[0].marked);
  EXPECT_EQ(rows[0].letter, "B");
  EXPECT_FALSE(rows[1].marked);
}

TEST(Contacts, PeopleCandidates) {
  std::vector<zz::chats::ContactEntry> contacts = {{"u1", "Анна", "в сети", "/a", true, {}},
                                                   {"u1", "Анна 2", "", "", false, {}}};
  std::vector<ChatEntry> chats(5);
  chats[0].kind = "private", chats[0].partner_id = "u1", chats[0].title = "Анна";
  chats[1].kind = "private", chats[1].partner_id = "u7", chats[1].title = "Вера", chats[1].avatar = "/v";
  chats[2].kind = "private", chats[2].partner_id = "me", chats[2].title = "Я";
  chats[3].kind = "group", chats[3].partner_id = "u8", chats[3].title = "Группа";
  chats[4].kind = "private", chats[4].partner_id = "", chats[4].title = "Избранное";
  using P = zz::chats::PickerItem;
  EXPECT_EQ(zz::chats::people_candidates(contacts, chats, "me"),
            (std::vector<P>{{"u1", "Анна", "в сети", "/a"}, {"u1", "Анна 2", "", ""}, {"u7", "Вера", "из ваших чатов", "/v"}}));
}

TEST(CallHistory, EntriesFromCalls) {
  zz::test::InZone zone("UTC0");
  struct Case {
    const char* name;
    Json call;
    std::string kind_text;
    bool missed, outgoing, video;
  };
  const Case cases[] = {
      {"video type", {{"callType", "video"}, {"content", "Видеозвонок"}}, "Входящий", false, false, true},
      {"voice with video in the content", {{"callType", "voice"}, {"content", "был ВИДЕОзвонок"}}, "Входящий", false, false, true},
      {"missed outgoing", {{"callType", "missed"}, {"isOutgoing", true}}, "Без ответа", true, true, false},
      {"missed incoming", {{"callType", "missed"}, {"isOutgoing", false}}, "Пропущенный", true, false, false},
      {"outgoing with duration", {{"isOutgoing", true}, {"duration", "02:15"}}, "Исходящий · 02:15", false, true, false},
      {"empty duration", {{"isOutgoing", true}, {"duration", ""}}, "Исходящий", false, true, false},
      {"numeric duration", {{"duration", 75}}, "Входящий · 75", false, false, false},
      {"isOutgoing as text", {{"isOutgoing", "true"}}, "Входящий", false, false, false},
      {"callType not a text", {{"callType", 1}, {"content", "x"}}, "Входящий", false, false, false},
      {"not an object", Json(5), "Входящий", false, false, false},
  };
  for (const Case& c : cases) {
    auto e = zz::chats::read_call(c.call, kNow);
    EXPECT_EQ(e.kind_text, c.kind_text) << c.name;
    EXPECT_EQ(e.missed, c.missed) << c.name;
    EXPECT_EQ(e.outgoing, c.outgoing) << c.name;
    EXPECT_EQ(e.video, c.video) << c.name;
    EXPECT_EQ(e.partner_name, "Собеседник") << c.name;
  }
  auto e = zz::chats::read_call(Json{{"_id", "c1"}, {"chatId", "ch"}, {"createdAt", "2024-05-10T09:05:00Z"},
                                     {"partner", {{"_id", "u5"}, {"name", "Олег"}, {"avatar", "/o"}}}},
                                kNow);
  EXPECT_EQ(e.call_id, "c1");
  EXPECT_EQ(e.chat_id, "ch");
  EXPECT_EQ(e.partner_id, "u5");
  EXPECT_EQ(e.partner_name, "Олег");
  EXPECT_EQ(e.partner_avatar_url, "/o");
  EXPECT_EQ(e.time_text, "09:05");
  EXPECT_EQ(zz::chats::read_call(Json{{"createdAt", "2024-05-01T09:05:00Z"}}, kNow).time_text, "01.05");
  EXPECT_FALSE(zz::chats::read_call_history(Json{{"calls", Json::array()}}, kNow).has_value());
  auto rows = zz::chats::call_log_rows({e}, nullptr);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].letter, "О");
  EXPECT_EQ(rows[0].status, "Входящий");
}

// The side lists' answers under one rule: an element without the id and the fields its row
// needs is junk, skipped; a list of nothing but junk is «Неверный ответ сервера» (nothing from
// the tree's readers), whether read from its tree or from its text as it comes; an empty list
// is an empty answer.
TEST(RecordLists, SideListsSkipJunkAndRefuseAListOfNothingButJunk) {
  using Ids = std::optional<std::vector<std::string>>;
  const auto ids_or_none = [](const auto& records, const auto& id_of) -> Ids {
    if (!records) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& r : *records) out.push_back(id_of(r));
    return out;
  };
  const auto result_ids = [](const auto& result, const auto& id_of) -> Ids {
    if (!result.ok()) {
      EXPECT_EQ(zz::api::api_error_text(result.error()), "Неверный ответ сервера");
      return std::nullopt;
    }
    std::vector<std::string> out;
    for (const auto& r : result.value()) out.push_back(id_of(r));
    return out;
  };
  const auto contact_id = [](const zz::chats::ContactEntry& c) { return c.id; };
  const auto chat_id = [](const ChatEntry& c) { return c.id; };
  const auto call_id = [](const zz::chats::CallLogEntry& c) { return c.call_id; };
  struct Kind {
    const char* name;
    std::function<Ids(const std::string&)> read;  // the ids read from the answer's text
    std::string junk;                             // elements that are junk
    std::string record;                           // one record, id "r"
  };
  const Kind kinds[] = {
      {"contacts (tree)",
       [&](const std::string& t) { return ids_or_none(zz::chats::read_contacts(Json::parse(t), kNow), contact_id); },
       R"(1,"x",null,true,[],{"status":"online"},{"_id":""},{"_id":null,"name":""})", R"({"_id":"r"})"},
      {"contacts (text)",
       [&](const std::string& t) { return result_ids(zz::chats::read_contacts_answer(t, kNow), contact_id); },
       R"(1,"x",null,true,[],{"status":"online"},{"_id":""},{"_id":null,"name":""})", R"({"_id":"r"})"},
      {"call log",
       [&](const std::string& t) { return ids_or_none(zz::chats::read_call_history(Json::parse(t), kNow), call_id); },
       R"(1,"x",null,true,{"_id":5},{"_id":"zz","type":7},{"partner":{"_id":"u1"},"chatId":"c1"},{"_id":"k","partner":"u1"})",
       R"({"_id":"r","partner":{"_id":"u1","name":"Оля"}})"},
      {"call log by its chat",
       [&](const std::string& t) { return ids_or_none(zz::chats::read_call_history(Json::parse(t), kNow), call_id); },
       R"({"_id":5},{"_id":"k","chatId":""})", R"({"_id":"r","chatId":"c1"})"},
      {"call log by its time",
       [&](const std::string& t) { return ids_or_none(zz::chats::read_call_history(Json::parse(t), kNow), call_id); },
       R"({"_id":"k","createdAt":"","callType":"video"},{"createdAt":"2024-05-01T09:05:00Z"})",
       R"({"_id":"r","createdAt":"2024-05-01T09:05:00Z"})"},
      {"chats (text)",
       [&](const std::string& t) { return result_ids(zz::chats::read_chat_list_answer(t, "me"), chat_id); },
       R"(1,"x",null,true,[],{"name":"без id"},{"_id":""},{"id":null,"type":"group"})", R"({"_id":"r"})"},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.read("[]"), Ids(std::vector<std::string>{})) << "an empty list";
    EXPECT_EQ(k.read("[" + k.junk + "]"), Ids()) << "nothing but junk";
    EXPECT_EQ(k.read("[" + k.junk + "," + k.record + "," + k.junk + "]"), Ids(std::vector<std::string>{"r"}))
        << "junk around a record";
    EXPECT_EQ(k.read(R"({"x":[{"_id":"r"}]})"), Ids()) << "no list";
  }
  // The chat list under its key, a later list replacing an earlier one: the later one is judged.
  EXPECT_EQ(result_ids(zz::chats::read_chat_list_answer(
                           std::string(R"({"chats":[{"_id":"a"}],"chats":[1,{"name":"x"}]})"), "me"),
                       chat_id),
            Ids());
  EXPECT_EQ(result_ids(zz::chats::read_chat_list_answer(std::string(R"({"chats":[1],"chats":[{"_id":"a"}]})"), "me"),
                       chat_id),
            Ids(std::vector<std::string>{"a"}));
}

TEST(StickerPaths, PacksByNumber) {
  std::vector<zz::model::StickerPack> packs(2);
  packs[0].file_prefix = "p", packs[0].extension = "webp", packs[0].count = 3;
  packs[1].file_prefix = "a b/../", packs[1].extension = "png?x", packs[1].count = 1;
  struct Case {
    int number;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {0, {}},
      {-1, {}},
      {3, {}},
      {1, {"/public/stickers/p1.webp", "/public/stickers/p2.webp", "/public/stickers/p3.webp"}},
      {2, {"/public/stickers/a%20b%2F..%2F1.png%3Fx"}},
  };
  for (const Case& c : cases) EXPECT_EQ(zz::chats::sticker_paths(packs, c.number), c.paths) << c.number;
}

TEST(ChatActions, Requests) {
  struct Case {
    std::string key;
    std::string chat_id;
    bool was_blocked;
    std::optional<std::string> request;  // "METHOD path body"
  };
  const Case cases[] = {
      {"pin", "c1", false, "POST /chats/c1/pin {}"},
      {"clear", "c1", false, "POST /chats/c1/clear {}"},
      {"delete", "c1", false, "DELETE /chats/c1 null"},
      {"leave", "c1", false, "POST /chats/c1/leave {}"},
      {"unmute", "c1", false, "DELETE /chats/c1/mute null"},
      {"mute-60", "c1", false, "POST /chats/c1/mute {\"durationMinutes\":60}"},
      {"mute-0", "c1", false, "POST /chats/c1/mute {}"},
      {"mute-+5", "c1", false, "POST /chats/c1/mute {\"durationMinutes\":5}"},
      {"mute--1", "c1", false, "POST /chats/c1/mute {}"},
      {"mute-9223372036854775807", "c1", false, "POST /chats/c1/mute {\"durationMinutes\":9223372036854775807}"},
      {"mute-9223372036854775808", "c1", false, "POST /chats/c1/mute {}"},
      {"mute-abc", "c1", false, "POST /chats/c1/mute {}"},
      {"mute-", "c1", false, "POST /chats/c1/mute {}"},
      {"mute-5x", "c1", false, "POST /chats/c1/mute {}"},
      {"block", "c1", false, "POST /users/block {\"blocked\":true,\"userId\":\"u2\"}"},
      {"block", "c1", true, "POST /users/block {\"blocked\":false,\"userId\":\"u2\"}"},
      // An id is one path segment, whatever it holds; an empty id sends nothing.
      {"pin", "a/../b?x=1#", false, "POST /chats/a%2F..%2Fb%3Fx%3D1%23/pin {}"},
      {"pin", "", false, std::nullopt},
      // Dot segments would be resolved away into another route: never sent.
      {"pin", ".", false, std::nullopt},
      {"delete", "..", false, std::nullopt},
      {"leave", ".", false, std::nullopt},
      {"pin", "...", false, "POST /chats/.../pin {}"},
      {"Pin", "c1", false, std::nullopt},
      {"archive", "c1", false, std::nullopt},
  };
  for (const Case& c : cases) {
    auto r = zz::chats::chat_action_request(c.key, c.chat_id, "u2", c.was_blocked);
    std::optional<std::string> got;
    if (r) got = r->method + " " + r->path + " " + r->body.dump();
    EXPECT_EQ(got, c.request) << c.key << " " << c.chat_id;
  }
}

TEST(NewMessage, PayloadWrappings) {
  const Json m = {{"_id", "m1"}};
  EXPECT_EQ(zz::chats::unwrap_message_payload(m), m);
  EXPECT_EQ(zz::chats::unwrap_message_payload(Json{{"message", m}}), m);
  EXPECT_EQ(zz::chats::unwrap_message_payload(Json{{"data", {{"message", m}}}}), m);
  EXPECT_EQ(zz::chats::unwrap_message_payload(Json{{"message", nullptr}, {"data", {{"message", m}}}}), Json());
}

// A new list is compared with the rows shown by these marks: a text that changed and made the
// same mark would leave its old row on screen. The picture is looked up by the window thread
// after the mark is made, and is compared beside it.
TEST(ChatRows, EveryTextOfARowChangesItsMarkButItsPicture) {
  zz::window::ChatRow row;
  row.id = "c1";
  row.kind = "group";
  row.letter = "П";
  row.preview = "Гость: привет";
  row.time = "10:00";
  row.title = "Первый";
  row.unread = 2;
  const std::uint64_t mark = zz::chats::chat_row_mark(row);
  EXPECT_NE(mark, 0u);
  struct Change {
    const char* what;
    std::function<void(zz::window::ChatRow&)> change;
    bool same_mark;
  };
  const Change changes[] = {
      {"id", [](auto& r) { r.id = "c2"; }, false},
      {"kind", [](auto& r) { r.kind = "channel"; }, false},
      {"letter", [](auto& r) { r.letter = "В"; }, false},
      {"preview", [](auto& r) { r.preview = "Гость: привет!"; }, false},
      {"time", [](auto& r) { r.time = "10:01"; }, false},
      {"title", [](auto& r) { r.title = "Второй"; }, false},
      {"unread", [](auto& r) { r.unread = 3; }, false},
      {"unread gone", [](auto& r) { r.unread = 0; }, false},
      {"muted", [](auto& r) { r.muted = true; }, false},
      {"a text moved to the next field", [](auto& r) { r.time = r.title + r.time, r.title = ""; }, false},
      {"two texts swapped", [](auto& r) { std::swap(r.preview, r.title); }, false},
      {"the picture", [](auto& r) { r.avatar = "key:/uploads/c1.png", r.has_avatar = true; }, true},
  };
  for (const Change& c : changes) {
    zz::window::ChatRow changed = row;
    c.change(changed);
    EXPECT_EQ(zz::chats::chat_row_mark(changed) == mark, c.same_mark) << c.what;
  }
}

}  // namespace
