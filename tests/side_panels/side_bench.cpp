// Frame cost of the side lists under the software renderer, as Google Benchmark figures:
// one wheel notch of the chat list at 100 and at 10 000 chats, the contact list at 10 000,
// and a refill of 10 000 chats that changes one row (as maps straight into the model, and as
// typed rows through the window's view, as the program writes it), and a new message's row. Each iteration is timed from the change
// to the frame that shows it (manual time); one frame at 60 Hz is 16 ms. CTest runs it once
// as a smoke test; the figures are printed, never checked.

#include <benchmark/benchmark.h>

#include <time.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QVariantMap>
#include <QVector>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/profile.h"
#include "app/window_setup.h"
#include "chats/chat_info_panel.h"
#include "chats/lists.h"
#include "main_window/app_window_base.h"
#include "main_window/chats_part.h"
#include "main_window/row_list_model.h"
#include "main_window/shell_part.h"
#include "support/inert_root_view.h"
#include "support/qml_harness.h"
#include "zz_qml_plugins.h"

namespace {

using zz::test::QmlHarness;

QVector<QVariantMap> chat_rows(int n, int changed = -1) {
  QVector<QVariantMap> rows;
  rows.reserve(n);
  for (int i = 0; i < n; ++i)
    rows.push_back({{"id", QStringLiteral("chat-%1").arg(i)},
                    {"kind", i % 3 ? QStringLiteral("private") : QStringLiteral("group")},
                    {"letter", QStringLiteral("Ч")},
                    {"preview", i == changed ? QStringLiteral("изменено") : QStringLiteral("последнее сообщение %1").arg(i)},
                    {"time", QStringLiteral("12:%1").arg(i % 60, 2, 10, QChar(u'0'))},
                    {"title", QStringLiteral("Чат номер %1").arg(i)},
                    {"avatar", QString()},
                    {"unread", i % 7},
                    {"has_avatar", false},
                    {"muted", i % 5 == 0}});
  return rows;
}

QVector<QVariantMap> contact_rows(int n) {
  QVector<QVariantMap> rows;
  rows.reserve(n);
  for (int i = 0; i < n; ++i)
    rows.push_back({{"id", QStringLiteral("u-%1").arg(i)}, {"letter", QStringLiteral("К")},
                    {"title", QStringLiteral("Контакт %1").arg(i)}, {"subtitle", QStringLiteral("был(а) недавно")},
                    {"avatar", QString()}, {"has_avatar", false}, {"marked", i % 4 == 0}});
  return rows;
}

// The program's window, signed in, on one side tab.
struct SideBenchWindow {
  QmlHarness h;
  zz::ui::AppWindowBase* w = nullptr;

