// Paging down a long history in the window's real message list: the messages feature over the
// window's typed view, the service scripted with a history of N messages (every tenth with a
// link, a third of them the user's own), «Показать более ранние сообщения» pressed until the
// list holds all of them, each page drawn before the next.
//
// The window has made its sample rows first, as the program does after its first frame.
// Reports the window thread's processor time per page, as the median of the pages around
// 3 000, 36 000 and 99 000 messages listed (the service's part, made on the same thread here,
// is left out; processor time, so a busy machine stretches it less than wall time), the
// largest resident memory of the process while paging, and what each message listed added to
// it. Its checks fail every run: every message listed once, in order, the window's rows index
// for index with them; each page one insertion of its own rows into the window's model. Its
// goals fail a run by hand and are printed by the smoke run (--smoke): the resident memory
// under 250 MB throughout, and under it at 100 000 messages at the rate each message listed
// added; the time per page flat (the deepest median within three times the shallowest and
// 3 ms); paging 100 000 messages, no frame over 16 ms of the window thread's processor time.
// The frames timed: each page's, from its answer taken on the window thread to the end of the
// frame that shows it, and after each page a wheel's turn up the list to its frame (the 99th
// percentile and the longest of each, wall and processor time). The CTest smoke run pages
// a history of 10 000: over fewer messages, one step of the script engine's heap (a few MB,
// taken once) reads as a cost of each message and the projection misses its goal by chance.
// Run by hand: taskset -c 6,7 build/tests/messages/history_paging_bench (ZZ_NO_SCROLL=1: no
// wheel's turn between pages, which then times a frame with nothing new in it)

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/row_warm_up.h"
#include "chat_view/chat_view_fixture.h"
#include "messages/message_row_samples.h"
#include "messages_harness.h"
#include "scrolling_root_view.h"
#include "support/bench_run.h"

