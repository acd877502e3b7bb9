// The call screen while the far end speaks: the level ring changes every 160 ms and animates
// for 150 ms each time, at 1100 × 720 and 1920 × 1080, under the software renderer. Each
// frame the window draws is timed from the start of its synchronisation to its swap; the
// 50th and 95th percentiles and the worst frame are reported as counters (goal: p95 ≤ 16 ms),
// measured, not asserted, since the machine may be shared.
// Run by hand: build/tests/call/call_bench --benchmark_min_time=10

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <vector>

#include "app/window_setup.h"
#include "main_window/app_window_base.h"
#include "main_window/call_part.h"
#include "main_window/shell_part.h"
#include "shell/window_helpers.h"
#include "support/qml_harness.h"
#include "zz_qml_plugins.h"

namespace {

using zz::test::QmlHarness;

// The main window at `size`, signed in, shown, with the call screen of Anna in `call_state`;
// nullptr (the benchmark skipped) when it cannot be shown.
zz::ui::AppWindowBase* call_window(benchmark::State& state, QmlHarness& h, QSize size, const QString& call_state) {
  if (!h.load(zz::app::root_component_url())) {
    state.SkipWithError("the window did not load");
    return nullptr;
  }
  auto* w = qobject_cast<zz::ui::AppWindowBase*>(h.root());
  w->resize(size);
  w->shell()->set_signed_in(true);
  if (!h.show_and_wait()) {
    state.SkipWithError("the window was not shown");
    return nullptr;
  }
  w->call()->set_call_peer_name(QStringLiteral("Анна Смирнова"));
  w->call()->set_call_peer_letter(QStringLiteral("А"));
  w->call()->set_call_status_text(QStringLiteral("00:42"));
  w->call()->set_call_state(call_state);
  QTest::qWait(200);
  return w;
}

void RingFrames(benchmark::State& state) {
  QmlHarness h;
  auto* w = call_window(state, h, QSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))),
                        QStringLiteral("connected"));
  if (!w) return;

  std::vector<double> frames;
  QElapsedTimer frame;
  QObject::connect(w, &QQuickWindow::beforeSynchronizing, w, [&] { frame.start(); }, Qt::DirectConnection);
  QObject::connect(
      w, &QQuickWindow::frameSwapped, w,
      [&] {
        if (frame.isValid()) frames.push_back(static_cast<double>(frame.nsecsElapsed()) / 1e6);
        frame.invalidate();
      },
      Qt::DirectConnection);
  // A voice's levels: loud and quiet syllables, pauses.
  const float levels[] = {0.1f, 0.7f, 0.4f, 0.9f, 0.0f, 0.55f, 0.2f, 1.0f, 0.3f, 0.0f, 0.8f, 0.6f};
  size_t i = 0;
  for (auto _ : state) {
    w->call()->set_call_level(levels[i++ % std::size(levels)]);
    QTest::qWait(160);
  }
  // Let the ring's last animation end and the screen go before the window does: an
  // animation left running on a destroyed item would fire into the next window's run.
  w->call()->set_call_state(QString());
  QTest::qWait(400);
  if (frames.empty()) {
    state.SkipWithError("no frame was drawn");
    return;
  }
  std::sort(frames.begin(), frames.end());
  auto at = [&](double q) { return frames[std::min(frames.size() - 1, static_cast<size_t>(q * frames.size()))]; };
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["p50_ms"] = at(0.50);
  state.counters["p95_ms"] = at(0.95);
  state.counters["max_ms"] = frames.back();
}
BENCHMARK(RingFrames)->Args({1100, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();

// A call error of 1 MB (one unbroken word, or many short lines) while the call rings: the toast
// shows the text as the program bounds it. Each iteration puts the text up and takes it down;
// the time to the frame that shows it is reported (goal: under 50 ms).
void HugeCallErrorToast(benchmark::State& state) {
  QmlHarness h;
  auto* w = call_window(state, h, QSize(1100, 720), QStringLiteral("incoming"));
  if (!w) return;
  std::string error;
  for (std::size_t i = 0; error.size() < (1u << 20); ++i) error += state.range(0) ? "Ошибка\n" : "Я";
  const QString shown = QString::fromStdString(zz::shell::bounded_toast_text(error));

  // From the text's arrival to the swap of the frame that shows it: the text's layout (in the
  // polish before the frame) included.
  std::vector<double> frames;
  QElapsedTimer shown_at;
  QObject::connect(
      w, &QQuickWindow::frameSwapped, w,
      [&] {
        if (shown_at.isValid()) frames.push_back(static_cast<double>(shown_at.nsecsElapsed()) / 1e6);
        shown_at.invalidate();
      },
      Qt::DirectConnection);
  for (auto _ : state) {
    shown_at.start();
    w->shell()->set_toast_text(shown);
    QTest::qWait(100);
    w->shell()->set_toast_text(QString());
    QTest::qWait(50);
  }
  w->call()->set_call_state(QString());
  QTest::qWait(400);
  if (frames.empty()) {
    state.SkipWithError("no frame was drawn");
    return;
  }
  std::sort(frames.begin(), frames.end());
  state.counters["shown_chars"] = static_cast<double>(shown.size());
  state.counters["max_ms"] = frames.back();
  state.counters["p50_ms"] = frames[frames.size() / 2];
}
BENCHMARK(HugeCallErrorToast)->Arg(0)->Arg(1)->ArgNames({"lines"})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
