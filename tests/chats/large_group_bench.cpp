// The whole program (its real window, offscreen, software renderer) against the service double,
// the demo account in a group of 100 000 members more, open in the chat view. Timed: what holds
// the window thread while a person opens the chat's info, then its member list, searches the
// members, while a message of 6 MB arrives on the socket in that chat, and while a long message
// is pinned there (the pin bar shows one line of it). Each is timed as the most processor time
// of one turn of the window thread's event loop (no frame is drawn during a turn) from the
// action until the window has taken it all in, and a second after it.
// Arg: the accessibility bridge off (0) or on (1): on, the platform's accessibility is active,
// as a listening screen reader makes it, and a reader (the tests' AlertLog) reads the object
// of each event it is told (offscreen there is no AT-SPI bus to pass them to).
// The goal: the median of each under 50 ms of the window thread's processor time (the member
// list once took 135-170 ms in the turn that opened it, making an item of every member there;
// a 6 MB message 190-290 ms, read, copied and searched for a link on the window thread; a
// pinned message of 1 MB 250-320 ms, its whole text laid out as the pin bar's one line). Run by
// hand, on quiet cores, a missed goal fails the run: build/tests/chats/large_group_bench
// The CTest smoke run (--smoke) fails only when an action does not come about; its figures
// are printed, a missed goal among them, and judged by nothing.

#include <benchmark/benchmark.h>

#include <time.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "main_window/app_window_base.h"
#include "main_window/chats_part.h"
#include "main_window/row_list_model.h"
#include "support/alert_log.h"
#include "support/bench_run.h"
#include "support/running_program.h"

namespace {

using zz::test::RunningProgram;

// 100 000, or ZZ_BENCH_GROUP_MEMBERS: the CTest smoke run shows the benchmarks run over a
// small group, as seeding and reading 100 000 members takes minutes on a busy machine.
int group_members() {
  static const int members = [] {
    const char* given = std::getenv("ZZ_BENCH_GROUP_MEMBERS");
    const int n = given ? std::atoi(given) : 0;
    return n > 0 ? n : 100000;
  }();
  return members;
}
constexpr double kTurnLimitMs = 50;

double thread_cpu_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The accessibility bridge on for as long as this lives, as a listening screen reader turns it
// on, with a reader that reads each event's object as it is told (the tests' AlertLog).
class BridgeOn {
 public:
  explicit BridgeOn(bool on) {
    if (on) log_.emplace();
  }

