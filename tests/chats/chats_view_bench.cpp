// The chat list of 10 000 chats through the window's typed view into its list model, timed
// per event on the UI thread (the window is not shown, so no frame is drawn; the side-list
// benchmark times frames):
// - a new message: the dispatcher, the chat list's update and the typed view, which compares
//   the rows with the ones it wrote last and hands the model one move and one changed row;
// - a list answer, read and sorted on the request's worker (timed in chats_bench.cpp): what the
//   window thread does with it, filtering, the rows and their write, as a reload does;
// - a folder switch or a search edit: filtering, the rows and their write;
// - on a large account (100 000 chats; the smoke run's 2 000) in the program's window shown: a message far down, one
//   into the first chat, one while a reconnect's list is on its way and that list's answer, and
//   the memory the process holds after each of several reconnects.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QQuickWindow>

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
  state.counters["open_turn_ms"] = zz::test::median(first);
  state.counters["open_turn_cpu_ms"] = zz::test::median(first_cpu);
  state.counters["longest_later_turn_ms"] = zz::test::median(longest);
  state.counters["longest_later_turn_cpu_ms"] = zz::test::median(longest_cpu);
  state.counters["refresh_ms"] = zz::test::median(refresh);
  state.counters["refresh_cpu_ms"] = zz::test::median(refresh_cpu);
  state.counters["search_ms"] = zz::test::median(search);
  state.counters["search_cpu_ms"] = zz::test::median(search_cpu);
  state.counters["next_search_ms"] = zz::test::median(next_search);
  state.counters["next_search_cpu_ms"] = zz::test::median(next_search_cpu);
  state.counters["turns"] = turns;
  constexpr double kTurnLimitMs = 50;
  const std::pair<const char*, double> judged[] = {{"the opening", zz::test::median(first_cpu)},
                                                   {"a later turn", zz::test::median(longest_cpu)},
                                                   {"a search", zz::test::median(search_cpu)},
                                                   {"the search's next letter", zz::test::median(next_search_cpu)},
                                                   {"the rows made again", zz::test::median(refresh_cpu)}};
  for (const auto& [what, ms] : judged) {
    if (ms > kTurnLimitMs) {
      zz::test::goal_missed(state, std::string(what) + " took " + std::to_string(ms) + " ms of the UI thread");
      break;
    }
  }
}
BENCHMARK(BM_OpenMembersOfALargeGroup)->Arg(100000)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

constexpr int kLargeAccountChats = 100000;
// The smoke run's account (CTest's filter leaves out the sizes of 20 000 and more): it shows
// that the benchmarks over a large account run and check their rows, in a few seconds even on
// a busy machine; their figures come from the large sizes, run by hand.
constexpr int kSmokeAccountChats = 2000;

// A message of `chat_id` newer than every one before it (the `n`th of the run).
Json newest_message(int n, const std::string& chat_id, const std::string& text) {
  char time[40];
  std::snprintf(time, sizeof time, "2099-01-%02dT%02d:%02d:%02dZ", 1 + n / 86400 % 28, n / 3600 % 24, n / 60 % 60,
                n % 60);
  return Json{{"_id", "live-" + std::to_string(n)},
              {"chatId", chat_id},
              {"sender", {{"_id", "u1"}, {"name", "Гость"}}},
              {"content", text},
              {"createdAt", time}};
}

// The rows of the window's chat model as the user sees them: id, preview, time and unread.
std::vector<std::string> shown_chat_rows(zz::ui::RowListModel& model) {
  std::vector<std::string> rows;
  rows.reserve(static_cast<std::size_t>(model.count()));
  for (int i = 0; i < model.count(); ++i) {
    const QVariantMap row = model.row(i);
    rows.push_back((row.value(QStringLiteral("id")).toString() + QLatin1Char('|') +
                    row.value(QStringLiteral("preview")).toString() + QLatin1Char('|') +
                    row.value(QStringLiteral("time")).toString() + QLatin1Char('|') +
                    row.value(QStringLiteral("unread")).toString())
                       .toStdString());
  }
  return rows;
}

// The window over a large account as the running program has it: the program's window shown,
// a list of `n` chats in it (100 000 by hand), the service answering a reload with the list as it is now
// (the messages it sent since are in it).
struct LargeAccount {
  explicit LargeAccount(int n) : chats(n), answer(many_chats(n)) {}
  ViewShell f{true};
  int chats;
  Json answer;
  std::uint64_t socket = 0;
  int sent = 0;

