// The chat view under load: a page of 50 older messages put in front of a list of 1 000 rows
// (the rows in view keep their place), and opening a pack of 200 stickers. Then the window's
// message list with the real message items over mixed rows of every kind: a chat of 50
// messages opened to its first drawn frame, a page of 50 older messages put in front of 5 000
// rows, a new message on 5 000 rows, and scrolling through 5 000 rows (software renderer; the
// last two report the 99th percentile of their frames).
// Run by hand: build/tests/chat_view/chat_view_bench

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bubble/bubble_fixture.h"
#include "chat_view/chat_view_fixture.h"
#include "zz_qml_plugins.h"

namespace {

using zz::test::ChatWindow;

// The window with the real message items in its list.
struct RealList {
  RealList() {
    if (!win.w) return;
    row = win.make_component("import Zazi.ChatView\nMessageListRow { app: test_window }");
    win.w->setProperty("messageListRow", QVariant::fromValue(row.get()));
  }
  ~RealList() {
    if (win.w) win.w->setProperty("messageListRow", QVariant::fromValue<QObject*>(nullptr));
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
    win.messages.reset_rows(history);
    win.settle();
    win.w->scroll_message_list_to_end();
    for (int i = 0; i < 3; ++i) win.settle();
  }
  ChatWindow win;
  std::unique_ptr<QQmlComponent> row;
};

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
    list.win.messages.clear();
    list.win.settle();
    state.ResumeTiming();
    list.win.messages.reset_rows(page);
    list.win.w->scroll_message_list_to_end();
    list.win.settle();  // the first frame drawn
  }
}
BENCHMARK(OpenChatOfFiftyMixed)->Unit(benchmark::kMillisecond);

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
    for (int i = 0; i < 50; ++i) list.win.messages.insert_row(i, older[i]);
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
      list.win.messages.append_row(row);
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
  win.w->set_emoji_panel_tab(1);
  for (auto _ : state) {
    state.PauseTiming();
    win.w->set_emoji_panel_open(false);
    win.stickers.clear();
    win.settle();
    state.ResumeTiming();
    win.w->set_emoji_panel_open(true);
    win.stickers.set_rows(rows);
    win.settle();
  }
}
BENCHMARK(OpenLargeStickerPack)->Unit(benchmark::kMillisecond);

}  // namespace
