// The message item as a list delegate under load: a mixed page of 50 messages created, laid
// out and drawn in a list that shows them all, a 5 000-row list paged through, one message
// of an enormous text drawn, and one message with 10 000 reactions (of one emoji, and of as
// many), its row made by the messages feature, shown and drawn (against 50 ms).
// Run by hand: build/tests/bubble/bubble_bench

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bubble_fixture.h"
#include "main_window/app_window_base.h"
#include "main_window/messages_part.h"
#include "main_window/row_list_model.h"
#include "messages/message_row.h"
#include "messages/message_row_samples.h"
#include "support/inert_root_view.h"
#include "support/qml_harness.h"
#include "zz_qml_plugins.h"

namespace {

using zz::test::mixed_row;
using zz::test::QmlHarness;

QVector<QVariantMap> mixed_rows(int n, int first = 0) {
  QVector<QVariantMap> rows;
  for (int i = first; i < first + n; ++i) rows.push_back(mixed_row(i));
  return rows;
}

// A list of message items as the window's list holds them, `height` px high, in a window of
// 500 × 800 (a taller list makes every row of a page at once; the frame drawn stays a
// window's).
struct BubbleList {
  explicit BubbleList(int height) {
    ok = h.load_text(R"(
import QtQuick
import Zazi.Bubble
ListView {
    delegate: MessageItem {
        width: ListView.view.width
    }
})",
                     {}, QSize(500, 800)) &&
         h.show_and_wait();
    if (!ok) return;
    h.root()->setProperty("height", height);
    h.root()->setProperty("model", QVariant::fromValue(static_cast<QObject*>(&model)));
  }
  ~BubbleList() {
    if (h.root()) h.root()->setProperty("model", QVariant());
  }
  void settle() const {
    QCoreApplication::processEvents();
    h.window()->grabWindow();
    QCoreApplication::processEvents();
  }
  // Delegates the list holds now.
  int rows_made() const {
    auto* content = h.root()->property("contentItem").value<QQuickItem*>();
    return content ? static_cast<int>(content->childItems().size()) : 0;
  }
  QmlHarness h;
  zz::ui::RowListModel model;
  bool ok = false;
};

// The cost of showing a chat's first page: every delegate made and laid out, one frame drawn.
void MixedPageOfFifty(benchmark::State& state) {
  BubbleList list(20000);
  if (!list.ok) {
    state.SkipWithError("no list");
    return;
  }
  const QVector<QVariantMap> page = mixed_rows(50);
  for (auto _ : state) {
    state.PauseTiming();
    list.model.clear();
    list.settle();
    state.ResumeTiming();
    list.model.set_rows(page, QStringLiteral("id"));
    list.settle();
  }
  state.counters["rows_made"] = list.rows_made();
}
BENCHMARK(MixedPageOfFifty)->Unit(benchmark::kMillisecond);

// One screen of a long history after another, as a reader paging through it.
void PageThroughFiveThousand(benchmark::State& state) {
  BubbleList list(800);
  if (!list.ok) {
    state.SkipWithError("no list");
    return;
  }
  list.model.set_rows(mixed_rows(5000), QStringLiteral("id"));
  list.settle();
  int at = 0;
  for (auto _ : state) {
    at = (at + 125) % 5000;
    QMetaObject::invokeMethod(list.h.root(), "positionViewAtIndex", Q_ARG(int, at), Q_ARG(int, 0));
    list.settle();
  }
}
BENCHMARK(PageThroughFiveThousand)->Unit(benchmark::kMillisecond);