  bool signed_in(benchmark::State& state) {
    f.api->on("GET /chats", [this](const zz::account::test::SentRequest&) { return zz::api::ApiResult<Json>(answer); });
    zz::shell::with_app_state([](zz::shell::AppState& s) {
      s.session_controller->sign_in(zz::store::Session{"tok", "r", "me", "Я"});
    });
    f.loop->run_posted();
    later_turns();
    zz::shell::with_app_state([&](zz::shell::AppState& s) { socket = s.socket_generations.current; });
    zz::ui::RowListModel* model = f.window.chats()->chat_model();
    if (!model || model->count() != chats) {
      state.SkipWithError("the chat list did not reach the window's model");
      return false;
    }
    return true;
  }
  // The turns a step left for later, the view's update and the frame among them (the workers'
  // part, when they are deferred, runs apart: run_workers).
  void later_turns() {
    f.loop->advance(std::chrono::milliseconds(0));
    QCoreApplication::processEvents();
  }
  // A new message of chat `number` comes over the socket (the service's list has it from now).
  void message_to(int number, const std::string& text) {
    const std::string id = "chat-" + std::to_string(number);
    const Json m = newest_message(++sent, id, text);
    answer[static_cast<std::size_t>(number)]["lastMessage"] = Json{{"content", text}, {"createdAt", m["createdAt"]}};
    zz::shell::post_socket_message(zz::socket::SocketMessage{socket, zz::socket::SocketMessage::Event{"message", m}});
  }
  // The number of the chat the window's list shows at `row`.
  int number_at(int row) {
    const QString id = f.window.chats()->chat_model()->row(row).value(QStringLiteral("id")).toString();
    return id.mid(5).toInt();
  }
};

// The window thread's processor time of `step` and of what it left for later turns, the
// longer of the two (as if one turn), in ms.
double longest_turn_cpu_ms(LargeAccount& a, const std::function<void()>& step) {
  double cpu = thread_cpu_ms();
  step();
  const double first = thread_cpu_ms() - cpu;
  cpu = thread_cpu_ms();
  a.later_turns();
  return std::max(first, thread_cpu_ms() - cpu);
}

