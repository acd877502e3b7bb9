// Applying a theme while the settings tab and a chat of 1 000 messages are open: every themed
// colour of the window changes, the theme mark moves, and one frame of the whole window is
// drawn. The time per iteration is that frame's; the counters set it against the 16 ms of a
// 60 Hz frame. And the sessions card given the rows the account makes of a 20 000-session
// answer: making the rows, writing them into the empty card and drawing the frame, writing
// as many others in their place, and the reload after one of them ended.
// Run by hand: build/tests/settings/settings_bench

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "account/security.h"
#include "bubble/bubble_fixture.h"
#include "main_window/row_list_model.h"
#include "settings/settings_fixture.h"
#include "zz_qml_plugins.h"

namespace {

using zz::test::SettingsWindow;

constexpr double kFrameBudgetMs = 16.0;

void ApplyThemeWithSettingsAndLongChat(benchmark::State& state) {
  SettingsWindow win({1100, 720});
  if (!win.w || !win.show()) {
    state.SkipWithError("no window");
    return;
  }
  win.fill();
  zz::ui::RowListModel messages;
  QVector<QVariantMap> rows;
  for (int i = 0; i < 1000; ++i) rows.push_back(zz::test::mixed_row(i));
  messages.set_rows(rows, QStringLiteral("id"));
  win.w->messages()->set_message_model(&messages);
  win.w->messages()->set_open_chat_id(QStringLiteral("c1"));
  win.w->messages()->set_chat_title(QStringLiteral("Длинный разговор"));
  win.settle();
  QQuickItem* list = win.h.find("message_list");
  if (!win.h.find("settings_page") || !list || !list->isVisible() || list->property("count").toInt() != 1000) {
    state.SkipWithError("the settings page or the 1 000-row message list is not shown");
    win.w->messages()->set_message_model(nullptr);
    return;
  }

  const auto& themes = zz::model::theme_table();
  std::size_t next = 1;  // the window starts in the first theme
  std::vector<double> frames;
  for (auto _ : state) {
    const std::string_view theme_id = themes[next++ % themes.size()].id;
    const QString id = QString::fromUtf8(theme_id.data(), static_cast<qsizetype>(theme_id.size()));
    QElapsedTimer timer;
    timer.start();
    // As the program applies a choice: the colours, then the mark on the chosen option.
    zz::ui::ThemeColors::instance()->applyTheme(id);
    win.view->set_theme_id(id.toStdString());
    QCoreApplication::processEvents();
    win.w->grabWindow();
    frames.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }

  std::sort(frames.begin(), frames.end());
  if (!frames.empty()) {
    state.counters["frame_ms_median"] = frames[frames.size() / 2];
    state.counters["frame_ms_max"] = frames.back();
    state.counters["frames_over_16ms"] =
        static_cast<double>(std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > kFrameBudgetMs; }));
    state.counters["frames"] = static_cast<double>(frames.size());
  }
  zz::ui::ThemeColors::instance()->applyTheme(QStringLiteral("light"));
  win.view->set_theme_id("light");
  win.w->messages()->set_message_model(nullptr);
}
BENCHMARK(ApplyThemeWithSettingsAndLongChat)->Unit(benchmark::kMillisecond)->UseRealTime();

// The account's rows of a 20 000-session answer, as the sessions reply is turned into them.
void SessionRowsOfAnswer(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const nlohmann::json answer = zz::test::sessions_answer(n, "s");
  const std::time_t now = std::time(nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(zz::account::session_rows(answer, now));
}
BENCHMARK(SessionRowsOfAnswer)->Arg(20000)->Unit(benchmark::kMillisecond);

// How each iteration writes its list of `n` sessions.
enum class Write {
  kFill,     // into the empty card (emptied untimed before each)
  kReplace,  // over another list of as many
  kEndOne,   // the reload after one session ended: the same list less one in the middle, and back
};

// Each iteration writes a list of sessions with the sessions card in view and draws the frame.
void WriteSessions(benchmark::State& state, Write write) {
  SettingsWindow win({1100, 720});
  if (!win.w || !win.show()) {
    state.SkipWithError("no window");
    return;
  }
  win.fill();
  const int n = static_cast<int>(state.range(0));
  std::vector<zz::window::ListRow> lists[] = {zz::test::answered_sessions(n, "a"), zz::test::answered_sessions(n, "b")};
  if (write == Write::kEndOne) {
    lists[1] = lists[0];
    lists[1].erase(lists[1].begin() + n / 2);
  }
  win.reveal(win.h.find("settings_sessions_card"));
  win.view->set_session_rows(write == Write::kFill ? std::vector<zz::window::ListRow>{} : lists[1]);
  win.settle();
  std::size_t next = 0;
  std::vector<double> frames;
  for (auto _ : state) {
    if (write == Write::kFill) {
      state.PauseTiming();
      win.view->set_session_rows({});
      win.settle();
      state.ResumeTiming();
    }
    QElapsedTimer timer;
    timer.start();
    win.view->set_session_rows(lists[next++ % 2]);
    QCoreApplication::processEvents();
    win.w->grabWindow();
    frames.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  if (!win.h.find("session_row_0")) state.SkipWithError("no session row in view");
  std::sort(frames.begin(), frames.end());
  if (!frames.empty()) {
    state.counters["frame_ms_median"] = frames[frames.size() / 2];
    state.counters["frame_ms_max"] = frames.back();
  }
  win.view->set_session_rows({});
  win.settle();
}
void FillTwentyThousandSessions(benchmark::State& state) { WriteSessions(state, Write::kFill); }
void ReplaceTwentyThousandSessions(benchmark::State& state) { WriteSessions(state, Write::kReplace); }
void EndOneOfTwentyThousandSessions(benchmark::State& state) { WriteSessions(state, Write::kEndOne); }
BENCHMARK(FillTwentyThousandSessions)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReplaceTwentyThousandSessions)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EndOneOfTwentyThousandSessions)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