// One message whose text is `chars` letters, every `word`-th followed by a space (0: one
// unbroken word), shown in an empty chat: the frame that draws it. Its row comes from the row
// producer; with `raw` set the row carries the whole text instead, as the producer once gave it
// (too slow for the smoke run above some 20 000 letters: a lone word of half a million letters
// took most of a minute).
void EnormousText(benchmark::State& state) {
  const auto chars = static_cast<int>(state.range(0));
  const auto word = static_cast<int>(state.range(1));
  const bool raw = state.range(2) != 0;
  BubbleList list(800);
  if (!list.ok) {
    state.SkipWithError("no list");
    return;
  }
  QString text;
  text.reserve(chars + chars / 4);
  for (int i = 1; i <= chars; ++i) {
    text += QChar(0x042F);
    if (word > 0 && i % word == 0) text += QLatin1Char(' ');
  }
  zz::model::MessageEntry e;
  e.id = "long";
  e.kind = "text";
  e.time_text = "12:34";
  e.text = text.toStdString();
  QVariantMap row = zz::test::produced_row(e);
  if (raw) row.insert(QStringLiteral("text"), text);
  for (auto _ : state) {
    state.PauseTiming();
    list.model.clear();
    list.settle();
    state.ResumeTiming();
    list.model.set_rows({row}, QStringLiteral("id"));
    list.settle();
  }
  state.counters["shown_chars"] = static_cast<double>(row.value(QStringLiteral("text")).toString().size());
}
BENCHMARK(EnormousText)
    ->ArgNames({"chars", "word", "raw"})
    ->Args({524288, 0, 0})
    ->Args({524288, 7, 0})
    ->Args({4000, 0, 0})
    ->Args({20000, 0, 1})
    ->Unit(benchmark::kMillisecond);

// The reactions of a text message as the service may send them: `n` entries, each by a user of
// its own, of `kinds` emoji in turn (one: ten thousand people gave the same 👍).
zz::model::MessageEntry message_with_reactions(int n, int kinds) {
  zz::model::MessageEntry e;
  e.id = "r1";
  e.chat_id = "c1";
  e.sender_id = "anna";
  e.sender_name = "Анна";
  e.kind = "text";
  e.text = "Сколько реакций";
  e.time_text = "10:20";
  for (int i = 0; i < n; ++i)
    e.reactions.push_back(
        {kinds == 1 ? std::string("👍") : "e" + std::to_string(i % kinds), {"user-" + std::to_string(i)}});
  return e;
}

// The program's sample rows, which its window makes once, out of sight, after its first frame
// (app::schedule_row_warm_up), so that no chat later makes a component for the first time.
QVector<QVariantMap> sample_rows() {
  zz::ui::AppWindowBase window;
  zz::test::InertRootView view(&window);
  view.set_message_model(zz::messages::message_row_samples());
  QVector<QVariantMap> rows;
  for (int i = 0; i < window.messages()->message_model()->count(); ++i)
    rows.push_back(window.messages()->message_model()->row(i));
  return rows;
}

// One message with many reactions (Args: entries, emoji kinds) put into an empty list and drawn,
// after the list has made the program's sample rows as the program's window does: each frame,
// and the row producer's time for the message (on the window thread in the program, when the
// reactions arrive), against 50 ms.
void ReactionsOnOneMessage(benchmark::State& state) {
  BubbleList list(800);
  if (!list.ok) {
    state.SkipWithError("no list");
    return;
  }
  list.model.set_rows(sample_rows(), QStringLiteral("id"));
  list.settle();
  const zz::model::MessageEntry entry = message_with_reactions(static_cast<int>(state.range(0)),
                                                               static_cast<int>(state.range(1)));
  zz::messages::RowContext context;
  context.own_user_id = "user-7";
  QElapsedTimer produced;
  produced.start();
  const zz::window::MessageRow typed = zz::messages::format_message_row(context, entry, false);
  const double produce_ms = static_cast<double>(produced.nsecsElapsed()) / 1e6;
  const QVariantMap row = zz::test::produced_row(entry, context);
  std::vector<double> frames;
  for (auto _ : state) {
    state.PauseTiming();
    list.model.clear();
    list.settle();
    state.ResumeTiming();
    QElapsedTimer timer;
    timer.start();
    list.model.set_rows({row}, QStringLiteral("id"));
    list.settle();
    frames.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(frames.begin(), frames.end());
  if (!frames.empty()) {
    state.counters["frame_ms_median"] = frames[frames.size() / 2];
    state.counters["frame_ms_max"] = frames.back();
    state.counters["frames_over_50ms"] =
        static_cast<double>(std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 50.0; }));
  }
  state.counters["row_produced_ms"] = produce_ms;
  state.counters["chips"] = static_cast<double>(typed.reactions.size());
  if (typed.reactions.empty() || (state.range(1) == 1 && typed.reactions[0].count != state.range(0)))
    state.SkipWithError("the reactions are not one chip per emoji with its users counted");
}
BENCHMARK(ReactionsOnOneMessage)
    ->ArgNames({"entries", "emoji"})
    ->Args({10000, 1})
    ->Args({10000, 10000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
