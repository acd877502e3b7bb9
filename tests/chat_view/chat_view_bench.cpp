// The chat view under load: a page of 50 older messages put in front of a list of 1 000 rows
// (the rows in view keep their place), and opening a pack of 200 stickers. Then the window's
// message list with the real message items over mixed rows of every kind: a chat of 50
// messages opened to its first drawn frame, a page of 50 older messages put in front of 5 000
// rows, a new message on 5 000 rows, and scrolling through 5 000 rows (software renderer; the
// last two report the 99th percentile of their frames). Opening the rich first page (every
// kind of message, from the program's own reader and row producer) reports its longest frame
// as the event loop draws it, that frame's polish share, the time of the opening call, and
// the time from the opening call to the end of the first frame after it (medians of 8), and
// the processor time of the longest frame (median and worst), which a loaded machine stretches less than its
// wall time, and its page faults (memory touched for the first time), and the 99th percentile of all the frames the openings drew. The same opening as the first chat of a window just made, once the window has
// made its sample rows as the program does after its start, reports its longest frame too.
// Both openings also report the longest time the event loop was held by one piece of work,
// frames and the work between them alike (loop_held_ms).
// So does the rich opening with a newest message of one unbroken million-letter word.
// Run by hand: build/tests/chat_view/chat_view_bench

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QTimer>
#include <cstdlib>
#include <ctime>

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/row_warm_up.h"
#include "bubble/bubble_fixture.h"
#include "bubble/rich_page.h"
#include "support/inert_root_view.h"
#include "chat_view/chat_view_fixture.h"
#include "messages/message_row_samples.h"
#include "zz_qml_plugins.h"

