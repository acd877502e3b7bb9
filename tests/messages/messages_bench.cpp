// How long the open chat's list takes to absorb history and events: a first page of 50
// applied, an older page merged above 5 000 messages, and a new message arriving in a chat of
// 5 000 (with the 99th percentile of single arrivals as a counter).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "messages_harness.h"

namespace {

using namespace zz::messages;
using namespace zz::messages::test;

void FirstPageOf50(benchmark::State& state) {
  const Json page = page_json("m", 1, 50);
  for (auto _ : state) {
    MessagesFixture f;
    f.api->reply("GET /chats/c1/messages", page);
    f.feature->open_chat("c1");
    f.loop.run_posted();
    benchmark::DoNotOptimize(f.feature->messages().size());
  }
}
BENCHMARK(FirstPageOf50)->Unit(benchmark::kMicrosecond);

void OlderPageInto5000(benchmark::State& state) {
  const Json newest = page_json("m", 1001, 6000, "c1", 100000);
  const Json older = page_json("m", 971, 1000, "c1", 100000);
  for (auto _ : state) {
    state.PauseTiming();
    MessagesFixture f;
    f.open_with("c1", newest);
    f.api->reply("GET /chats/c1/messages?before=m1001", older);
    state.ResumeTiming();
    f.feature->on_load_older_messages();
    f.loop.run_posted();
    benchmark::DoNotOptimize(f.feature->messages().size());
  }
}
BENCHMARK(OlderPageInto5000)->Unit(benchmark::kMillisecond);

void NewMessageOn5000(benchmark::State& state) {
  MessagesFixture f;
  f.open_with("c1", page_json("m", 1, 5000));
  std::vector<double> micros;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    zz::model::MessageEntry e = *zz::model::read_message_entry(message_json("n" + std::to_string(++n), "c1", "anna", "новое"));
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(f.feature->message_arrived(e));
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}
BENCHMARK(NewMessageOn5000)->Unit(benchmark::kMicrosecond);

}  // namespace
