// Timings of the chat list at 10 000 chats and contacts: reading, sorting, filtering and
// building the rows of an answer. A new message is timed through the window's typed view in
// chats_view_bench.cpp.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "api/api_client.h"
#include "chats/lists.h"
#include "chats/many_chats.h"
#include "model/json_stream.h"
#include "platform/memory.h"
#include "support/bench_run.h"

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
// reading its text, sorting, the avatar letters, freeing the text (its copy for each round
// untimed).
void BM_ChatListAnswerOnWorker(benchmark::State& state) {
  const std::string answer = many_chats(10000).dump();
  for (auto _ : state) {
    state.PauseTiming();
    zz::api::ApiResult<std::string> reply = answer;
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
    auto rows = zz::chats::contact_rows(contacts.value(), zz::chats::search_needle("@H12"), nullptr);
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_ContactsAnswerToRows)->Unit(benchmark::kMillisecond);

// The process's peak resident size since the last reset_peak_mb(), in megabytes.
double peak_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// The heap's bytes in use, in all its arenas.
double heap_in_use() {
  const struct mallinfo2 m = ::mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

// Starts the peak over from the present size (Linux: "5" into clear_refs).
void reset_peak_mb() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A large account's answer from its text to the records the list keeps, as the request's
// worker has it (Arg: chats). Once read, the process grows by the records, not by the peak of
// the text or of what reading it made. A copy of the records starts without the search texts the reading makes
// (about as large again), so the records as read take about twice the copy: a quarter over
// that is allowed, the freed tree kept resident is not: the goal, judged when run by hand
// (the smoke run, --smoke, prints a missed goal).
void BM_LargeChatListAnswerMemory(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::string text = many_chats(static_cast<int>(n)).dump();
  zz::platform::return_freed_memory();  // the fixture's tree is not counted as kept
  const double before = zz::test::resident_mb();
  reset_peak_mb();
  std::vector<zz::model::ChatEntry> kept;
  for (auto _ : state) {
    kept.clear();
    auto chats = zz::chats::read_chat_list_answer(text, "me");
    if (!chats.ok()) break;
    kept = std::move(chats.value());
  }
  const double grown = zz::test::resident_mb() - before;
  const double peak = peak_mb() - before;
  zz::platform::return_freed_memory();
  const double before_copy = zz::test::resident_mb();
  const std::vector<zz::model::ChatEntry> copy = kept;
  const double records = zz::test::resident_mb() - before_copy;
  state.counters["text_mb"] = static_cast<double>(text.size()) / (1024.0 * 1024.0);
  state.counters["records_mb"] = records;
  state.counters["rss_grown_mb"] = grown;
  state.counters["peak_grown_mb"] = peak;
  if (kept.size() != n || copy.size() != n) {
    state.SkipWithError("the answer's chats were not all read");
  } else if (grown > records * 2.5) {
    zz::test::goal_missed(state, "the process grew by " + std::to_string(grown) + " MB reading records of " +
                                     std::to_string(records) + " MB");
  }
}
BENCHMARK(BM_LargeChatListAnswerMemory)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// A large account's list as the program reads it: the answer's text handed over in the
// network's pieces to a reading thread that makes the records as they come, then the window's
// rows of them (Arg: chats). The text is all here at once, so this is the reading's own pace,
// what is left of the list's time after the service's last byte when the reading falls behind.
// Counters: the reading thread's processor time, its time after the last byte, and what the process kept: the records and
// rows (resident growth after) and the heap's bytes in use per chat for the records and for
// their rows.
void BM_AccountAnswerToRows(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string text = zz::test::account_chats_text(n);
  zz::platform::return_freed_memory();
  constexpr std::size_t kPiece = 16 * 1024;
  double grown = 0, after_ms = 0, reading_cpu_ms = 0, records_bytes = 0, rows_bytes = 0;
  std::vector<zz::model::ChatEntry> kept;
  std::vector<zz::window::ChatRow> rows;
  for (auto _ : state) {
    state.PauseTiming();
    kept = {};
    rows = {};
    zz::platform::return_freed_memory();
    const double before = zz::test::resident_mb();
    const double in_use_before = heap_in_use();
    state.ResumeTiming();
    zz::model::TextFeed feed;
    zz::api::ApiResult<std::vector<zz::model::ChatEntry>> read = zz::api::ApiError::malformed_answer();
    std::thread reading([&] {
      read = zz::chats::read_chat_list_answer(feed, "me", rows);
      timespec t{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
      reading_cpu_ms += static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    });
    for (std::size_t at = 0; at < text.size(); at += kPiece) feed.add(std::string_view(text).substr(at, kPiece));
    feed.end(true);
    reading.join();
    after_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - feed.ended_at()).count();
    state.PauseTiming();
    if (!read.ok() || read.value().size() != static_cast<std::size_t>(n)) {
      state.SkipWithError("the answer's chats were not all read");
      return;
    }
    kept = std::move(read.value());
    grown = zz::test::resident_mb() - before;
    const double with_rows = heap_in_use();
    rows = {};
    records_bytes = heap_in_use() - in_use_before;
    rows_bytes = with_rows - in_use_before - records_bytes;
    state.ResumeTiming();
  }
  state.counters["record_bytes"] = records_bytes / n;
  state.counters["row_bytes"] = rows_bytes / n;
  state.counters["kept_mb"] = grown;
  state.counters["reading_cpu_ms"] = reading_cpu_ms / static_cast<double>(state.iterations());
  state.counters["after_last_byte_ms"] = after_ms / static_cast<double>(state.iterations());
  state.counters["text_mb"] = static_cast<double>(text.size()) / (1024.0 * 1024.0);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_AccountAnswerToRows)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