namespace {

using zz::test::ChatWindow;

// The window with the real message items in its list, over a model of every field the row
// producer makes (the fixture's model names only the few fields its stand-in item reads).
struct RealList {
  explicit RealList(bool open_chat = true) : win({1100, 720}, open_chat) {
    if (!win.w) return;
    row = win.make_component(zz::test::kMessageListRow);
    win.w->setProperty("messageListRow", QVariant::fromValue(row.get()));
    win.w->messages()->set_message_model(&messages);
  }
  ~RealList() {
    if (!win.w) return;
    win.w->messages()->set_message_model(&win.messages);
    win.w->setProperty("messageListRow", QVariant::fromValue<QObject*>(nullptr));
  }
  // Rows `first`.. of mixed kinds, ids prefixed so that pages do not collide.
  static QVector<QVariantMap> rows(int n, const QString& prefix, int first = 0) {
    QVector<QVariantMap> out;
    for (int i = first; i < first + n; ++i) {
      QVariantMap r = zz::test::mixed_row(i);
      r.insert(QStringLiteral("id"), prefix + QString::number(i));
      out.push_back(r);
    }
    return out;
  }
  // Opens a history as the messages feature does: the rows, then the list sent to its end.
  void open(const QVector<QVariantMap>& history) {
    messages.reset_rows(history);
    win.settle();
    win.w->scroll_message_list_to_end();
    for (int i = 0; i < 3; ++i) win.settle();
  }
  ChatWindow win;
  zz::ui::RowListModel messages{zz::test::produced_fields()};
  std::unique_ptr<QQmlComponent> row;
};

// First of all, so that its first iteration is the process's first window.
void OpenFirstRichChatInFreshWindow(benchmark::State& state);
BENCHMARK(OpenFirstRichChatInFreshWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

// How long one step takes, in milliseconds.
template <typename Step>
double step_ms(Step&& step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The 99th percentile of the times, in milliseconds.
double p99(std::vector<double> ms) {
  if (ms.empty()) return 0;
  std::sort(ms.begin(), ms.end());
  return ms[std::min(ms.size() - 1, static_cast<std::size_t>(static_cast<double>(ms.size()) * 0.99))];
}

void OpenChatOfFiftyMixed(benchmark::State& state) {
  RealList list;
  if (!list.win.w) {
    state.SkipWithError("no window");
    return;
  }
  const QVector<QVariantMap> page = RealList::rows(50, QStringLiteral("p"));
  for (auto _ : state) {
    state.PauseTiming();
    list.messages.clear();
    list.win.settle();
    state.ResumeTiming();
    list.messages.reset_rows(page);
    list.win.w->scroll_message_list_to_end();
    list.win.settle();  // the first frame drawn
  }
}
BENCHMARK(OpenChatOfFiftyMixed)->Unit(benchmark::kMillisecond);

// The window's frames as its render loop draws them: each from its update request to its
// swap, and the polish at its start (up to the signal after the polish).
class FrameClock : public QObject {
 public:
  struct Frame {
    double total_ms = 0;
    double polish_ms = 0;
    double cpu_ms = 0;  // this thread's processor time in the frame: what a busy machine does not stretch
    double faults = 0;  // this thread's page faults in the frame: memory touched for the first time
  };
  explicit FrameClock(QQuickWindow* window) : window_(window) {
    window->installEventFilter(this);
    connect(window, &QQuickWindow::afterAnimating, this, [this] {
      if (in_frame_) polish_ms_ = ms(clock_);
    }, Qt::DirectConnection);
    connect(window, &QQuickWindow::frameSwapped, this, [this] {
      if (!in_frame_) return;
      in_frame_ = false;
      frames.push_back({ms(clock_), polish_ms_, thread_cpu_ms() - cpu_start_ms_, thread_faults() - faults_start_});
      if (first_frame_ms < 0) first_frame_ms = ms(opened_);
      since_last_.start();
    }, Qt::DirectConnection);
  }
  ~FrameClock() override { window_->removeEventFilter(this); }
  // Marks the start of the step whose first frame is timed.
  void mark() { opened_.start(); }
  // Runs the event loop until no frame has come for `quiet_ms` (at most `limit_ms` in all).
  // Also notes the longest time the event loop was held by one piece of work (a frame, or work
  // between frames such as making rows' contents): a 1 ms timer's longest late firing.
  void run_until_quiet(int quiet_ms = 400, int limit_ms = 10000) {
    QElapsedTimer all;
    all.start();
    since_last_.start();
    QElapsedTimer tick_clock;
    tick_clock.start();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      loop_held_ms = std::max(loop_held_ms, ms(tick_clock) - 1);
      tick_clock.start();
    });
    tick.start();
    while (all.elapsed() < limit_ms && (frames.empty() || since_last_.elapsed() < quiet_ms))
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  // The longest the event loop was held while run_until_quiet ran, in milliseconds.
  double loop_held_ms = 0;
  Frame longest() const {
    Frame f;
    for (const Frame& x : frames)
      if (x.total_ms > f.total_ms) f = x;
    return f;
  }
  std::vector<Frame> frames;
  // From mark() to the end of the first frame drawn after it: nothing new is shown before.
  double first_frame_ms = -1;

 protected:
  bool eventFilter(QObject* on, QEvent* e) override {
    if (on == window_ && e->type() == QEvent::UpdateRequest) {
      in_frame_ = true;
      polish_ms_ = 0;
      cpu_start_ms_ = thread_cpu_ms();
      faults_start_ = thread_faults();
      clock_.start();
    }
    return false;
  }

 private:
  static double ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }
  static double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  }
  static double thread_faults() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return static_cast<double>(u.ru_minflt + u.ru_majflt);
  }
  QQuickWindow* window_;
  QElapsedTimer clock_;
  QElapsedTimer since_last_;
  QElapsedTimer opened_;
  bool in_frame_ = false;
  double polish_ms_ = 0;
  double cpu_start_ms_ = 0;
  double faults_start_ = 0;
};

