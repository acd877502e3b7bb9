// The chat list of 10 000 chats through the window's typed view into its list model, timed
// per event on the UI thread (the window is not shown, so no frame is drawn; the side-list
// benchmark times frames):
// - a new message: the dispatcher, the chat list's update and the typed view, which compares
//   the rows with the ones it wrote last and hands the model one move and one changed row;
// - a list answer, read and sorted on the request's worker (timed in chats_bench.cpp): what the
//   window thread does with it, filtering, the rows and their write, as a reload does;
// - a folder switch or a search edit: filtering, the rows and their write.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>

#include "app/window_setup.h"
#include "chats/many_chats.h"
#include "main_window/app_window_base.h"
#include "main_window/chats_part.h"
#include "main_window/row_list_model.h"
#include "shell/app_state.h"
#include "shell/features.h"
#include "shell/session.h"
#include "shell/shell_fakes.h"
#include "shell/socket_dispatch.h"
#include "support/bench_run.h"
#include "support/in_zone.h"
#include "support/inert_root_view.h"
#include "support/isolated_home.h"
#include "support/qml_harness.h"

namespace {

using zz::chats::Json;

using zz::test::many_chats;

// The program's typed view over a window that is not in front (a message notifies).
class BackgroundView : public zz::test::InertRootView {
 public:
  using InertRootView::InertRootView;
  bool is_active() const override { return false; }
};

// The program's window made from its QML component and shown (offscreen, software renderer),
// its views attached to the window's models as the running program has them.
std::unique_ptr<zz::test::QmlHarness> shown_program_window() {
  auto h = std::make_unique<zz::test::QmlHarness>();
  if (!h->load(zz::app::root_component_url(), {}, {1100, 720}) || !qobject_cast<zz::ui::AppWindowBase*>(h->root()) ||
      !h->show_and_wait()) {
    std::fprintf(stderr, "the program's window did not load: %s\n", qPrintable(h->errors()));
    std::abort();
  }
  return h;
}

// The shell as start-up builds it (as ShellFixture does), writing through the typed view: into
// a window object alone (no QML, nothing drawn), or with `shown` into the program's window.
struct ViewShell {
  std::shared_ptr<zz::test::ManualLoop> loop = std::make_shared<zz::test::ManualLoop>();
  std::unique_ptr<zz::test::QmlHarness> harness;
  std::unique_ptr<zz::ui::AppWindowBase> bare_window;
  zz::ui::AppWindowBase& window;
  std::shared_ptr<BackgroundView> view;
  std::shared_ptr<zz::account::test::FakeApi> api = std::make_shared<zz::account::test::FakeApi>();
  // The chats feature's wall clock, when a benchmark sets it (the system's otherwise).
  std::optional<std::time_t> wall_time;
  // Workers run at once, or with defer_workers wait in the queue for run_workers(): a worker's
  // part (the request, freeing what the UI thread hands it) then stays out of a timed UI step.
  bool defer_workers = false;
  std::vector<std::function<void()>> worker_queue;
  void run_workers() {
    while (!worker_queue.empty()) {
      auto work = std::move(worker_queue.front());
      worker_queue.erase(worker_queue.begin());
      work();
    }
  }