  bool open(int tab) {
    if (!h.load(zz::app::root_component_url(), {}, {1100, 720})) return false;
    w = qobject_cast<zz::ui::AppWindowBase*>(h.root());
    if (!w) return false;
    w->shell()->set_signed_in(true);
    w->chats()->set_current_tab(tab);
    return h.show_and_wait();
  }
  QQuickItem* list(const char* panel) const {
    QQuickItem* p = h.find(QString::fromLatin1(panel));
    if (!p) return nullptr;
    for (const zz::test::ItemInfo& i : QmlHarness::walk(p))
      if (i.object_name == QLatin1String("side_list_view")) return i.item;
    return nullptr;
  }
  // Seconds from `change` to the next swapped frame.
  double frame_after(const std::function<void()>& change) {
    bool swapped = false;
    auto c = QObject::connect(h.window(), &QQuickWindow::frameSwapped, h.window(), [&swapped] { swapped = true; });
    QElapsedTimer t;
    t.start();
    change();
    h.window()->requestUpdate();
    QmlHarness::wait_until([&swapped] { return swapped; }, 2000);
    QObject::disconnect(c);
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
  }
};

// One wheel notch (72 px) per iteration, down a long list and back to the top.
void scroll(benchmark::State& state, int tab, const char* panel) {
  SideBenchWindow win;
  if (!win.open(tab)) {
    state.SkipWithError("the window did not open");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  if (tab == 0)
    win.w->chats()->chat_model()->set_rows(chat_rows(n), QStringLiteral("id"));
  else
    win.w->chats()->contact_model()->set_rows(contact_rows(n), QStringLiteral("id"));
  QQuickItem* view = win.list(panel);
  if (!view) {
    state.SkipWithError("no list");
    return;
  }
  win.frame_after([] {});
  double y = 0;
  for (auto _ : state) {
    const double end = view->property("contentHeight").toDouble() - view->height();
    y = y + 72 > end ? 0 : y + 72;
    state.SetIterationTime(win.frame_after([&] { view->setProperty("contentY", y); }));
  }
  state.counters["rows"] = n;
}

void BM_ChatListWheelNotch(benchmark::State& state) { scroll(state, 0, "chats_panel"); }
void BM_ContactListWheelNotch(benchmark::State& state) { scroll(state, 1, "contacts_panel"); }

// A refill of the whole list with one changed row in view.
void BM_ChatListRefillOneChangedRow(benchmark::State& state) {
  SideBenchWindow win;
  if (!win.open(0)) {
    state.SkipWithError("the window did not open");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  const QVector<QVariantMap> plain = chat_rows(n);
  const QVector<QVariantMap> changed = chat_rows(n, 3);
  win.w->chats()->chat_model()->set_rows(plain, QStringLiteral("id"));
  win.frame_after([] {});
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    state.SetIterationTime(
        win.frame_after([&] { win.w->chats()->chat_model()->set_rows(flip ? changed : plain, QStringLiteral("id")); }));
  }
  state.counters["rows"] = n;
}

// The same refill as the program writes it: typed rows through the window's view, which
// compares them with the rows it wrote last and converts only the changed one.
using BenchView = zz::test::InertRootView;

std::vector<zz::window::ChatRow> typed_chat_rows(int n, int changed = -1) {
  std::vector<zz::window::ChatRow> rows;
  rows.reserve(static_cast<std::size_t>(n));
  for (const QVariantMap& m : chat_rows(n, changed)) {
    zz::window::ChatRow r;
    r.id = m.value("id").toString().toStdString();
    r.kind = m.value("kind").toString().toStdString();
    r.letter = m.value("letter").toString().toStdString();
    r.preview = m.value("preview").toString().toStdString();
    r.time = m.value("time").toString().toStdString();
    r.title = m.value("title").toString().toStdString();
    r.unread = m.value("unread").toInt();
    r.muted = m.value("muted").toBool();
    rows.push_back(std::move(r));
  }
  return rows;
}

void BM_ChatListTypedRefillOneChangedRow(benchmark::State& state) {
  SideBenchWindow win;
  if (!win.open(0)) {
    state.SkipWithError("the window did not open");
    return;
  }
  BenchView view(win.w);
  const int n = static_cast<int>(state.range(0));
  const auto plain = typed_chat_rows(n);
  const auto changed = typed_chat_rows(n, 3);
  view.set_chat_model(plain);
  win.frame_after([] {});
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    state.SetIterationTime(win.frame_after([&] { view.set_chat_model(flip ? changed : plain); }));
  }
  state.counters["rows"] = n;
}

// A new message: a row far down changes and moves to the top, as the chat list writes it.
void BM_ChatListTypedNewMessageRow(benchmark::State& state) {
  SideBenchWindow win;
  if (!win.open(0)) {
    state.SkipWithError("the window did not open");
    return;
  }
  BenchView view(win.w);
  const int n = static_cast<int>(state.range(0));
  auto rows = typed_chat_rows(n);
  view.set_chat_model(rows);
  win.frame_after([] {});
  int k = 0;
  for (auto _ : state) {
    const std::size_t from = static_cast<std::size_t>((++k * 7919) % n);
    rows[from].preview = "новое " + std::to_string(k);
    std::rotate(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(from),
                rows.begin() + static_cast<std::ptrdiff_t>(from) + 1);
    state.SetIterationTime(win.frame_after([&] { view.set_chat_model(rows); }));
  }
  state.counters["rows"] = n;
}

// Large texts as the window is given them, from the change to the frame that shows them, and
// the longest of the ten frames after (a text laid out anew on every frame shows there):
// - a group's profile panel opened on a 5 MB description, of words (arg 0) or one unbroken
//   word (arg 1), as the panel's producer bounds it (chats::shown_description);
// - the chat list's first row given a last message of one unbroken megabyte word (arg 2), as
//   the row producer bounds it (chats::make_chat_row).
// With ZZ_BENCH_UNBOUNDED=1 the same texts go in whole, as they did before the bounds (they
// take seconds, so the smoke run leaves them out).
bool unbounded() {
  const char* v = std::getenv("ZZ_BENCH_UNBOUNDED");
  return v && std::string(v) == "1";
}

std::string five_megabytes(bool one_word) {
  if (one_word) return std::string(5'000'000, 'x');
  std::string words;
  while (words.size() < 5'000'000) words += "описание клуба ";
  return words;
}

void BM_LargeText(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  SideBenchWindow win;
  if (!win.open(0)) {
    state.SkipWithError("the window did not open");
    return;
  }
  BenchView view(win.w);
  auto rows = typed_chat_rows(100);
  view.set_chat_model(rows);
  win.frame_after([] {});
  std::string shown;
  if (which < 2) {
    const std::string description = five_megabytes(which == 1);
    shown = unbounded() ? description : zz::chats::shown_description(description);
  } else {
    zz::model::ChatEntry chat;
    chat.id = rows[0].id;
    chat.title = "Чат номер 0";
    chat.preview = std::string(1'000'000, 'x');
    zz::window::ChatRow row = zz::chats::make_chat_row(chat, nullptr);
    if (unbounded()) row.preview = chat.preview;
    rows[0] = std::move(row);
  }
  const auto plain_rows = typed_chat_rows(100);
  for (auto _ : state) {
    state.SetIterationTime(win.frame_after([&] {
      if (which < 2) {
        win.w->chats()->set_profile_is_group_or_channel(true);
        win.w->chats()->set_profile_description(QString::fromStdString(shown));
        win.w->chats()->set_profile_panel_open(true);
      } else {
        view.set_chat_model(rows);
      }
    }));
    state.PauseTiming();
    if (which < 2) {
      win.w->chats()->set_profile_panel_open(false);
      win.w->chats()->set_profile_description(QString());
    } else {
      view.set_chat_model(plain_rows);
    }
    win.frame_after([] {});
    state.ResumeTiming();
  }
  state.counters["shown_chars"] = static_cast<double>(which < 2 ? shown.size() : rows[0].preview.size());
}

// The full text view of the same descriptions (arg 0: words, arg 1: one unbroken word), as
// the window thread meets it: the view opened, to its frame; its pieces (made by
// chats::text_pieces on a worker in the program, timed apart as pieces_ms) handed to the open
// view a portion a turn (chats::piece_portions), each to its frame; ten page scrolls and the jump to the end; all the letters
// of the piece in sight selected and copied; and the panel closed. Each figure is the step's frame in wall time and this thread's
// processor time (which a busy machine stretches less); the iteration time is the longest.
double thread_cpu_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void BM_FullText(benchmark::State& state) {
  SideBenchWindow win;
  if (!win.open(0)) {
    state.SkipWithError("the window did not open");
    return;
  }
  BenchView view(win.w);
  const std::string description = five_megabytes(state.range(0) == 1);
  QElapsedTimer made;
  made.start();
  const std::vector<zz::window::TextPieceRow> pieces = zz::chats::text_pieces(description);
  state.counters["pieces_ms"] = static_cast<double>(made.nsecsElapsed()) / 1e6;
  state.counters["pieces"] = static_cast<double>(pieces.size());
  const std::vector<std::size_t> ends = zz::chats::piece_portions(pieces);
  const auto portion = [&](std::size_t n) {
    return std::vector<zz::window::TextPieceRow>(pieces.begin() + static_cast<std::ptrdiff_t>(n == 0 ? 0 : ends[n - 1]),
                                                 pieces.begin() + static_cast<std::ptrdiff_t>(ends[n]));
  };
  std::vector<double> rows_set;        // the call that hands the first portion over, within `shown`
  std::vector<double> rest, rest_cpu;  // the worst of the other portions' turns
  std::vector<double> open, shown, scroll, select, close, open_cpu, shown_cpu, scroll_cpu, select_cpu, close_cpu;
  // One step to its frame: wall and processor ms.
  const auto step = [&](std::vector<double>& wall, std::vector<double>& cpu, const std::function<void()>& change) {
    const double c = thread_cpu_ms();
    wall.push_back(win.frame_after(change) * 1e3);
    cpu.push_back(thread_cpu_ms() - c);
    return wall.back();
  };
  for (auto _ : state) {
    win.w->chats()->set_profile_is_group_or_channel(true);
    win.w->chats()->set_profile_description(QString::fromStdString(zz::chats::shown_description(description)));
    win.w->chats()->set_profile_description_cut(true);
    win.w->chats()->set_profile_panel_open(true);
    win.frame_after([] {});
    // The view opens at once; its pieces come in a later turn, from the worker.
    double longest = step(open, open_cpu, [&] {
      view.set_full_text_title("Описание");
      view.set_full_text_open(true);
    });
    // As the program hands them over: the first portion, then each of the rest in a turn.
    longest = std::max(longest, step(shown, shown_cpu, [&] {
                         QElapsedTimer t;
                         t.start();
                         view.set_full_text_rows(portion(0));
                         rows_set.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
                       }));
    double worst_rest = 0, worst_rest_cpu = 0;
    for (std::size_t n = 1; n < ends.size(); ++n) {
      std::vector<double> w, c;
      step(w, c, [&] { view.insert_full_text_rows_rows(static_cast<int>(ends[n - 1]), portion(n)); });
      worst_rest = std::max(worst_rest, w[0]);
      worst_rest_cpu = std::max(worst_rest_cpu, c[0]);
    }
    rest.push_back(worst_rest);
    rest_cpu.push_back(worst_rest_cpu);
    longest = std::max(longest, worst_rest);
    QQuickItem* list = win.h.find(QStringLiteral("full_text_list"));
    if (!list || list->property("count").toInt() != static_cast<int>(pieces.size())) {
      state.SkipWithError("the full text view does not list the pieces");
      return;
    }
    double worst_scroll = 0, worst_scroll_cpu = 0;
    for (int i = 0; i <= 10; ++i) {
      std::vector<double> w, c;
      step(w, c, [&] {
        if (i == 10)
          QMetaObject::invokeMethod(list, "positionViewAtEnd");
        else
          list->setProperty("contentY", list->property("contentY").toDouble() + list->height() * 0.9);
      });
      worst_scroll = std::max(worst_scroll, w[0]);
      worst_scroll_cpu = std::max(worst_scroll_cpu, c[0]);
    }
    scroll.push_back(worst_scroll);
    scroll_cpu.push_back(worst_scroll_cpu);
    longest = std::max(longest, worst_scroll);
    QQuickItem* piece = win.h.find(QStringLiteral("full_text_piece"));
    longest = std::max(longest, step(select, select_cpu, [&] {
                         if (!piece) return;
                         QMetaObject::invokeMethod(piece, "selectAll");
                         QMetaObject::invokeMethod(piece, "copy");
                       }));
    longest = std::max(longest, step(close, close_cpu, [&] {
                         view.set_full_text_open(false);
                         view.set_full_text_rows({});
                         win.w->chats()->set_profile_panel_open(false);
                       }));
    state.SetIterationTime(longest / 1e3);
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["open_ms"] = median(open);
  state.counters["open_cpu_ms"] = median(open_cpu);
  state.counters["pieces_shown_ms"] = median(shown);
  state.counters["pieces_shown_cpu_ms"] = median(shown_cpu);
  state.counters["scroll_max_ms"] = median(scroll);
  state.counters["scroll_max_cpu_ms"] = median(scroll_cpu);
  state.counters["select_copy_ms"] = median(select);
  state.counters["select_copy_cpu_ms"] = median(select_cpu);
  state.counters["close_ms"] = median(close);
  state.counters["close_cpu_ms"] = median(close_cpu);
  // The worst step of each phase over all iterations, and the first opening apart (it may
  // make the view's components): the goal is every step within a frame's budget.
  const auto worst_of = [](const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
  };
  state.counters["open_first_ms"] = open.empty() ? 0.0 : open.front();
  state.counters["open_first_cpu_ms"] = open_cpu.empty() ? 0.0 : open_cpu.front();
  state.counters["open_worst_ms"] = worst_of(open);
  state.counters["open_worst_cpu_ms"] = worst_of(open_cpu);
  state.counters["pieces_shown_first_ms"] = shown.empty() ? 0.0 : shown.front();
  state.counters["pieces_shown_first_cpu_ms"] = shown_cpu.empty() ? 0.0 : shown_cpu.front();
  state.counters["pieces_shown_worst_ms"] = worst_of(shown);
  state.counters["pieces_shown_worst_cpu_ms"] = worst_of(shown_cpu);
  state.counters["rest_portion_worst_ms"] = worst_of(rest);
  state.counters["rest_portion_worst_cpu_ms"] = worst_of(rest_cpu);
  state.counters["portions"] = static_cast<double>(ends.size());
  state.counters["rows_set_first_ms"] = rows_set.empty() ? 0.0 : rows_set.front();
  state.counters["rows_set_ms"] = median(rows_set);
  state.counters["scroll_worst_ms"] = worst_of(scroll);
  state.counters["scroll_worst_cpu_ms"] = worst_of(scroll_cpu);
  state.counters["select_copy_worst_ms"] = worst_of(select);
  state.counters["select_copy_worst_cpu_ms"] = worst_of(select_cpu);
  state.counters["close_worst_ms"] = worst_of(close);
  state.counters["close_worst_cpu_ms"] = worst_of(close_cpu);
  double worst = 0, worst_cpu = 0;
  for (const auto* v : {&open, &shown, &rest, &scroll, &select, &close}) worst = std::max(worst, worst_of(*v));
  for (const auto* v : {&open_cpu, &shown_cpu, &rest_cpu, &scroll_cpu, &select_cpu, &close_cpu})
    worst_cpu = std::max(worst_cpu, worst_of(*v));
  state.counters["worst_ms"] = worst;
  state.counters["worst_cpu_ms"] = worst_cpu;
}

// The group edit form opened over the group info of a 5 MB description (arg 0: words, arg 1:
// one unbroken word), as the account writes it (ProfileActions::open_group_form): the form's
// field gets the description's beginning (account::edit_field_text), the form shares the
// whole text (not timed here: no copy is made). Timed from the writes to the frame that shows
// the form; closed between iterations.
void BM_EditFormOpening(benchmark::State& state) {
  SideBenchWindow win;
  if (!win.open(0)) {
    state.SkipWithError("the window did not open");
    return;
  }
  BenchView view(win.w);
  const auto description = std::make_shared<const std::string>(five_megabytes(state.range(0) == 1));
  win.w->chats()->set_profile_is_group_or_channel(true);
  win.w->chats()->set_profile_description(QString::fromStdString(zz::chats::shown_description(*description)));
  win.w->chats()->set_profile_description_cut(true);
  win.w->chats()->set_profile_panel_open(true);
  win.frame_after([] {});
  std::vector<double> open;
  for (auto _ : state) {
    open.push_back(win.frame_after([&] {
      view.set_edit_form_kind("group");
      view.set_edit_form_name("Клуб");
      view.set_edit_form_username("");
      view.set_edit_form_bio(std::string(zz::account::edit_field_text(*description)));
      view.set_edit_form_error("");
      view.set_edit_form_busy(false);
      view.set_edit_form_open(true);
    }));
    state.SetIterationTime(open.back());
    state.PauseTiming();
    QQuickItem* form = win.h.find(QStringLiteral("edit_form_card"));
    if (!form || !form->isVisible()) {
      state.SkipWithError("the edit form did not show");
      return;
    }
    view.set_edit_form_open(false);
    win.frame_after([] {});
    state.ResumeTiming();
  }
  std::sort(open.begin(), open.end());
  state.counters["open_ms_median"] = open.empty() ? 0.0 : open[open.size() / 2] * 1e3;
  state.counters["open_ms_worst"] = open.empty() ? 0.0 : open.back() * 1e3;
}

BENCHMARK(BM_ChatListWheelNotch)->Arg(100)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContactListWheelNotch)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatListRefillOneChangedRow)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatListTypedRefillOneChangedRow)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeText)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FullText)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EditFormOpening)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ChatListTypedNewMessageRow)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