// Opening the rich chat as the messages feature does: its rows through the window's typed
// view (a keyed write into the window's own model), and 30 ms later the list sent to its end;
// the event loop draws the frames meanwhile and after, which are timed. The figure that
// counts is the longest stretch without a new frame: the longest frame or either call.
void open_rich_chat(benchmark::State& state, const std::vector<zz::window::MessageRow>& page) {
  RealList list;
  if (!list.win.w) {
    state.SkipWithError("no window");
    return;
  }
  ChatWindow& win = list.win;
  zz::test::InertRootView view(win.w);
  std::vector<double> longest, polish, open_call, scroll_call, first_frame, stall, cpu, faults, every_frame, held;
  for (auto _ : state) {
    state.PauseTiming();
    view.set_message_model({});
    win.settle();
    FrameClock clock(win.h.window());
    state.ResumeTiming();
    clock.mark();
    open_call.push_back(step_ms([&] { view.set_message_model(page); }));
    // The feature sends the list to its end once the rows have been laid out, 30 ms later.
    QTimer::singleShot(30, win.w, [&] { scroll_call.push_back(step_ms([&] { win.w->scroll_message_list_to_end(); })); });
    clock.run_until_quiet();
    state.PauseTiming();
    longest.push_back(clock.longest().total_ms);
    polish.push_back(clock.longest().polish_ms);
    cpu.push_back(clock.longest().cpu_ms);
    faults.push_back(clock.longest().faults);
    first_frame.push_back(clock.first_frame_ms);
    for (const FrameClock::Frame& f : clock.frames) every_frame.push_back(f.total_ms);
    // The longest time the window drew nothing new: a frame, or a call between frames.
    stall.push_back(std::max({clock.longest().total_ms, open_call.back(), scroll_call.empty() ? 0.0 : scroll_call.back()}));
    held.push_back(clock.loop_held_ms);
    state.ResumeTiming();
  }
  const auto worst = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
  const auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["stall_ms"] = median(stall);
  state.counters["stall_max_ms"] = worst(stall);
  state.counters["loop_held_ms"] = median(held);
  state.counters["loop_held_max_ms"] = worst(held);
  state.counters["frame_ms"] = median(longest);
  state.counters["frame_max_ms"] = worst(longest);
  state.counters["frames_p99_ms"] = p99(every_frame);
  state.counters["polish_ms"] = median(polish);
  state.counters["frame_cpu_ms"] = median(cpu);
  state.counters["frame_cpu_max_ms"] = worst(cpu);
  state.counters["frame_faults"] = median(faults);
  state.counters["open_call_ms"] = median(open_call);
  state.counters["scroll_call_ms"] = median(scroll_call);
  state.counters["to_first_frame_ms"] = median(first_frame);
  state.counters["rows"] = static_cast<double>(page.size());
}
void OpenRichChatLongestFrame(benchmark::State& state) { open_rich_chat(state, zz::test::rich_rows()); }
BENCHMARK(OpenRichChatLongestFrame)->Unit(benchmark::kMillisecond)->Iterations(8);

// The same opening with one message more, newest: a single unbroken word of a million letters,
// read and made a row by the program's own reader and row producer.
void OpenChatWithAMegabyteWord(benchmark::State& state) {
  zz::model::Json history = zz::test::rich_history();
  history.push_back({{"_id", "6650c00000000000000fffff"},
                     {"createdAt", "2026-03-01T23:59:00.000Z"},
                     {"sender", {{"_id", "u-anna"}, {"name", "Анна Смирнова"}}},
                     {"content", std::string(1'000'000, 'x')}});
  zz::messages::RowContext context;
  context.own_user_id = "u-me";
  context.open_chat_is_group = true;
  std::vector<zz::window::MessageRow> page;
  const std::vector<zz::model::MessageEntry> entries = zz::model::read_message_list(history).value_or(
      std::vector<zz::model::MessageEntry>{});
  for (const zz::model::MessageEntry& e : entries) page.push_back(zz::messages::format_message_row(context, e, false));
  if (page.empty() || page.back().id != "6650c00000000000000fffff") {
    state.SkipWithError("the word's message was not read");
    return;
  }
  state.counters["shown_chars"] = static_cast<double>(page.back().text.size());
  open_rich_chat(state, page);
}
BENCHMARK(OpenChatWithAMegabyteWord)->Unit(benchmark::kMillisecond)->Iterations(8);