 private:
  std::optional<zz::test::AlertLog> log_;
};

// The longest turn of the window thread's event loop, in processor time and in wall time.
struct Held {
  double cpu_ms = 0;
  double wall_ms = 0;
  void take(double cpu, double wall) {
    cpu_ms = std::max(cpu_ms, cpu);
    wall_ms = std::max(wall_ms, wall);
  }
};

// Runs `action` as one turn, then the event loop a turn at a time until `done` holds and a
// second more (pages written later, frames, rows made after the frame); false when `done` did
// not come within a minute.
bool hold_of(Held& held, const std::function<void()>& action, const std::function<bool()>& done) {
  const auto turn = [&held](const std::function<void()>& work) {
    QElapsedTimer wall;
    wall.start();
    const double cpu = thread_cpu_ms();
    work();
    held.take(thread_cpu_ms() - cpu, static_cast<double>(wall.nsecsElapsed()) / 1e6);
  };
  turn(action);
  QElapsedTimer t;
  t.start();
  qint64 done_at = -1;
  while (done_at < 0 || t.elapsed() - done_at < 1000) {
    if (done_at < 0 && done()) done_at = t.elapsed();
    if (done_at < 0 && t.elapsed() > 60000) return false;
    turn([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
    QThread::usleep(500);
  }
  return true;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// The counters of a timed action (named with `prefix`), and a missed goal when its median is
// over the limit.
void report(benchmark::State& state, const std::vector<Held>& runs, const std::string& prefix = "") {
  std::vector<double> cpu, wall;
  for (const Held& h : runs) {
    cpu.push_back(h.cpu_ms);
    wall.push_back(h.wall_ms);
  }
  state.counters[prefix + "held_cpu_ms"] = median(cpu);
  state.counters[prefix + "held_ms"] = median(wall);
  if (median(cpu) > kTurnLimitMs)
    zz::test::goal_missed(state, prefix + "a turn took " + std::to_string(median(cpu)) + " ms of the window thread");
}

// The program signed in as the demo account, which is in a group of group_members() members more,
// with that group open in the chat view.
struct LargeGroupProgram {
  RunningProgram p;
  std::string group_id;
  zz::ui::AppWindowBase* window = nullptr;

  bool start() {
    p.start("demo@zazi.test", [this](zz::test::ServiceDouble& d) {
      const auto made = d.control("/__control/chats/big-group", {{"count", group_members()}});
      group_id = made.body.value("chatId", "");
    });
    window = qobject_cast<zz::ui::AppWindowBase*>(p.window());
    if (group_id.empty() || !window) {
      std::fprintf(stderr, "no group (%s) or no window\n", group_id.c_str());
      return false;
    }
    if (!RunningProgram::wait([&] { return chat_row_index(group_id) >= 0; })) {
      std::fprintf(stderr, "the group is not listed\n");
      return false;
    }
    p.raise("on_open_chat", Q_ARG(QString, QString::fromStdString(group_id)));
    if (!RunningProgram::wait([&] { return p.text("open_chat_id") == QString::fromStdString(group_id); })) {
      std::fprintf(stderr, "the group did not open\n");
      return false;
    }
    RunningProgram::wait([] { return false; }, 1000);  // its messages and frames
    return true;
  }
  int chat_row_index(const std::string& id) const {
    return window->chats()->chat_model()->index_of(QStringLiteral("id"), QString::fromStdString(id));
  }
  QString preview_of(const std::string& id) const {
    const int i = chat_row_index(id);
    return i < 0 ? QString() : window->chats()->chat_model()->row(i).value(QStringLiteral("preview")).toString();
  }
  int picker_rows() const {
    zz::ui::RowListModel* m = window->chats()->picker_model();
    return m ? m->count() : -1;
  }
  int messages() const {
    auto* m = p.part("messages")->property("message_model").value<zz::ui::RowListModel*>();
    return m ? m->count() : -1;
  }
  bool panel_shows_group() const {
    return p.flag("profile_panel_open") && p.text("profile_status").contains(QString::number(group_members() + 1));
  }
};

// «О чате»: the profile panel of the open group, until it shows the group's details.
void BM_OpenChatInfo(benchmark::State& state) {
  LargeGroupProgram f;
  if (!f.start()) {
    state.SkipWithError("the program did not open the group");
    return;
  }
  BridgeOn bridge(state.range(0) == 1);
  std::vector<Held> runs;
  for (auto _ : state) {
    Held held;
    if (!hold_of(
            held, [&] { f.p.raise("on_open_chat_info"); }, [&] { return f.panel_shows_group(); })) {
      state.SkipWithError("the panel did not show the group");
      return;
    }
    state.SetIterationTime(held.wall_ms / 1000.0);
    runs.push_back(held);
    f.p.raise("on_profile_panel_close");
    RunningProgram::wait([&] { return !f.p.flag("profile_panel_open"); });
  }
  report(state, runs);
}
BENCHMARK(BM_OpenChatInfo)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The member list from the group's panel, until it holds every member.
void BM_OpenMemberList(benchmark::State& state) {
  LargeGroupProgram f;
  if (!f.start()) {
    state.SkipWithError("the program did not open the group");
    return;
  }
  BridgeOn bridge(state.range(0) == 1);
  // One opening from the group's panel to the list holding every member, and both closed.
  const auto open = [&f](Held& held) {
    f.p.raise("on_open_chat_info");
    if (!RunningProgram::wait([&] { return f.panel_shows_group(); })) return "the panel did not show the group";
    if (!hold_of(
            held, [&] { f.p.raise("on_open_members"); }, [&] { return f.picker_rows() == group_members() + 1; }))
      return "the member list does not hold every member";
    f.p.raise("on_picker_close");
    f.p.raise("on_profile_panel_close");
    RunningProgram::wait([&] { return !f.p.flag("picker_open"); });
    return "";
  };
  // The process's first opening also makes the dialog's parts for the first time: told, and
  // not judged with the others. Each run of this function opens the list once before its
  // timed openings, but only the process's very first opening is the one a person meets
  // first: that one is told, by the runs of its own argument (for the bridge on, run this
  // benchmark alone with --benchmark_filter=BM_OpenMemberList/1).
  static std::optional<std::pair<std::int64_t, double>> process_first;
  Held first;
  if (const std::string failed = open(first); !failed.empty()) {
    state.SkipWithError(failed.c_str());
    return;
  }
  if (!process_first) process_first.emplace(state.range(0), first.cpu_ms);
  if (process_first->first == state.range(0)) state.counters["first_held_cpu_ms"] = process_first->second;
  std::vector<Held> runs;
  for (auto _ : state) {
    Held held;
    if (const std::string failed = open(held); !failed.empty()) {
      state.SkipWithError(failed.c_str());
      return;
    }
    state.SetIterationTime(held.wall_ms / 1000.0);
    runs.push_back(held);
  }
  report(state, runs);
}
BENCHMARK(BM_OpenMemberList)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A search typed into the open member list ("member9999", as the list names them: 11 rows), and the search cleared.
void BM_SearchMembers(benchmark::State& state) {
  LargeGroupProgram f;
  if (!f.start()) {
    state.SkipWithError("the program did not open the group");
    return;
  }
  f.p.raise("on_open_chat_info");
  f.p.raise("on_open_members");
  if (!RunningProgram::wait([&] { return f.picker_rows() == group_members() + 1; })) {
    state.SkipWithError("the member list does not hold every member");
    return;
  }
  BridgeOn bridge(state.range(0) == 1);
  // "member9999" of 100 000: that member and the ten whose number goes on from it.
  const QString needle = QStringLiteral("member") + QString::number(group_members() / 10 - 1);
  std::vector<Held> found, cleared;
  for (auto _ : state) {
    Held held;
    if (!hold_of(
            held, [&] { f.p.raise("on_picker_search_edited", Q_ARG(QString, needle)); },
            [&] { return f.picker_rows() == 11; })) {
      state.SkipWithError("the search did not show its 11 members");
      return;
    }
    state.SetIterationTime(held.wall_ms / 1000.0);
    found.push_back(held);
    Held back;
    if (!hold_of(
            back, [&] { f.p.raise("on_picker_search_edited", Q_ARG(QString, QString())); },
            [&] { return f.picker_rows() == group_members() + 1; })) {
      state.SkipWithError("the cleared search did not show every member");
      return;
    }
    cleared.push_back(back);
  }
  report(state, found);
  report(state, cleared, "cleared_");
}
BENCHMARK(BM_SearchMembers)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A message of 6 MB (one text of words) arriving on the socket in the open group, until the
// chat list shows it as the group's last message and its row is in the chat view.
void BM_LargeMessageEvent(benchmark::State& state) {
  LargeGroupProgram f;
  if (!f.start()) {
    state.SkipWithError("the program did not open the group");
    return;
  }
  BridgeOn bridge(state.range(0) == 1);
  std::string text;
  while (text.size() < 6'000'000) text += "слово другое ";
  std::vector<Held> runs;
  int n = 0;
  for (auto _ : state) {
    const std::string id = "6650f00000000000000" + std::to_string(10000 + ++n);
    const QString head = QStringLiteral("%1 слово другое").arg(n);
    const nlohmann::json payload = {{"_id", id},
                                    {"chatId", f.group_id},
                                    {"sender", {{"_id", "6650a00000000000000000ff"}, {"name", "Анна"}}},
                                    {"content", std::to_string(n) + " " + text},
                                    {"createdAt", "2099-01-01T00:00:00.000Z"}};
    const int messages_before = f.messages();
    // The double is told on a thread of the benchmark's own: only the program's work is
    // on the window thread.
    Held held;
    std::atomic<bool> sent = false;
    std::thread sender;
    const bool arrived = hold_of(
        held,
        [&] {
          sender = std::thread([&] {
            sent = f.p.service
                       ->control("/__control/emit",
                                 {{"userId", f.p.user_id}, {"event", "message"}, {"payload", payload}})
                       .status == 200;
          });
        },
        [&] { return f.preview_of(f.group_id).contains(head) && f.messages() > messages_before; });
    sender.join();
    if (!arrived || !sent) {
      state.SkipWithError("the message did not reach the chat list and the chat view");
      return;
    }
    state.SetIterationTime(held.wall_ms / 1000.0);
    runs.push_back(held);
  }
  report(state, runs);
}
BENCHMARK(BM_LargeMessageEvent)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A message of a long text pinned in the open group (a `chat_pinned_update` on the socket, the
// message whole in it), until the pin bar shows it and its line holds the message's start.
// Args: the text (0: 1 MB of words and line breaks, 1: one word of 1 MB) and the accessibility
// bridge (the bar's accessible name holds the line). A short message is pinned first, untimed,
// so the bar is there: what is timed is what the text costs. Five pins a run: each takes a
// second after it and little of its own, so a run by time would pin dozens of times.
void BM_PinnedMessageEvent(benchmark::State& state) {
  LargeGroupProgram f;
  if (!f.start()) {
    state.SkipWithError("the program did not open the group");
    return;
  }
  BridgeOn bridge(state.range(1) == 1);
  std::string text;
  while (text.size() < 1'000'000) text += state.range(0) == 0 ? "слово другое\nстрока " : "ж";
  const auto pin = [&f](Held& held, const std::string& id, const std::string& content) {
    const nlohmann::json payload = {
        {"chatId", f.group_id},
        {"pinnedMessages", nlohmann::json::array({{{"_id", id},
                                                   {"chatId", f.group_id},
                                                   {"sender", {{"_id", "6650a00000000000000000ff"}, {"name", "Анна"}}},
                                                   {"content", content},
                                                   {"createdAt", "2099-01-01T00:00:00.000Z"}}})}};
    const QString head = QString::fromStdString("Анна: " + content.substr(0, content.find(' ') + 1));
    // The double is told on a thread of the benchmark's own: only the program's work is on the
    // window thread.
    std::atomic<bool> sent = false;
    std::thread sender;
    const bool shown = hold_of(
        held,
        [&] {
          sender = std::thread([&] {
            sent = f.p.service
                       ->control("/__control/emit",
                                 {{"userId", f.p.user_id}, {"event", "chat_pinned_update"}, {"payload", payload}})
                       .status == 200;
          });
        },
        [&] {
          QQuickItem* line = f.p.find("pinned_preview");
          return f.p.text("pinned_message_id") == QString::fromStdString(id) && line &&
                 line->property("text").toString().startsWith(head);
        });
    sender.join();
    return shown && sent;
  };
  Held first;
  if (!pin(first, "6650f0000000000000000fff", "0 коротко")) {
    state.SkipWithError("the pin bar did not show the short message");
    return;
  }
  std::vector<Held> runs;
  int n = 0;
  for (auto _ : state) {
    ++n;
    Held held;
    if (!pin(held, "6650f00000000000000" + std::to_string(20000 + n), std::to_string(n) + " " + text)) {
      state.SkipWithError("the pin bar did not show the long message");
      return;
    }
    state.SetIterationTime(held.wall_ms / 1000.0);
    runs.push_back(held);
  }
  report(state, runs);
}
BENCHMARK(BM_PinnedMessageEvent)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
