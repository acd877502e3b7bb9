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
