// How long the open chat's list takes to absorb history and events: a first page of 50
// applied, an older page merged above 5 000 messages and above 3 000 / 36 000 / 99 000, every
// page of a 180 000-message history (the longest one checked), and a new message arriving in a
// chat of 5 000 (with the 99th percentile of single arrivals as a counter).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "messages_harness.h"
#include "support/bench_run.h"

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

// The window's rows counted, not kept: a copy of every row here, moved along by each page put
// first, would cost more than the list's own work.
class CountingMessagesView : public zz::window::RecordingMessagesView {
 public:
  void insert_message_model_rows(int, const std::vector<zz::window::MessageRow>& rows) override {
    rows_ += rows.size();
  }
  void set_message_model(const std::vector<zz::window::MessageRow>& rows) override { rows_ = rows.size(); }
  std::size_t rows() const { return rows_; }

 private:
  std::size_t rows_ = 0;
};

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A history of 180 000 messages paged back to its first, every page timed: this thread's
// processor time from the press to the page listed (the service's answer made beforehand).
// Each page is one frame's work at most, whatever is listed already: the goal is every page
// within 16 ms (a missed goal fails a run by hand; the smoke run, --smoke, prints it), which the
// page missed whose insertion made the list rehash its whole id lookup at once (45 ms at
// 172 900 listed). A page not listed whole and first fails every run. A busy machine stretches single pages anywhere; a page
// that costs more by its place does so every time: the history is paged three times and each
// page judged by its quickest. Reports the median and the longest of these, and where it came.
void EveryPageOfALongHistory(benchmark::State& state) {
  constexpr int kPage = 50, kTotal = 180000;
  constexpr double kPageLimitMs = 16;
  std::vector<double> quickest;  // by page, from the newest
  std::string fault;
  for (auto _ : state) {
    state.PauseTiming();
    auto api = std::make_shared<FakeApi>();
    CountingMessagesView view;
    FakeHost host;
    host.set_chats({chat_entry("c1", "Анна", "private", "anna")});
    ManualThreads loop;
    auto feature = std::make_unique<MessagesFeature>(api, view, host, loop.threads());
    api->reply("GET /chats/c1/messages", page_json("m", kTotal - kPage + 1, kTotal));
    feature->open_chat("c1");
    loop.run_posted();
    std::size_t page = 0;
    for (int oldest = kTotal - kPage + 1; oldest > 1 && fault.empty(); ++page) {
      const int from = std::max(1, oldest - kPage);
      api->reply("GET /chats/c1/messages?before=m" + std::to_string(oldest), page_json("m", from, oldest - 1));
      const std::size_t before = feature->messages().size();
      view.clear_calls();
      state.ResumeTiming();
      const double start = thread_cpu_ms();
      feature->on_load_older_messages();
      loop.run_posted();
      const double took = thread_cpu_ms() - start;
      state.PauseTiming();
      if (page < quickest.size()) {
        quickest[page] = std::min(quickest[page], took);
      } else {
        quickest.push_back(took);
      }
      if (feature->messages().size() != before + static_cast<std::size_t>(oldest - from) ||
          feature->messages().front().id != "m" + std::to_string(from) || view.rows() != feature->messages().size())
        fault = "the page before m" + std::to_string(oldest) + " was not listed whole and first";
      oldest = from;
    }
    feature.reset();
    state.ResumeTiming();
    if (!fault.empty()) break;
  }
  std::vector<double> sorted = quickest;
  std::sort(sorted.begin(), sorted.end());
  const auto longest = std::max_element(quickest.begin(), quickest.end());
  const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
  const std::size_t longest_at = static_cast<std::size_t>(longest - quickest.begin()) * kPage + kPage;
  state.counters["page_ms_median"] = median;
  state.counters["page_ms_longest"] = longest == quickest.end() ? 0 : *longest;
  state.counters["longest_at_listed"] = static_cast<double>(longest_at);
  if (!fault.empty()) {
    state.SkipWithError(fault.c_str());
  } else if (longest != quickest.end() && *longest > kPageLimitMs) {
    zz::test::goal_missed(state, "the page put in at " + std::to_string(longest_at) + " listed took " +
                                     std::to_string(*longest) + " ms at its quickest (median " +
                                     std::to_string(median) + " ms)");
  }
}
BENCHMARK(EveryPageOfALongHistory)->Iterations(3)->Unit(benchmark::kSecond);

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