// The first rich chat opened in a window just made, as after the program's start: its own
// engine, so that the rows' components are made for the first time (the first iteration is
// also the process's first, with its fonts and libraries cold: reported on its own as
// first_ms). The window is shown and makes its sample rows as the program has it do after its
// first frame (ZZ_NO_ROW_WARM_UP=1 leaves that out, for a comparison), then stays idle a
// moment as the chat list does before a click. Opening sets the chat, its title and its rows,
// and 30 ms later sends the list to its end; the figure is the longest frame.
void OpenFirstRichChatInFreshWindow(benchmark::State& state) {
  const std::vector<zz::window::MessageRow> page = zz::test::rich_rows();
  const bool warm_up = std::getenv("ZZ_NO_ROW_WARM_UP") == nullptr;
  std::vector<double> longest, polish, cpu, faults, stall, every_frame, held;
  double first_ms = -1;
  for (auto _ : state) {
    state.PauseTiming();
    auto list = std::make_unique<RealList>(false);
    if (!list->win.w) {
      state.SkipWithError("no window");
      return;
    }
    ChatWindow& win = list->win;
    zz::test::InertRootView view(win.w);
    bool warm = !warm_up;
    if (warm_up) {
      const std::vector<zz::window::MessageRow> samples = zz::messages::message_row_samples();
      zz::app::schedule_row_warm_up(
          win.h.window(), std::chrono::milliseconds(0), samples.size(),
          [&view, samples](std::size_t n) {
            view.set_message_row_samples({samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n)});
          },
          [&] { warm = true; });
      win.h.window()->requestUpdate();
    }
    zz::test::QmlHarness::wait_until([&] { return warm; });
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    auto clock = std::make_unique<FrameClock>(win.h.window());
    double open_call = 0;
    double scroll_call = 0;
    state.ResumeTiming();
    clock->mark();
    open_call = step_ms([&] {
      win.w->messages()->set_open_chat_id(QStringLiteral("c2"));
      win.w->messages()->set_chat_title(QStringLiteral("Все виды сообщений"));
      view.set_message_model(page);
    });
    QTimer::singleShot(30, win.w, [&] { scroll_call = step_ms([&] { win.w->scroll_message_list_to_end(); }); });
    clock->run_until_quiet();
    state.PauseTiming();
    const FrameClock::Frame f = clock->longest();
    for (const FrameClock::Frame& x : clock->frames) every_frame.push_back(x.total_ms);
    longest.push_back(f.total_ms);
    polish.push_back(f.polish_ms);
    cpu.push_back(f.cpu_ms);
    faults.push_back(f.faults);
    stall.push_back(std::max({f.total_ms, open_call, scroll_call}));
    held.push_back(clock->loop_held_ms);
    if (first_ms < 0) first_ms = f.total_ms;
    clock.reset();
    list.reset();
    state.ResumeTiming();
  }
  const auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["frame_ms"] = median(longest);
  state.counters["frame_max_ms"] = longest.empty() ? 0.0 : *std::max_element(longest.begin(), longest.end());
  state.counters["first_ms"] = first_ms;
  state.counters["frames_p99_ms"] = p99(every_frame);
  state.counters["polish_ms"] = median(polish);
  state.counters["frame_cpu_ms"] = median(cpu);
  state.counters["frame_cpu_max_ms"] = cpu.empty() ? 0.0 : *std::max_element(cpu.begin(), cpu.end());
  state.counters["frame_faults"] = median(faults);
  state.counters["stall_ms"] = median(stall);
  state.counters["loop_held_ms"] = median(held);
  state.counters["loop_held_max_ms"] = held.empty() ? 0.0 : *std::max_element(held.begin(), held.end());
}

