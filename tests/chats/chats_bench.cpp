// Timings of the chat list at 10 000 chats and contacts: reading, sorting, filtering and
// building the rows of an answer, and one new message through the feature (the window is the
// recording one, so the toolkit's model diff is not part of the figure).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "chats/lists.h"
#include "shell/app_state.h"
#include "shell/session.h"
#include "shell/shell_fakes.h"
#include "shell/socket_dispatch.h"
#include "support/isolated_home.h"

namespace {

using zz::chats::Json;

Json many_chats(int n) {
  Json out = Json::array();
  for (int i = 0; i < n; ++i) {
    char time[40];
    std::snprintf(time, sizeof time, "2024-%02d-%02dT%02d:%02d:00Z", 1 + i % 12, 1 + i % 28, i % 24, i % 60);
    out.push_back(Json{{"_id", "chat-" + std::to_string(i)},
                       {"name", "Чат номер " + std::to_string(i)},
                       {"type", i % 3 == 0 ? "private" : "group"},
                       {"unreadCount", i % 5},
                       {"isPinned", i % 500 == 0},
                       {"lastMessage", {{"content", "последнее сообщение " + std::to_string(i)}, {"createdAt", time}}}});
  }
  return out;
}

// Reading and sorting an answer of 10 000 chats.
void BM_ChatListRead(benchmark::State& state) {
  const Json answer = many_chats(10000);
  for (auto _ : state) {
    auto chats = zz::chats::read_chat_list(answer, "me");
    benchmark::DoNotOptimize(chats.data());
  }
}
BENCHMARK(BM_ChatListRead)->Unit(benchmark::kMillisecond);

// Filtering 10 000 read chats (a search, then a folder) and building their rows.
void BM_ChatListFilterAndRows(benchmark::State& state) {
  const auto chats = zz::chats::read_chat_list(many_chats(10000), "me");
  const auto folders = zz::chats::default_folders();
  for (auto _ : state) {
    auto shown = zz::chats::visible_chat_indices(chats, zz::chats::search_needle(" номер 99 "), folders, 0);
    std::vector<zz::window::ChatRow> rows;
    rows.reserve(chats.size());
    for (auto i : shown) rows.push_back(zz::chats::make_chat_row(chats[i], nullptr));
    auto all = zz::chats::visible_chat_indices(chats, "", folders, 1);
    for (auto i : all) rows.push_back(zz::chats::make_chat_row(chats[i], nullptr));
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_ChatListFilterAndRows)->Unit(benchmark::kMillisecond);

void BM_ContactsAnswerToRows(benchmark::State& state) {
  Json answer = Json::array();
  for (int i = 0; i < 10000; ++i)
    answer.push_back(Json{{"_id", "u" + std::to_string(i)}, {"name", "Контакт " + std::to_string(10000 - i)},
                          {"status", i % 7 == 0 ? "online" : "offline"}, {"handle", "h" + std::to_string(i)}});
  for (auto _ : state) {
    auto contacts = zz::chats::read_contacts(answer, 1715342400);
    auto rows = zz::chats::contact_rows(contacts, zz::chats::search_needle("@H12"), nullptr);
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_ContactsAnswerToRows)->Unit(benchmark::kMillisecond);

void BM_NewMessageOnTenThousandChats(benchmark::State& state) {
  zz::test::isolated_home();
  zz::test::ShellFixture f;
  f.api->reply("GET /chats", many_chats(10000));
  f.on_state([](zz::shell::AppState& s) { s.session_controller->sign_in(zz::store::Session{"tok", "r", "me", "Я"}); });
  f.loop->run_posted();
  std::uint64_t g = 0;
  f.on_state([&](zz::shell::AppState& s) { g = s.socket_generations.current; });
  int n = 0;
  std::vector<double> ms;
  for (auto _ : state) {
    ++n;
    const auto start = std::chrono::steady_clock::now();
    const Json payload = {{"_id", "m" + std::to_string(n)},
                          {"chatId", "chat-" + std::to_string((n * 7919) % 10000)},
                          {"sender", {{"_id", "u1"}, {"name", "Гость"}}},
                          {"content", "привет"},
                          {"createdAt", "2099-01-01T00:00:00Z"}};
    zz::shell::post_socket_message(
        zz::socket::SocketMessage{g, zz::socket::SocketMessage::Event{"message", payload}});
    f.loop->run_posted();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}
BENCHMARK(BM_NewMessageOnTenThousandChats)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