  explicit ViewShell(bool shown = false)
      : harness(shown ? shown_program_window() : nullptr),
        bare_window(shown ? nullptr : std::make_unique<zz::ui::AppWindowBase>()),
        window(shown ? *qobject_cast<zz::ui::AppWindowBase*>(harness->root()) : *bare_window),
        view(std::make_shared<BackgroundView>(&window)) {
    zz::shell::install_ui_loop(loop);
    auto state = std::make_unique<zz::shell::AppState>();
    state->set_window(view);
    state->desktop = std::make_shared<zz::test::RecordingDesktop>();
    state->connection = std::make_unique<zz::test::RecordingConnection>();
    state->api_client = std::make_shared<zz::api::ApiClient>(std::string(64, 'a'), "test-pc");
    zz::account::AccountThreads threads = zz::shell::account_threads();
    threads.run_worker = [this](std::function<void()> work) {
      if (defer_workers)
        worker_queue.push_back(std::move(work));
      else
        work();
    };
    zz::messages::MessagesThreads message_threads = zz::shell::messages_threads();
    message_threads.run_worker = threads.run_worker;
    zz::shell::install_features(*state, api, std::make_shared<zz::messages::test::FakeApi>(), std::move(threads),
                                std::move(message_threads));
    state->chats_services->clock = [this] { return wall_time ? *wall_time : std::time(nullptr); };
    zz::shell::install_app_state(std::move(state));
  }
  ~ViewShell() {
    zz::shell::take_app_state();
    zz::shell::withdraw_ui_loop();
  }
};

// Signed in with the chats of a list answer shown; false (and the benchmark skipped) when they
// did not reach the window's model. The first write into the window's model, on the
// UI thread, is the counter first_write_ms (the worker's reading ran before it).
bool sign_in_with_answer(ViewShell& f, benchmark::State& state, const Json& answer) {
  const int chats = static_cast<int>(answer.size());
  f.api->reply("GET /chats", answer);
  zz::shell::with_app_state(
      [](zz::shell::AppState& s) { s.session_controller->sign_in(zz::store::Session{"tok", "r", "me", "Я"}); });
  const auto start = std::chrono::steady_clock::now();
  f.loop->run_posted();
  f.loop->advance(std::chrono::milliseconds(0));  // a long list reaches the model in slices
  state.counters["first_write_ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  zz::ui::RowListModel* model = f.window.chats()->chat_model();
  if (!model || model->count() != chats) {
    state.SkipWithError("the chat list did not reach the window's model");
    return false;
  }
  return true;
}

// The same with `chats` of many_chats (10 000 unless said).
bool sign_in_with_many_chats(ViewShell& f, benchmark::State& state, int chats = 10000) {
  return sign_in_with_answer(f, state, many_chats(chats));
}

// The median and mean of per-event times, as counters.
void report_times(benchmark::State& state, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double m : ms) sum += m;
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["mean_ms"] = sum / static_cast<double>(ms.size());
}

// This thread's processor time in ms.
double thread_cpu_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Not inlined, so that a profiler can count the timed part alone (valgrind's --toggle-collect).
template <typename Step>
[[gnu::noinline]] double timed_ms(Step step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Pushes what the window thread touched last out of the processor's caches (64 MB written
// over, more than a desktop processor's last level holds), as the hours of other work before
// midnight leave the chat records in the running program.
void evict_caches() {
  static std::vector<std::uint64_t> other_work(std::size_t{8} << 20);
  for (std::uint64_t& word : other_work) word += 1;
  benchmark::DoNotOptimize(other_work.data());
  benchmark::ClobberMemory();
}

int chat_number_of_event(int n) { return (n * 7919) % 10000; }
std::string chat_of_event(int n) { return "chat-" + std::to_string(chat_number_of_event(n)); }

// Where the list shows the chat of the newest message: pinned chats stay first, so it leads
// the unpinned ones, or all of them when it is pinned itself.
int row_of_newest_chat(int chat_number) {
  return chat_number % zz::test::kManyChatsPinEvery == 0 ? 0 : 10000 / zz::test::kManyChatsPinEvery;
}

void BM_NewMessageOnTenThousandChats(benchmark::State& state) {
  zz::test::isolated_home();
  ViewShell f;
  if (!sign_in_with_many_chats(f, state)) return;
  std::uint64_t g = 0;
  zz::shell::with_app_state([&](zz::shell::AppState& s) { g = s.socket_generations.current; });
  zz::ui::RowListModel* model = f.window.chats()->chat_model();
  int n = 0;
  std::vector<double> ms;
  for (auto _ : state) {
    ++n;
    const auto start = std::chrono::steady_clock::now();
    const Json payload = {{"_id", "m" + std::to_string(n)},
                          {"chatId", chat_of_event(n)},
                          {"sender", {{"_id", "u1"}, {"name", "Гость"}}},
                          {"content", "привет"},
                          {"createdAt", "2099-01-01T00:00:00Z"}};
    zz::shell::post_socket_message(
        zz::socket::SocketMessage{g, zz::socket::SocketMessage::Event{"message", payload}});
    f.loop->run_posted();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  // The last message's chat leads the list after the pinned chats, with the message as its
  // preview.
  const QVariantMap shown = n > 0 ? model->row(row_of_newest_chat(chat_number_of_event(n))) : QVariantMap();
  if (n > 0 && (shown.value(QStringLiteral("id")).toString().toStdString() != chat_of_event(n) ||
                shown.value(QStringLiteral("preview")).toString() != QStringLiteral("привет"))) {
    state.SkipWithError("the new message's chat does not lead the chats after the pinned ones");
    return;
  }
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}
BENCHMARK(BM_NewMessageOnTenThousandChats)->Unit(benchmark::kMillisecond);

// A "/chats" answer from its arrival on the UI thread to the model holding its rows: filtered,
// made rows and written through the typed view. The workers' part is outside the time: the
// request with the fake service's copy of the answer, reading, sorting and making its rows
// before, freeing the replaced records after. Args: 0, a reload over the same rows already
// shown (a reconnect's), or 1, into an emptied list, as after signing in (the list emptied by
// its owner, as a session's end does; the rows then reach the model a slice a turn, and the
// first turn is timed); then the chats. The step is the window thread's: no frame is drawn
// while it runs (50 ms at most).
void BM_ChatListAnswerToModel(benchmark::State& state) {
  const bool into_empty = state.range(0) == 1;
  const int chats = static_cast<int>(state.range(1));
  zz::test::isolated_home();
  ViewShell f;
  if (!sign_in_with_many_chats(f, state, chats)) return;
  zz::ui::RowListModel* model = f.window.chats()->chat_model();
  std::vector<double> ms, cpu_ms;
  f.defer_workers = true;
  for (auto _ : state) {
    if (into_empty) zz::shell::with_app_state([](zz::shell::AppState& s) { s.chat_list->list().session_ended(); });
    zz::shell::with_app_state([](zz::shell::AppState& s) { s.chat_list->load_chat_list(); });
    f.run_workers();
    const double cpu_start = thread_cpu_ms();
    const double t = timed_ms([&] { f.loop->run_posted(); });
    cpu_ms.push_back(thread_cpu_ms() - cpu_start);
    f.loop->advance(std::chrono::milliseconds(0));  // the later slices
    f.run_workers();
    state.SetIterationTime(t / 1000.0);
    ms.push_back(t);
  }
  // On a shared machine the processor time is the figure a busy neighbour does not stretch.
  std::sort(cpu_ms.begin(), cpu_ms.end());
  if (!cpu_ms.empty()) state.counters["cpu_p50_ms"] = cpu_ms[cpu_ms.size() / 2];
  if (model->count() != chats || model->row(chats - 1).value(QStringLiteral("id")).toString().isEmpty()) {
    state.SkipWithError("the answer's rows are not in the model");
    return;
  }
  report_times(state, std::move(ms));
}
BENCHMARK(BM_ChatListAnswerToModel)
    ->Args({0, 10000})
    ->Args({1, 10000})
    ->Args({0, 20000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Changing what the list shows over 10 000 read chats: filter, rows and their write into the
// model, as the user does it. Arg 0: folder switches between "Все" (10 000 rows) and "Личное"
// (3 334); arg 1: search edits between nothing and "номер 99" (111 rows).
void BM_ChatListViewChange(benchmark::State& state) {
  const bool search = state.range(0) == 1;
  zz::test::isolated_home();
  ViewShell f;
  if (!sign_in_with_many_chats(f, state)) return;
  zz::ui::RowListModel* model = f.window.chats()->chat_model();
  std::vector<double> ms;
  // One change each way first: the first search lower-cases every title and preview once,
  // which the steady state timed here does not repeat.
  zz::shell::with_app_state([&](zz::shell::AppState& s) {
    if (search) {
      s.chat_list->on_side_search_edited("номер 99");
      s.chat_list->on_side_search_edited("");
    } else {
      s.chat_list->on_folder_selected(2);
      s.chat_list->on_folder_selected(0);
    }
  });
  int n = 0;
  int narrow_count = -1;
  for (auto _ : state) {
    const bool narrow = ++n % 2 == 1;
    const double t = timed_ms([&] {
      zz::shell::with_app_state([&](zz::shell::AppState& s) {
        if (search)
          s.chat_list->on_side_search_edited(narrow ? "номер 99" : "");
        else
          s.chat_list->on_folder_selected(narrow ? 2 : 0);
      });
    });
    state.SetIterationTime(t / 1000.0);
    ms.push_back(t);
    if (narrow) narrow_count = model->count();
  }
  const int wanted_narrow = search ? 111 : 3334;
  if (narrow_count != wanted_narrow || (n % 2 == 0 && model->count() != 10000)) {
    state.SkipWithError("the model does not show the filtered rows");
    return;
  }
  report_times(state, std::move(ms));
}
BENCHMARK(BM_ChatListViewChange)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first search edit after a reload, over 10 000 chats that have not been searched yet:
// filter, rows and their write (the reload itself untimed).
void BM_ChatListFirstSearchAfterReload(benchmark::State& state) {
  zz::test::isolated_home();
  ViewShell f;
  if (!sign_in_with_many_chats(f, state)) return;
  zz::ui::RowListModel* model = f.window.chats()->chat_model();
  std::vector<double> ms;
  for (auto _ : state) {
    zz::shell::with_app_state([](zz::shell::AppState& s) {
      s.chat_list->on_side_search_edited("");
      s.chat_list->load_chat_list();
    });
    f.loop->run_posted();
    const double t = timed_ms([&] {
      zz::shell::with_app_state([](zz::shell::AppState& s) { s.chat_list->on_side_search_edited("номер 99"); });
    });
    state.SetIterationTime(t / 1000.0);
    ms.push_back(t);
  }
  if (model->count() != 111) {
    state.SkipWithError("the model does not show the search's rows");
    return;
  }
  report_times(state, std::move(ms));
}
BENCHMARK(BM_ChatListFirstSearchAfterReload)->UseManualTime()->Unit(benchmark::kMillisecond);

// The local day's change (the day timer's shell::local_day_changed at midnight) over `range(0)`
// chats, of which `range(1)` (at most all) had their last message on the day that ends: their
// rows' times turn from the hour into the date. As the running program has it: the program's
// window is shown with the chat list's view on its model, and the chat records are cold (out
// of the processor's caches, as hours of other work leave them). Timed is the window thread
// from the change to the model holding the new rows, through the window's typed view, and what
// it left for later turns with the view's update and frame timed as one more; the goal is the
// longest of them under 50 ms of the window thread's processor time (the rows were shown again
// whole once per changed chat: 0.6 s at 20 000 chats and 86 changed, 76-99 s at 100 000 and
// 1 400; every chat's time made again: 45-52 ms at 100 000), a missed goal failing a run by
// hand and printed by the smoke run (--smoke). Each iteration first sets the clock back before
// midnight (untimed), which turns the same rows back to their hours.
void BM_LocalDayChange(benchmark::State& state) {
  const int chats = static_cast<int>(state.range(0));
  const int changing = std::min(static_cast<int>(state.range(1)), chats);
  zz::test::InZone zone("ZZT-03");
  zz::test::isolated_home();
  ViewShell f(true);
  // The first chats had their last message on 14 March (UTC+3), a minute apart back from 23:58.
  Json answer = many_chats(chats);
  const std::time_t last_of_day = zz::test::utc_time(2026, 3, 14, 20, 58);
  for (int j = 0; j < changing; ++j) {
    const std::time_t at = last_of_day - 60 * static_cast<std::time_t>(j);
    std::tm utc{};
    ::gmtime_r(&at, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00.000Z", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min);
    answer[static_cast<std::size_t>(j)]["lastMessage"]["createdAt"] = text;
  }
  if (!sign_in_with_answer(f, state, answer)) return;
  zz::ui::RowListModel* model = f.window.chats()->chat_model();
  const auto day_changes_at = [&](std::time_t now) {
    f.wall_time = now;
    zz::shell::with_app_state(zz::shell::local_day_changed);
  };
  const std::time_t before_midnight = zz::test::utc_time(2026, 3, 14, 20, 59);
  const std::time_t after_midnight = zz::test::utc_time(2026, 3, 14, 21, 0, 30);
  const auto ids_and_times = [&] {
    std::vector<std::pair<QString, QString>> rows;
    rows.reserve(static_cast<std::size_t>(model->count()));
    for (int i = 0; i < model->count(); ++i) {
      const QVariantMap row = model->row(i);
      rows.emplace_back(row.value(QStringLiteral("id")).toString(), row.value(QStringLiteral("time")).toString());
    }
    return rows;
  };
  // What the model is told by each change: the rows changed, and anything that is not a row
  // changed in place.
  int rows_changed = 0, other_notices = 0;
  const auto other = [&] { ++other_notices; };
  QObject::connect(model, &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from, const QModelIndex& to) { rows_changed += to.row() - from.row() + 1; });
  QObject::connect(model, &QAbstractItemModel::rowsInserted, other);
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, other);
  QObject::connect(model, &QAbstractItemModel::rowsMoved, other);
  QObject::connect(model, &QAbstractItemModel::modelReset, other);
  QObject::connect(model, &QAbstractItemModel::layoutChanged, other);
  std::vector<std::pair<QString, QString>> evening, night;
  std::vector<double> ms, cpu_ms;
  const auto later_turns = [&] {
    f.loop->advance(std::chrono::milliseconds(0));
    QCoreApplication::processEvents();
  };
  for (auto _ : state) {
    day_changes_at(before_midnight);
    later_turns();
    evening = ids_and_times();
    rows_changed = other_notices = 0;
    evict_caches();
    double cpu = thread_cpu_ms();
    double longest = timed_ms([&] { day_changes_at(after_midnight); });
    double longest_cpu = thread_cpu_ms() - cpu;
    // What the change left for later turns, the view's and the frame's included, timed
    // together (as if one turn).
    cpu = thread_cpu_ms();
    longest = std::max(longest, timed_ms(later_turns));
    longest_cpu = std::max(longest_cpu, thread_cpu_ms() - cpu);
    state.SetIterationTime(longest / 1000.0);
    ms.push_back(longest);
    cpu_ms.push_back(longest_cpu);
  }
  night = ids_and_times();
  // The same rows in the same order; those of 14 March show the date, the others as before.
  bool right = night.size() == evening.size() && static_cast<int>(night.size()) == chats;
  int dated = 0;
  for (std::size_t i = 0; right && i < night.size(); ++i) {
    right = night[i].first == evening[i].first;
    if (night[i].second != evening[i].second) {
      ++dated;
      right = right && night[i].second == QStringLiteral("14.03") && evening[i].second.contains(QLatin1Char(':'));
    }
  }
  if (!right || dated != changing) {
    state.SkipWithError("the rows of the day that ended do not show its date alone, in the same order");
    return;
  }
  if (rows_changed != changing || other_notices != 0) {
    const std::string told = "the model was told of " + std::to_string(rows_changed) + " changed rows and " +
                             std::to_string(other_notices) + " other changes, for " + std::to_string(changing) +
                             " changed times";
    state.SkipWithError(told.c_str());
    return;
  }
  std::sort(ms.begin(), ms.end());
  std::sort(cpu_ms.begin(), cpu_ms.end());
  state.counters["changed"] = changing;
  state.counters["longest_ms"] = ms.back();
  state.counters["longest_cpu_ms"] = cpu_ms.back();
  state.counters["cpu_p50_ms"] = cpu_ms[cpu_ms.size() / 2];
  constexpr double kTurnLimitMs = 50;
  if (cpu_ms.back() > kTurnLimitMs)
    zz::test::goal_missed(state, "the day's change held the window thread for " + std::to_string(cpu_ms.back()) +
                                     " ms of processor time");
}
BENCHMARK(BM_LocalDayChange)
    ->ArgsProduct({{500, 20000, 100000}, {10, 1000}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A group of `n` members, the only chat of the answer; its first member owns it.
Json large_group(int n) {
  Json members = Json::array();
  for (int i = 0; i < n; ++i)
    members.push_back(Json{{"_id", "m" + std::to_string(i)}, {"name", "Участник номер " + std::to_string(i)}});
  return Json::array({Json{{"_id", "big"},
                           {"name", "Большая группа"},
                           {"type", "group"},
                           {"owner", "m0"},
                           {"participants", std::move(members)}}});
}

// Opening the member list of a group of `range(0)` members, from the click to the model
// holding every member, as the UI thread sees it: the turn that opens the list (the rows the
// list shows first) and the longest later turn of the event loop (rows added while the list is
// already shown); then a search typed, its next letter, and the rows made again (a picture
// arrived). Each turn is one frame's wait at most: the goal is the median of each under 50 ms
// of the UI thread's processor time (the rows made again once copied every member, 65-107 ms),
// a missed goal failing a run by hand and printed by the smoke run (--smoke). The iteration
// time is the longest turn of the opening.
void BM_OpenMembersOfALargeGroup(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  zz::test::isolated_home();
  ViewShell f;
  f.api->reply("GET /chats", large_group(n));
  zz::shell::with_app_state([](zz::shell::AppState& s) {
    s.session_controller->sign_in(zz::store::Session{"tok", "r", "me", "Я"});
  });
  f.loop->run_posted();
  zz::ui::RowListModel* model = f.window.chats()->picker_model();
  std::vector<double> first, longest, first_cpu, longest_cpu, refresh, refresh_cpu, search, search_cpu, next_search,
      next_search_cpu;
  int turns = 0;
  for (auto _ : state) {
    double cpu = thread_cpu_ms();
    const double opened = timed_ms(
        [] { zz::shell::with_app_state([](zz::shell::AppState& s) { s.chat_list->open_members_of("big"); }); });
    first_cpu.push_back(thread_cpu_ms() - cpu);
    model = f.window.chats()->picker_model();
    double worst = 0, worst_cpu = 0;
    turns = 1;
    while (model && model->count() < n && turns < 100000) {
      cpu = thread_cpu_ms();
      worst = std::max(worst, timed_ms([&] { f.loop->advance(std::chrono::milliseconds(1)); }));
      worst_cpu = std::max(worst_cpu, thread_cpu_ms() - cpu);
      ++turns;
    }
    first.push_back(opened);
    longest.push_back(worst);
    longest_cpu.push_back(worst_cpu);
    state.SetIterationTime(std::max(opened, worst) / 1000.0);
    if (!model || model->count() != n ||
        model->row(n - 1).value(QStringLiteral("title")).toString() != QStringLiteral("Участник номер %1").arg(n - 1)) {
      state.SkipWithError("the members are not all in the picker's model");
      return;
    }
    // A search typed into the list, one letter more.
    cpu = thread_cpu_ms();
    search.push_back(timed_ms([] {
      zz::shell::with_app_state([](zz::shell::AppState& s) { s.chat_list->on_picker_search_edited("номер 9999"); });
    }));
    search_cpu.push_back(thread_cpu_ms() - cpu);
    // The next letter: the names were read once for the first.
    cpu = thread_cpu_ms();
    next_search.push_back(timed_ms([] {
      zz::shell::with_app_state([](zz::shell::AppState& s) { s.chat_list->on_picker_search_edited("номер 99999"); });
    }));
    next_search_cpu.push_back(thread_cpu_ms() - cpu);
    zz::shell::with_app_state([](zz::shell::AppState& s) { s.chat_list->on_picker_search_edited(""); });
    f.loop->advance(std::chrono::seconds(1));
    // A picture arrived: the rows are made again over the whole list shown.
    cpu = thread_cpu_ms();
    refresh.push_back(timed_ms([] {
      zz::shell::with_app_state([](zz::shell::AppState& s) { s.chat_list->picker_dialog().refresh_rows(); });
    }));
    refresh_cpu.push_back(thread_cpu_ms() - cpu);
    state.PauseTiming();
    zz::shell::with_app_state([](zz::shell::AppState& s) { s.chat_list->close_picker(); });
    f.loop->advance(std::chrono::milliseconds(1));
    state.ResumeTiming();
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["open_turn_ms"] = median(first);
  state.counters["open_turn_cpu_ms"] = median(first_cpu);
  state.counters["longest_later_turn_ms"] = median(longest);
  state.counters["longest_later_turn_cpu_ms"] = median(longest_cpu);
  state.counters["refresh_ms"] = median(refresh);
  state.counters["refresh_cpu_ms"] = median(refresh_cpu);
  state.counters["search_ms"] = median(search);
  state.counters["search_cpu_ms"] = median(search_cpu);
  state.counters["next_search_ms"] = median(next_search);
  state.counters["next_search_cpu_ms"] = median(next_search_cpu);
  state.counters["turns"] = turns;
  constexpr double kTurnLimitMs = 50;
  const std::pair<const char*, double> judged[] = {{"the opening", median(first_cpu)},
                                                   {"a later turn", median(longest_cpu)},
                                                   {"a search", median(search_cpu)},
                                                   {"the search's next letter", median(next_search_cpu)},
                                                   {"the rows made again", median(refresh_cpu)}};
  for (const auto& [what, ms] : judged) {
    if (ms > kTurnLimitMs) {
      zz::test::goal_missed(state, std::string(what) + " took " + std::to_string(ms) + " ms of the UI thread");
      break;
    }
  }
}
BENCHMARK(BM_OpenMembersOfALargeGroup)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
