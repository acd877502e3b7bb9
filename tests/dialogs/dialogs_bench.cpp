// The picker under load: opening it on 10 000 rows (to its first frame), pages of rows added
// to it while shown, and scrolling it frame by frame under the software renderer; the frame times' 95th percentile is reported
// as a counter (goal: 16 ms), measured, not asserted, since the machine may be shared.
// Run by hand: build/tests/dialogs/dialogs_bench

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "dialogs/dialog_fixture.h"
#include "zz_qml_plugins.h"

namespace {

using zz::test::DialogFixture;

void fill(DialogFixture& f) {
  f.app.chats()->set_picker_mode(QStringLiteral("group"));
  f.app.chats()->set_picker_title(QStringLiteral("Новая группа"));
  f.app.chats()->set_picker_multi(true);
  f.app.chats()->set_picker_ok_text(QStringLiteral("Создать группу"));
  f.rows.set_rows(zz::test::numbered_rows(10000), QStringLiteral("id"));
}

void OpenPickerOn10000Rows(benchmark::State& state) {
  DialogFixture f;
  fill(f);
  for (auto _ : state) {
    if (!f.load("PickerDialog", {1100, 720})) {
      state.SkipWithError("the picker did not load");
      return;
    }
  }
}
BENCHMARK(OpenPickerOn10000Rows)->Unit(benchmark::kMillisecond);

// What a person waits for: the window is up and its engine has the picker's types; the
// picker is made over it on `range(0)` rows and drawn once. The fresh-engine figure above
// adds the engine, the module loading and the window's first show. A screenful of rows (12)
// and 10 000 rows should cost the same: only the rows in view are made.
void OpenPickerInAShownWindow(benchmark::State& state) {
  DialogFixture f;
  fill(f);
  f.rows.set_rows(zz::test::numbered_rows(static_cast<int>(state.range(0))), QStringLiteral("id"));
  zz::test::QmlHarness h;
  if (!h.load_text("import QtQuick\nItem {}", {}, {1100, 720}) || !h.show_and_wait()) {
    state.SkipWithError("no window");
    return;
  }
  QQmlComponent picker(&h.engine(), QUrl(QStringLiteral("qrc:/qt/qml/Zazi/Dialogs/PickerDialog.qml")));
  auto open = [&] {
    auto* item = qobject_cast<QQuickItem*>(
        zz::test::QmlHarness::create_offering(picker, zz::test::window_parts(f.app)));
    if (!item) return item;
    item->setParentItem(h.content_item());
    h.window()->grabWindow();
    return item;
  };
  // Once untimed: a running window has its fonts and singletons already.
  delete open();
  for (auto _ : state) {
    QQuickItem* item = open();
    if (!item) {
      state.SkipWithError(picker.errorString().toStdString().c_str());
      return;
    }
    state.PauseTiming();
    delete item;
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(OpenPickerInAShownWindow)->Arg(0)->Arg(12)->Arg(10000)->Unit(benchmark::kMillisecond);

// The rows of a long list arriving as the program adds them while the picker is shown: a
// page of 500 rows inserted after the rows there (one insertion each), then the frame drawn;
// timed per page from the first insertion to the frame, up to 100 000 rows.
void AddPageToShownPicker(benchmark::State& state) {
  DialogFixture f;
  fill(f);
  f.rows.clear();
  f.rows.set_rows(zz::test::numbered_rows(500), QStringLiteral("id"));
  if (!f.load("PickerDialog", {1100, 720})) {
    state.SkipWithError("the picker did not load");
    return;
  }
  const QVector<QVariantMap> all = zz::test::numbered_rows(100000);
  int next = 500;
  for (auto _ : state) {
    if (next >= all.size()) {
      state.PauseTiming();
      f.rows.set_rows(all.mid(0, 500), QStringLiteral("id"));
      f.h->window()->grabWindow();
      next = 500;
      state.ResumeTiming();
    }
    for (int i = 0; i < 500; ++i, ++next) f.rows.insert_row(next, all[next]);
    f.h->window()->grabWindow();
  }
  state.counters["rows"] = f.rows.count();
}
BENCHMARK(AddPageToShownPicker)->Unit(benchmark::kMillisecond);

void ScrollPicker(benchmark::State& state) {
  DialogFixture f;
  fill(f);
  if (!f.load("PickerDialog", {1100, 720})) {
    state.SkipWithError("the picker did not load");
    return;
  }
  QQuickItem* list = f.find("picker_list");
  std::vector<double> frames;
  qreal y = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    y += 56 * 3 + 17;
    list->setProperty("contentY", y);
    f.h->window()->grabWindow();
    frames.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
  }
  if (!frames.empty()) {
    std::sort(frames.begin(), frames.end());
    state.counters["p95_ms"] = frames[std::min(frames.size() - 1, frames.size() * 95 / 100)];
  }
}
BENCHMARK(ScrollPicker)->Unit(benchmark::kMillisecond);

}  // namespace
