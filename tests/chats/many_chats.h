// A service answer of `n` chats for the chat-list benchmarks: a third private, a pin every
// 500, times spread over a year.
#pragma once

#include <cstdio>
#include <string>

#include "chats/lists.h"

namespace zz::test {

// Every chat whose number this divides is pinned.
constexpr int kManyChatsPinEvery = 500;

inline chats::Json many_chats(int n) {
  chats::Json out = chats::Json::array();
  for (int i = 0; i < n; ++i) {
    char time[40];
    std::snprintf(time, sizeof time, "2024-%02d-%02dT%02d:%02d:00Z", 1 + i % 12, 1 + i % 28, i % 24, i % 60);
    out.push_back(
        chats::Json{{"_id", "chat-" + std::to_string(i)},
                    {"name", "Чат номер " + std::to_string(i)},
                    {"type", i % 3 == 0 ? "private" : "group"},
                    {"unreadCount", i % 5},
                    {"isPinned", i % kManyChatsPinEvery == 0},
                    {"lastMessage", {{"content", "последнее сообщение " + std::to_string(i)}, {"createdAt", time}}}});
  }
  return out;
}

}  // namespace zz::test

namespace zz::test {

// The text of a chat list answer shaped as a large account's on the service: `n` private chats,
// each with both users whole (the signed-in one, "me", the same in every chat) and its last
// message with its sender whole, a minute apart, newest first; about 1.3 KB of text a chat.
inline std::string account_chats_text(int n) {
  const auto hex = [](const char* prefix, int i) {
    char id[32];
    std::snprintf(id, sizeof id, "%s%022x", prefix, i);
    return std::string(id);
  };
  const std::string me =
      R"({"_id":"me","username":"demo","name":"Демо Пользователь","email":"demo@zazi.test","avatar":"",)"
      R"("bio":"Аккаунт для проверки клиента","isOnline":false,"lastSeen":"2026-12-17T01:06:56.685Z"})";
  std::string out = R"({"chats":[)";
  out.reserve(static_cast<std::size_t>(n) * 1400 + 16);
  for (int k = 0; k < n; ++k) {
    char when[32];
    const int minutes = 59 - k % 60, hours = 23 - (k / 60) % 24, day = 28 - (k / 1440) % 28;
    std::snprintf(when, sizeof when, "2026-%02d-%02dT%02d:%02d:00.000Z", 12 - (k / 40320) % 12, day, hours, minutes);
    const std::string number = std::to_string(k);
    const std::string partner = R"({"_id":")" + hex("a1", k) + R"(","username":"user)" + number +
                                R"(","name":"Собеседник )" + number + R"(","email":"u)" + number +
                                R"(@zazi.test","avatar":"","bio":"","isOnline":)" + (k % 7 == 0 ? "true" : "false") +
                                R"(,"lastSeen":")" + when + R"("})";
    const std::string chat_id = hex("b1", k);
    if (k > 0) out += ',';
    out += R"({"_id":")" + chat_id + R"(","type":"private","name":"","participants":[)" + me + "," + partner +
           R"(],"createdAt":")" + when + R"(","updatedAt":")" + when + R"(","unreadCount":)" + std::to_string(k % 5) +
           R"(,"isPinned":false,"isMuted":false,"pinnedMessages":[],"lastMessage":{"_id":")" + hex("c1", k) +
           R"(","chatId":")" + chat_id + R"(","type":"text","content":"Сообщение номер )" + number +
           R"(, последнее в чате","createdAt":")" + when + R"(","readBy":[],"reactions":[],"sender":)" + partner +
           R"(},"blockedByMe":false})";
  }
  out += "]}";
  return out;
}

}  // namespace zz::test