// A new message and a reconnect's list answer over 100 000 chats (Arg) in the program's window shown:
// (a) a message into a chat far down the list, which moves it up to lead the unpinned chats,
// (b) one into the first chat, which stays where it is, and (c) a reconnect: a message comes
// while the list's answer is on its way, then the answer lands (it keeps the live message).
// Timed is the window thread's processor time from the socket's event (or the answer's arrival)
// to the window's model holding the rows, with what it left for later turns, the view's update
// and the frame among them. Goals: a message under 5 ms (the whole list written as a keyed diff
// took 59 ms), the answer under 50 ms (its rows made again and written whole: 166-247 ms).
// After the run, the rows are those a full redraw shows and the last message's chat leads.
void BM_MessageOnALargeAccount(benchmark::State& state) {
  zz::test::isolated_home();
  LargeAccount a(static_cast<int>(state.range(0)));
  if (!a.signed_in(state)) return;
  zz::ui::RowListModel& model = *a.f.window.chats()->chat_model();
  a.f.defer_workers = true;
  std::vector<double> far_ms, first_ms, during_ms, answer_ms;
  int n = 0;
  std::string last_chat;
  for (auto _ : state) {
    ++n;
    // Far down: near the end of the list (every chat moved up before it stays above).
    const int number = a.number_at(a.chats - 500 - n);
    far_ms.push_back(longest_turn_cpu_ms(a, [&] {
      a.message_to(number, "далеко " + std::to_string(n));
      a.f.loop->run_posted();
    }));
    a.f.run_workers();
    const int first = a.number_at(0);
    first_ms.push_back(longest_turn_cpu_ms(a, [&] {
      a.message_to(first, "первому " + std::to_string(n));
      a.f.loop->run_posted();
    }));
    a.f.run_workers();
    // The reconnect's request leaves; a message comes before its answer.
    zz::shell::with_app_state([](zz::shell::AppState& s) { s.chat_list->load_chat_list(); });
    const int during = a.number_at(a.chats - 1000 - n);
    const std::string during_text = "пока шёл список " + std::to_string(n);
    Json& during_last = a.answer[static_cast<std::size_t>(during)]["lastMessage"];
    Json live = during_last;
    during_ms.push_back(longest_turn_cpu_ms(a, [&] {
      a.message_to(during, during_text);
      a.f.loop->run_posted();
    }));
    // The answer left the service before that message: it lacks it.
    std::swap(live, during_last);
    a.f.run_workers();  // the request and its reading
    answer_ms.push_back(longest_turn_cpu_ms(a, [&] { a.f.loop->run_posted(); }));
    a.f.run_workers();  // the replaced records freed
    during_last = std::move(live);
    last_chat = "chat-" + std::to_string(during);
    state.SetIterationTime((far_ms.back() + first_ms.back() + during_ms.back() + answer_ms.back()) / 1000.0);
  }
  // The chat of the message that came during the answer leads the unpinned chats with it.
  const int lead = a.chats / zz::test::kManyChatsPinEvery;
  const QVariantMap led = model.row(lead);
  if (n > 0 && (led.value(QStringLiteral("id")).toString().toStdString() != last_chat ||
                !led.value(QStringLiteral("preview")).toString().contains(QStringLiteral("пока шёл список")))) {
    state.SkipWithError("the chat of the message that came during the list's answer does not lead with it");
    return;
  }
  const std::vector<std::string> shown = shown_chat_rows(model);
  zz::shell::with_app_state([](zz::shell::AppState& s) {
    s.chat_list->list().session_ended();
    s.chat_list->list().refresh_chat_list_view();
  });
  a.later_turns();  // every slice of the list
  if (shown != shown_chat_rows(model)) {
    state.SkipWithError("the rows after the messages and the answer differ from the list drawn anew");
    return;
  }
  const auto worst = [](std::vector<double> v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
  state.counters["far_cpu_ms"] = zz::test::median(far_ms);
  state.counters["first_cpu_ms"] = zz::test::median(first_ms);
  state.counters["during_answer_cpu_ms"] = zz::test::median(during_ms);
  state.counters["answer_cpu_ms"] = zz::test::median(answer_ms);
  state.counters["answer_longest_cpu_ms"] = worst(answer_ms);
  // Printed as well: a missed goal skips the counters in the benchmark's table.
  std::fprintf(stderr, "median of %d: far %.2f, first %.2f, during the answer %.2f, the answer %.2f ms\n", n,
               zz::test::median(far_ms), zz::test::median(first_ms), zz::test::median(during_ms),
               zz::test::median(answer_ms));
  std::fprintf(stderr, "longest of %d: far %.2f, first %.2f, during the answer %.2f, the answer %.2f ms\n", n,
               worst(far_ms), worst(first_ms), worst(during_ms), worst(answer_ms));
  constexpr double kMessageLimitMs = 5;
  constexpr double kAnswerLimitMs = 50;
  const std::pair<const char*, double> messages[] = {{"a message far down", worst(far_ms)},
                                                     {"a message into the first chat", worst(first_ms)},
                                                     {"a message during the list's answer", worst(during_ms)}};
  for (const auto& [what, ms] : messages) {
    if (ms > kMessageLimitMs) {
      zz::test::goal_missed(state, std::string(what) + " held the window thread for " + std::to_string(ms) + " ms");
      return;
    }
  }
  if (worst(answer_ms) > kAnswerLimitMs)
    zz::test::goal_missed(state,
                          "the list's answer held the window thread for " + std::to_string(worst(answer_ms)) + " ms");
}
BENCHMARK(BM_MessageOnALargeAccount)
    ->Arg(kLargeAccountChats)
    ->Arg(kSmokeAccountChats)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

namespace {

// A busy account after a night away: 1 000 messages in 10 s, each into another chat spread
// over the whole list, over 100 000 (or 20 000) chats in the program's window shown. The
// messages come from a thread of their own, as the socket's, at their times; the window thread
// runs its turns and frames meanwhile as the event loop does. Figures: the longest single turn
// of the window thread (a posted task's run, the loop's timers, one pass of Qt's events with
// the frame), the longest time between two frames while the burst lasts, the window thread's
// processor time against the burst's length, and the frames drawn. Goals: no turn of 50 ms or
// more of processor time (its wall time printed beside it), frames at most 33 ms apart, the window thread under 30 % of a processor; the rows after
// the burst are those a full redraw shows, each chat with its message.
void BM_BurstOnALargeAccount(benchmark::State& state) {
  const int chats = static_cast<int>(state.range(0));
  constexpr int messages = 1000;
  const auto burst = std::chrono::milliseconds(messages * 10);
  zz::test::isolated_home();
  LargeAccount a(chats);
  if (!a.signed_in(state)) return;
  zz::ui::RowListModel& model = *a.f.window.chats()->chat_model();
  QQuickWindow* window = a.f.harness->window();
  // The socket's messages are taken at most once a frame, as the program takes them.
  zz::shell::set_socket_pace(std::chrono::milliseconds(16));
  struct Unpaced {
    ~Unpaced() { zz::shell::set_socket_pace(std::chrono::milliseconds(0)); }
  } unpaced;
  using Clock = std::chrono::steady_clock;
  std::vector<Clock::time_point> frames;
  const QMetaObject::Connection swapped = QObject::connect(window, &QQuickWindow::frameSwapped,
                                                           [&frames] { frames.push_back(Clock::now()); });
  double longest_turn = 0, longest_turn_cpu = 0, frame_gap = 0, cpu_share = 0;
  std::size_t frames_in_burst = 0;
  for (auto _ : state) {
    frames.clear();
    std::atomic<int> posted{0};
    const Clock::time_point start = Clock::now();
    // Chat numbers 97 apart (wrapping round): every one another chat, far down ones among them.
    std::thread socket([&] {
      for (int k = 0; k < messages; ++k) {
        std::this_thread::sleep_until(start + burst * k / messages);
        a.message_to((k * 97 + 13) % chats, "ночью " + std::to_string(k));
        posted.store(k + 1);
      }
    });
    const double cpu_start = thread_cpu_ms();
    const auto turn = [&](const std::function<void()>& step) {
      const auto t = Clock::now();
      const double c = thread_cpu_ms();
      step();
      longest_turn_cpu = std::max(longest_turn_cpu, thread_cpu_ms() - c);
      longest_turn = std::max(longest_turn, std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    };
    // The loop's timers go by the clock, as the program's do.
    Clock::time_point clock = start;
    while (posted.load() < messages || a.f.loop->pending_posted() > 0) {
      turn([&] { a.f.loop->run_posted(); });
      const auto by = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - clock);
      clock += by;
      turn([&] { a.f.loop->advance(by); });
      turn([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // The last frame's end takes the messages that came within it.
    turn([&] { a.f.loop->advance(std::chrono::milliseconds(16)); });
    turn([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
    socket.join();
    const Clock::time_point end = Clock::now();
    const double cpu = thread_cpu_ms() - cpu_start;
    const double elapsed = std::chrono::duration<double, std::milli>(end - start).count();
    cpu_share = 100.0 * cpu / elapsed;
    for (std::size_t k = 1; k < frames.size(); ++k)
      if (frames[k] <= end)
        frame_gap = std::max(frame_gap, std::chrono::duration<double, std::milli>(frames[k] - frames[k - 1]).count());
    frames_in_burst = static_cast<std::size_t>(
        std::count_if(frames.begin(), frames.end(), [&](Clock::time_point t) { return t <= end; }));
    state.SetIterationTime(elapsed / 1000.0);
    a.f.run_workers();
  }
  QObject::disconnect(swapped);
  a.later_turns();
  // Every chat of the burst shows its message, and the rows are those of a full redraw.
  const std::vector<std::string> shown = shown_chat_rows(model);
  std::size_t with_message = 0;
  for (const std::string& row : shown) with_message += row.find("|ночью ") != std::string::npos;
  zz::shell::with_app_state([](zz::shell::AppState& s) {
    s.chat_list->list().session_ended();
    s.chat_list->list().refresh_chat_list_view();
  });
  a.later_turns();
  const bool same = shown == shown_chat_rows(model);
  state.counters["longest_turn_ms"] = longest_turn;
  state.counters["longest_turn_cpu_ms"] = longest_turn_cpu;
  state.counters["longest_frame_gap_ms"] = frame_gap;
  state.counters["window_cpu_percent"] = cpu_share;
  state.counters["frames"] = static_cast<double>(frames_in_burst);
  std::fprintf(stderr,
               "burst of %d over %d chats: longest turn %.1f ms (its processor time %.1f ms), frames at most %.1f ms "
               "apart (%zu frames), window thread %.1f %% of the burst\n",
               messages, chats, longest_turn, longest_turn_cpu, frame_gap, frames_in_burst, cpu_share);
  if (with_message != static_cast<std::size_t>(messages) || !same) {
    state.SkipWithError(("after the burst " + std::to_string(with_message) + " rows show their message" +
                         (same ? "" : ", and the rows differ from the list drawn anew"))
                            .c_str());
    return;
  }
  std::string missed;
  // The hold is judged by its processor time: a machine busy with other work stretches the wall
  // time of every turn (both are printed).
  if (longest_turn_cpu >= 50) missed += " a turn held the window thread 50 ms or more;";
  if (frame_gap > 33) missed += " frames came more than 33 ms apart;";
  if (cpu_share >= 30) missed += " the window thread took 30 % of a processor or more;";
  if (!missed.empty()) zz::test::goal_missed(state, missed.substr(1));
}
BENCHMARK(BM_BurstOnALargeAccount)
    ->Arg(kLargeAccountChats)
    ->Arg(20000)
    ->Arg(kSmokeAccountChats)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The heap's bytes in use, in all its arenas, in megabytes.
double heap_in_use_mb() {
  const struct mallinfo2 m = ::mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// Runs `work` on a thread of its own, as the program's workers do (what it allocates and frees
// goes through that thread's share of the heap), and waits for it.
void on_a_worker(const std::function<void()>& work) { std::thread(work).join(); }

// Reconnects over 100 000 chats (the second Arg) in the program's window shown, each reloading the list while a
// message comes, as a connection that drops now and then has it: the process after each of
// them, its resident size and its heap in use (the workers' part done, the window's turns
// run). Goal: after any number of reconnects no more than after the first, but for a slack of
// 2 % (the allocator's bins and the model's pages, which a list of the same size reuses, vary
// by a few megabytes from one list to the next); the list once grew by 100 MB from the first
// reconnect to the second and more after. The iteration time is the reconnects' own.
void BM_ReconnectsMemoryOnALargeAccount(benchmark::State& state) {
  const int reconnects = static_cast<int>(state.range(0));
  zz::test::isolated_home();
  LargeAccount a(static_cast<int>(state.range(1)));
  if (!a.signed_in(state)) return;
  a.f.defer_workers = true;
  std::vector<double> resident, heap;
  for (auto _ : state) {
    resident.clear();
    heap.clear();
    for (int k = 1; k <= reconnects; ++k) {
      zz::shell::with_app_state([](zz::shell::AppState& s) { s.chat_list->load_chat_list(); });
      a.message_to(a.number_at(a.chats - 100 - k), "пока шёл список");
      a.f.loop->run_posted();
      on_a_worker([&] { a.f.run_workers(); });  // the request and its reading
      a.f.loop->run_posted();
      a.later_turns();
      on_a_worker([&] { a.f.run_workers(); });  // the replaced records freed
      // The window's script engine keeps its own heap until its collector runs, whenever that
      // is: collected first, it is the same after every reconnect and not counted as grown.
      a.f.harness->engine().collectGarbage();
      resident.push_back(zz::test::resident_mb());
      heap.push_back(heap_in_use_mb());
    }
  }
  if (a.f.window.chats()->chat_model()->count() != a.chats) {
    state.SkipWithError("the reloaded list is not in the window's model");
    return;
  }
  std::string figures;
  for (std::size_t k = 0; k < resident.size(); ++k) {
    state.counters["rss_" + std::to_string(k + 1) + "_mb"] = resident[k];
    state.counters["heap_" + std::to_string(k + 1) + "_mb"] = heap[k];
    figures += " " + std::to_string(static_cast<int>(resident[k])) + "/" + std::to_string(static_cast<int>(heap[k]));
  }
  std::fprintf(stderr, "resident/heap MB after each reconnect:%s\n", figures.c_str());
  constexpr double kSlack = 1.02;
  for (std::size_t k = 1; k < resident.size(); ++k) {
    if (resident[k] > resident[0] * kSlack || heap[k] > heap[0] * kSlack) {
      zz::test::goal_missed(state, "after reconnect " + std::to_string(k + 1) + " the process holds " +
                                       std::to_string(resident[k]) + " MB (heap " + std::to_string(heap[k]) +
                                       " MB), after the first " + std::to_string(resident[0]) + " MB (heap " +
                                       std::to_string(heap[0]) + " MB)");
      return;
    }
  }
}
BENCHMARK(BM_ReconnectsMemoryOnALargeAccount)
    ->Args({5, kLargeAccountChats})
    ->Args({5, kSmokeAccountChats})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
