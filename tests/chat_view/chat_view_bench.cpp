// The chat view under load: a page of 50 older messages put in front of a list of 1 000 rows
// (the rows in view keep their place), and opening a pack of 200 stickers.
// Run by hand: build/tests/chat_view/chat_view_bench

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "chat_view/chat_view_fixture.h"
#include "zz_qml_plugins.h"

namespace {

using zz::test::ChatWindow;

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