namespace {

using namespace zz::messages;
using namespace zz::messages::test;

constexpr int kPage = 50;
constexpr double kRssLimitMb = 250;
constexpr double kFrameLimitMs = 16;
constexpr int kFramesJudgedFrom = 100000;  // the goal's history; the smoke run reports its frames

// A frame's time on the window thread: wall and this thread's processor time.
struct FrameTime {
  double wall_ms = 0;
  double cpu_ms = 0;
};

double wall_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The 99th percentile and the longest of the frames' `of`.
std::pair<double, double> p99_and_longest(std::vector<FrameTime> frames, double FrameTime::*of) {
  if (frames.empty()) return {0, 0};
  std::sort(frames.begin(), frames.end(), [of](const FrameTime& a, const FrameTime& b) { return a.*of < b.*of; });
  const std::size_t at = std::min(frames.size() - 1,
                                  static_cast<std::size_t>(static_cast<double>(frames.size()) * 0.99));
  return {frames[at].*of, frames.back().*of};
}

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Messages from..to of the history, oldest first.
Json history_page(int from, int to) {
  Json list = Json::array();
  for (int i = from; i <= to; ++i) {
    std::string text = "Сообщение " + std::to_string(i) + ": договорились встретиться завтра в десять";
    if (i % 10 == 0) text += ", подробности на https://example.org/notes/" + std::to_string(i);
    list.push_back(message_json("m" + std::to_string(i), "c1", i % 3 == 0 ? "me" : "anna", text, i));
  }
  return list;
}

// The median of the pages put in while `depth` messages were listed, give or take five pages;
// -1 when the history does not reach that deep.
double median_near(const std::vector<std::pair<std::size_t, double>>& pages, std::size_t depth) {
  std::vector<double> near;
  for (const auto& [listed, ms] : pages)
    if (listed + 5 * kPage >= depth && listed <= depth + 5 * kPage) near.push_back(ms);
  if (near.empty()) return -1;
  std::sort(near.begin(), near.end());
  return near[near.size() / 2];
}

void PageALongHistory(benchmark::State& state) {
  const int total = static_cast<int>(state.range(0));
  for (auto _ : state) {
    zz::test::ChatWindow win({900, 700});
    if (!win.w) {
      state.SkipWithError("no window");
      return;
    }
    std::unique_ptr<QQmlComponent> row = win.make_component(zz::test::kMessageListRow);
    win.w->setProperty("messageListRow", QVariant::fromValue(row.get()));
    win.w->messages()->set_message_model(nullptr);  // the feature's rows make the window's model
    ScrollingRootView view(win.w);

    auto api = std::make_shared<FakeApi>();
    api->reply("GET /chats/c1/messages", history_page(total - kPage + 1, total));
    for (int before = total - kPage + 1; before > 1; before -= kPage) {
      api->on("GET /chats/c1/messages?before=m" + std::to_string(before), [before](const SentRequest&) {
        return zz::api::ApiResult<Json>(history_page(std::max(1, before - kPage), before - 1));
      });
    }
    FakeHost host;
    host.set_chats({chat_entry("c1", "Анна", "private", "anna")});
    double service_ms = 0;
    MessagesThreads threads;
    threads.run_worker = [&service_ms](std::function<void()> work) {
      const double start = thread_cpu_ms();
      work();
      service_ms += thread_cpu_ms() - start;
    };
    // When the last answer handed to the window thread started there: a page's frame starts then.
    FrameTime taken{};
    threads.post_to_ui = [&taken](std::function<void()> fn) {
      QTimer::singleShot(0, QCoreApplication::instance(), [&taken, fn = std::move(fn)] {
        taken = {wall_ms(), thread_cpu_ms()};
        fn();
      });
    };
    threads.single_shot = [](std::chrono::milliseconds delay, std::function<void()> fn) {
      QTimer::singleShot(delay, QCoreApplication::instance(), fn);
    };
    auto feature = std::make_unique<MessagesFeature>(api, view, host, threads);
    // As the program does after its first frame: the sample rows made out of sight, so that
    // the first page is not where each kind of row is made for the first time.
    bool warm = false;
    zz::app::schedule_row_warm_up(
        win.h.window(), std::chrono::milliseconds(0), message_row_samples().size(),
        [&feature](std::size_t n) { feature->show_row_samples(n); }, [&warm] { warm = true; });
    win.h.window()->requestUpdate();
    zz::test::QmlHarness::wait_until([&warm] { return warm; });
    auto wait_for = [&](std::size_t listed) {
      for (int spins = 0; feature->messages().size() < listed && spins < 20000; ++spins)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      return feature->messages().size() >= listed;
    };
    // The program's event loop deletes the rows the list lets go of (they are deleted later)
    // each time it comes back to it; processing events from outside any loop, as here, never
    // does, so the rows scrolled out of sight would pile up, each still bound to the list and
    // the window, and the run would measure them instead of the program.
    auto settle = [&win] {
      win.settle();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    feature->open_chat("c1");
    if (!wait_for(kPage)) {
      state.SkipWithError("the newest page was not listed");
      return;
    }
    settle();
    zz::ui::RowListModel* model = win.w->messages()->message_model();
    int insertions = 0, resets = 0;
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    const double rss_open = zz::test::resident_mb();
    double rss_peak = rss_open;
    std::vector<std::pair<std::size_t, double>> pages;
    std::vector<FrameTime> page_frames, scroll_frames;
    std::string fault;
    while (feature->messages().size() < static_cast<std::size_t>(total) && fault.empty()) {
      const std::size_t before = feature->messages().size();
      insertions = 0;
      service_ms = 0;
      const double start = thread_cpu_ms();
      feature->on_load_older_messages();
      if (!wait_for(before + 1)) {
        fault = "no page came at " + std::to_string(before) + " listed";
        break;
      }
      settle();  // the page drawn
      const double drawn_cpu = thread_cpu_ms();
      page_frames.push_back({wall_ms() - taken.wall_ms, drawn_cpu - taken.cpu_ms});
      if (page_frames.back().cpu_ms > kFrameLimitMs)
        std::fprintf(stderr, "page frame at %zu listed: %.1f ms wall, %.1f ms processor\n", before,
                     page_frames.back().wall_ms, page_frames.back().cpu_ms);
      pages.emplace_back(before, drawn_cpu - start - service_ms);
      rss_peak = std::max(rss_peak, zz::test::resident_mb());
      const std::size_t added = feature->messages().size() - before;
      if (insertions != 1 || model->count() != static_cast<int>(feature->messages().size()))
        fault = "a page of " + std::to_string(added) + " at " + std::to_string(before) + " listed made " +
                std::to_string(insertions) + " insertions, model " + std::to_string(model->count()) + " rows";
      // A wheel's few notches up towards the rows just put in, to the frame that shows them.
      const FrameTime scroll_start{wall_ms(), thread_cpu_ms()};
      if (std::getenv("ZZ_NO_SCROLL") == nullptr) win.w->scroll_message_list_by(-240);
      settle();
      scroll_frames.push_back({wall_ms() - scroll_start.wall_ms, thread_cpu_ms() - scroll_start.cpu_ms});
      if (scroll_frames.back().cpu_ms > kFrameLimitMs)
        std::fprintf(stderr, "scroll frame at %zu listed: %.1f ms wall, %.1f ms processor\n", before,
                     scroll_frames.back().wall_ms, scroll_frames.back().cpu_ms);
    }
    const double rss_end = zz::test::resident_mb();

    if (fault.empty() && resets != 0) fault = "the window's model was reset while paging";
    if (fault.empty()) {
      const auto& listed = feature->messages();
      for (std::size_t i = 0; i < listed.size() && fault.empty(); ++i)
        if (listed[i].id != "m" + std::to_string(i + 1)) fault = "message " + std::to_string(i) + " is " + listed[i].id;
      if (fault.empty() && listed.size() != static_cast<std::size_t>(total)) fault = "not every message is listed";
      for (int i = 0; i < model->count() && fault.empty(); i += 97)
        if (model->row(i).value(QStringLiteral("id")).toString().toStdString() !=
            listed[static_cast<std::size_t>(i)].id)
          fault = "row " + std::to_string(i) + " is not its message";
    }
    const double shallow = median_near(pages, 3000), deep36 = median_near(pages, 36000),
                 deep99 = median_near(pages, 99000);
    const double deepest = std::max({shallow, deep36, deep99});
    std::string missed;  // the first goal missed
    if (rss_peak >= kRssLimitMb)
      missed = "resident memory reached " + std::to_string(static_cast<int>(rss_peak)) + " MB";
    // What each message listed adds, over the whole goal's history: a short run sees memory
    // that grows with the pages before it reaches the limit.
    const double kb_per_message = (rss_end - rss_open) * 1024.0 / std::max(1, total - kPage);
    const double rss_projected = rss_open + kb_per_message * kFramesJudgedFrom / 1024.0;
    if (missed.empty() && rss_projected >= kRssLimitMb)
      missed = "each message listed adds " + std::to_string(static_cast<int>(kb_per_message * 1024)) +
               " bytes: " + std::to_string(static_cast<int>(rss_projected)) + " MB at " +
               std::to_string(kFramesJudgedFrom) + " messages";
    const auto [page_p99, page_longest] = p99_and_longest(page_frames, &FrameTime::wall_ms);
    const auto [page_cpu_p99, page_cpu_longest] = p99_and_longest(page_frames, &FrameTime::cpu_ms);
    const auto [scroll_p99, scroll_longest] = p99_and_longest(scroll_frames, &FrameTime::wall_ms);
    const auto [scroll_cpu_p99, scroll_cpu_longest] = p99_and_longest(scroll_frames, &FrameTime::cpu_ms);
    if (missed.empty() && total >= kFramesJudgedFrom && std::max(page_cpu_longest, scroll_cpu_longest) > kFrameLimitMs)
      missed = "a frame took " + std::to_string(std::max(page_cpu_longest, scroll_cpu_longest)) +
               " ms of the window thread's processor time";
    if (missed.empty() && shallow > 0 && deepest > 3 * shallow + 3)
      missed = "a page deep down costs " + std::to_string(deepest) + " ms against " + std::to_string(shallow) + " ms";

    state.counters["page_cpu_ms_at_3000"] = shallow;
    if (deep36 >= 0) state.counters["page_cpu_ms_at_36000"] = deep36;
    if (deep99 >= 0) state.counters["page_cpu_ms_at_99000"] = deep99;
    state.counters["page_frame_p99_ms"] = page_p99;
    state.counters["page_frame_longest_ms"] = page_longest;
    state.counters["page_frame_cpu_p99_ms"] = page_cpu_p99;
    state.counters["page_frame_cpu_longest_ms"] = page_cpu_longest;
    state.counters["scroll_frame_p99_ms"] = scroll_p99;
    state.counters["scroll_frame_longest_ms"] = scroll_longest;
    state.counters["scroll_frame_cpu_p99_ms"] = scroll_cpu_p99;
    state.counters["scroll_frame_cpu_longest_ms"] = scroll_cpu_longest;
    state.counters["rss_peak_mb"] = rss_peak;
    state.counters["rss_open_mb"] = rss_open;
    state.counters["kb_per_message"] = kb_per_message;
    feature.reset();
    win.w->setProperty("messageListRow", QVariant::fromValue<QObject*>(nullptr));
    if (!fault.empty() || !missed.empty()) {
      // The figures go with the error, which a run that failed reports instead of its counters.
      char figures[400];
      std::snprintf(figures, sizeof figures,
                    " (page ms at 3000 / 36000 / 99000: %.2f / %.2f / %.2f; RSS open %.0f MB, peak %.0f MB; frames, "
                    "longest wall / processor ms: page %.1f / %.1f, scroll %.1f / %.1f)",
                    shallow, deep36, deep99, rss_open, rss_peak, page_longest, page_cpu_longest, scroll_longest,
                    scroll_cpu_longest);
      if (!fault.empty()) {
        state.SkipWithError((fault + figures).c_str());
        return;
      }
      zz::test::goal_missed(state, missed + figures);
    }
  }
}
BENCHMARK(PageALongHistory)->Arg(3000)->Arg(10000)->Arg(100000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
