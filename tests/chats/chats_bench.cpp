// Timings of the chat list at 10 000 chats and contacts: reading, sorting, filtering and
// building the rows of an answer. A new message is timed through the window's typed view in
// chats_view_bench.cpp.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chats/lists.h"
#include "chats/many_chats.h"

namespace {

using zz::chats::Json;

using zz::test::many_chats;

// Reading and sorting an answer of 10 000 chats.
void BM_ChatListRead(benchmark::State& state) {
  const Json answer = many_chats(10000);
  for (auto _ : state) {
    auto chats = zz::chats::read_chat_list(answer, "me");
    benchmark::DoNotOptimize(chats.data());
  }
}
BENCHMARK(BM_ChatListRead)->Unit(benchmark::kMillisecond);

// All the request's worker does with an answer of 10 000 chats after the service's reply:
// reading, sorting, the avatar letters, freeing the answer (its copy for each round untimed).
void BM_ChatListAnswerOnWorker(benchmark::State& state) {
  const Json answer = many_chats(10000);
  for (auto _ : state) {
    state.PauseTiming();
    zz::api::ApiResult<Json> reply = answer;
    state.ResumeTiming();
    auto chats = zz::chats::read_chat_list_answer(std::move(reply), "me");
    benchmark::DoNotOptimize(chats.value().data());
    state.PauseTiming();
    chats = std::vector<zz::model::ChatEntry>();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ChatListAnswerOnWorker)->Unit(benchmark::kMillisecond);

// Filtering 10 000 read chats (a search, then a folder) and building their rows, as the chat
// list refills the rows it holds on each change.
void BM_ChatListFilterAndRows(benchmark::State& state) {
  const auto chats = zz::chats::read_chat_list(many_chats(10000), "me");
  const auto folders = zz::chats::default_folders();
  std::vector<zz::window::ChatRow> rows;
  std::size_t shown_rows = 0;
  for (auto _ : state) {
    auto shown = zz::chats::visible_chat_indices(chats, zz::chats::search_needle(" номер 99 "), folders, 0);
    zz::chats::fill_chat_rows(rows, chats, shown, nullptr);
    shown_rows = rows.size();
    auto all = zz::chats::visible_chat_indices(chats, "", folders, 1);
    zz::chats::fill_chat_rows(rows, chats, all, nullptr);
    shown_rows += rows.size();
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["rows"] = static_cast<double>(shown_rows);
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

}  // namespace
