// How long the open chat's list takes to absorb history and events: a first page of 50
// applied, an older page merged above 5 000 messages and above 3 000 / 36 000 / 99 000, and a
// new message arriving in a chat of 5 000 (with the 99th percentile of single arrivals as a
// counter).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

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

// An older page of 50 put in front of a list of 3 000, 36 000 or 99 000 messages (the list
// paged back to that depth first, each iteration one page further back): the cost must not
// grow with the depth. Checks that every page lands whole and first, in the list and in the
// window's rows.
void OlderPageAtDepth(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  constexpr int kPage = 50, kPages = 110;
  const int total = depth + kPage * kPages;
  MessagesFixture f;
  f.open_with("c1", page_json("m", total - kPage + 1, total));
  int oldest = total - kPage + 1;
  std::string fault;
  // One page further back; false when it did not land whole and first (`fault` says how).
  auto page_back = [&] {
    const int from = std::max(1, oldest - kPage);
    f.api->reply("GET /chats/c1/messages?before=m" + std::to_string(oldest), page_json("m", from, oldest - 1));
    const std::size_t before = f.feature->messages().size();
    f.feature->on_load_older_messages();
    f.loop.run_posted();
    const auto added = static_cast<std::size_t>(oldest - from);
    oldest = from;
    const std::string inserted = f.view.last_value("insert_message_model_rows");
    if (f.feature->messages().size() == before + added &&
        f.feature->messages().front().id == "m" + std::to_string(from) && inserted == "0 " + std::to_string(added))
      return true;
    fault = "at " + std::to_string(before) + " listed: " + std::to_string(f.feature->messages().size()) +
            " now, first " + (f.feature->messages().empty() ? std::string("none") : f.feature->messages().front().id) +
            ", rows inserted \"" + inserted + "\"";
    return false;
  };
  while (f.feature->messages().size() < static_cast<std::size_t>(depth)) {
    if (!page_back()) {
      state.SkipWithError(("on the way down " + fault).c_str());
      return;
    }
    f.view.clear_calls();
  }
  for (auto _ : state) {
    if (oldest <= 1) {
      state.SkipWithError("the history ran out: raise kPages");
      break;
    }
    if (!page_back()) {
      state.SkipWithError(fault.c_str());
      break;
    }
  }
}
BENCHMARK(OlderPageAtDepth)->Arg(3000)->Arg(36000)->Arg(99000)->Iterations(100)->Unit(benchmark::kMicrosecond);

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