void OlderPageIntoFiveThousand(benchmark::State& state) {
  RealList list;
  if (!list.win.w) {
    state.SkipWithError("no window");
    return;
  }
  const QVector<QVariantMap> history = RealList::rows(5000, QStringLiteral("h"));
  for (auto _ : state) {
    state.PauseTiming();
    list.open(history);
    list.win.w->scroll_message_list_by(-1e9);  // at the oldest loaded row, as when the loader is clicked
    list.win.settle();
    QVector<QVariantMap> older = RealList::rows(50, QStringLiteral("o"));
    state.ResumeTiming();
    // As the messages feature does it: note the first row on screen, insert, put it back.
    const int anchor = list.win.w->message_list_first_visible_row();
    const qreal top = list.win.w->message_list_row_top(anchor);
    for (int i = 0; i < 50; ++i) list.messages.insert_row(i, older[i]);
    list.win.w->position_message_list_at(anchor + 50, top);
    list.win.settle();
  }
}
BENCHMARK(OlderPageIntoFiveThousand)->Unit(benchmark::kMillisecond)->Iterations(5);

void NewMessageOnFiveThousand(benchmark::State& state) {
  RealList list;
  if (!list.win.w) {
    state.SkipWithError("no window");
    return;
  }
  list.open(RealList::rows(5000, QStringLiteral("h")));
  std::vector<double> frames;
  int n = 0;
  for (auto _ : state) {
    QVariantMap row = zz::test::mixed_row(n % 10 == 0 ? 1 : n);
    row.insert(QStringLiteral("id"), QStringLiteral("new%1").arg(n++));
    frames.push_back(step_ms([&] {
      list.messages.append_row(row);
      list.win.w->scroll_message_list_to_end();
      list.win.settle();
    }));
  }
  state.counters["p99_ms"] = p99(frames);
}
BENCHMARK(NewMessageOnFiveThousand)->Unit(benchmark::kMillisecond);

void ScrollFiveThousandMixed(benchmark::State& state) {
  RealList list;
  if (!list.win.w) {
    state.SkipWithError("no window");
    return;
  }
  list.open(RealList::rows(5000, QStringLiteral("h")));
  std::vector<double> frames;
  for (auto _ : state) {
    frames.push_back(step_ms([&] {
      list.win.w->scroll_message_list_by(-240);  // a wheel's few notches towards the older rows
      list.win.settle();
    }));
  }
  state.counters["p99_ms"] = p99(frames);
}
BENCHMARK(ScrollFiveThousandMixed)->Unit(benchmark::kMillisecond);

void PrependPageToLongList(benchmark::State& state) {
  ChatWindow win;
  if (!win.w) {
    state.SkipWithError("no window");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    win.messages.set_rows(zz::test::uniform_rows(1000, 48), QStringLiteral("id"));
    win.settle();
    win.scroll_to_distance(0);
    state.ResumeTiming();
    // As the messages feature does it: note the first row on screen, insert, put it back.
    const int anchor = win.w->message_list_first_visible_row();
    const qreal top = win.w->message_list_row_top(anchor);
    for (int i = 0; i < 50; ++i)
      win.messages.insert_row(i, zz::test::message_row(QStringLiteral("older%1").arg(i), 48));
    win.w->position_message_list_at(anchor + 50, top);
    win.settle();
  }
}
BENCHMARK(PrependPageToLongList)->Unit(benchmark::kMillisecond);

void OpenLargeStickerPack(benchmark::State& state) {
  ChatWindow win;
  if (!win.w) {
    state.SkipWithError("no window");
    return;
  }
  QVector<QVariantMap> rows;
  for (int i = 1; i <= 200; ++i)
    rows.append({{"image", QString()}, {"path", QStringLiteral("/public/stickers/big%1.png").arg(i)}, {"has_image", false}});
  win.packs.set_rows({{{"pack_name", "Большой"}, {"file_prefix", "big"}}});
  win.w->shell()->set_emoji_panel_tab(1);
  for (auto _ : state) {
    state.PauseTiming();
    win.w->shell()->set_emoji_panel_open(false);
    win.stickers.clear();
    win.settle();
    state.ResumeTiming();
    win.w->shell()->set_emoji_panel_open(true);
    win.stickers.set_rows(rows);
    win.settle();
  }
}
BENCHMARK(OpenLargeStickerPack)->Unit(benchmark::kMillisecond);

}  // namespace
