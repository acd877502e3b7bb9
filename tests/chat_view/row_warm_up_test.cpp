// The rows the window makes out of sight after the start, as the program has it do it: the
// messages feature's sample rows through the window's typed view, one more at each turn of the
// event loop and then none, made with the list's real row. Between them they must make every
// component a chat's rows are built from (the bubble module's files but the item the list
// does not use), or the first chat opened makes the missing ones for the first time in its
// opening frame; they must make no more than one row at a turn, or the warm-up itself is
// the long frame; and a reader must hear nothing of them (they are in no tree it walks).

#include <QDir>
#include <QSet>
#include <chrono>
#include <set>
#include <utility>

#include "app/row_warm_up.h"
#include "chat_view/chat_view_fixture.h"
#include "messages/message_row_samples.h"
#include "support/alert_log.h"
#include "support/inert_root_view.h"

namespace zz::test {
namespace {

TEST(RowWarmUp, MakesEveryRowComponentOneRowATurnThenDropsThem) {
  AlertLog log;
  ChatWindow win({1100, 720}, false);
  ASSERT_NE(win.w, nullptr);
  std::unique_ptr<QQmlComponent> row = win.make_component(kMessageListRow);
  win.w->setProperty("messageListRow", QVariant::fromValue(row.get()));
  InertRootView view(win.w);
  QQuickItem* place = win.item("message_row_warm_up");
  ASSERT_NE(place, nullptr);

  const auto rows_in_place = [place] {
    int n = 0;
    for (QQuickItem* i : place->childItems()) n += i->objectName() == QLatin1String("message_list_row");
    return n;
  };

  const std::vector<window::MessageRow> samples = messages::message_row_samples();
  std::set<QString> made;      // the type of every item the warm-up made
  std::vector<int> rows_held;  // the rows held out of sight after each step
  // What a reader was told of the rows' items: matched while they live (made at this step or
  // the one before, whose items the step drops).
  QSet<QObject*> items, before;
  std::size_t events_seen = 0;
  QStringList told;
  const auto look_at_events = [&] {
    const std::vector<AlertLog::Event>& events = AlertLog::events();
    for (; events_seen < events.size(); ++events_seen)
      if (events[events_seen].exposed &&
          (items.contains(events[events_seen].object) || before.contains(events[events_seen].object)))
        told << QStringLiteral("%1 %2").arg(int(events[events_seen].type), 0, 16).arg(events[events_seen].name);
  };
  bool done = false;
  app::schedule_row_warm_up(
      win.h.window(), std::chrono::milliseconds(0), samples.size(),
      [&](std::size_t n) {
        view.set_message_row_samples({samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n)});
        rows_held.push_back(rows_in_place());
        before = std::exchange(items, {});
        // A delegate that adds properties to its type is a type of its own ("…_QMLTYPE_n").
        for (const ItemInfo& i : QmlHarness::walk(place)) {
          made.insert(i.type.section(QStringLiteral("_QML"), 0, 0));
          items.insert(i.item);
        }
        look_at_events();
      },
      [&] { done = true; });
  win.h.window()->update();
  ASSERT_TRUE(QmlHarness::wait_until([&] { return done; }));
  EXPECT_TRUE(told.isEmpty()) << told.join(", ").toStdString();

  std::vector<int> expected;
  for (int n = 1; n <= static_cast<int>(samples.size()); ++n) expected.push_back(n);
  expected.push_back(0);
  EXPECT_EQ(rows_held, expected);
  EXPECT_EQ(win.messages.count(), 0);  // the list's own rows are not touched

  const QStringList files = QDir(QString::fromStdString(source_dir() + "/ui/bubble")).entryList({"*.qml"});
  ASSERT_GE(files.size(), 10);
  for (const QString& file : files) {
    const QString type = file.chopped(4);
    // The row's own base types: every row is one, shown under the row's type name.
    if (type == QLatin1String("MessageItem") || type == QLatin1String("MessageFields")) continue;
    EXPECT_TRUE(made.count(type)) << type.toStdString() << " is not made by any sample row";
  }

  win.w->setProperty("messageListRow", QVariant::fromValue(win.row_component.get()));
}

// With a chat open (its list as wide as it is), at every text size and window width, each row
// out of sight is made at its list's width, as a row of the list is: a bubble made narrow and
// widened after (its texts wrapped at the narrow width first) re-entered its own width
// binding, reported as a binding loop at every start with a text size other than the default,
// and on a busy machine, where the warm-up still runs as a chat opens, at the default size too.
TEST(RowWarmUp, RowsAreMadeAtTheirListsWidthAtEveryTextSize) {
  for (const int size : {12, 14, 15, 16, 17, 21})
    for (const int window_width : {760, 900, 1100, 1600}) {
      SCOPED_TRACE(std::to_string(size) + " px, a window " + std::to_string(window_width) + " wide");
      ChatWindow win({window_width, 720}, true);
      ASSERT_NE(win.w, nullptr);
      std::unique_ptr<QQmlComponent> row = win.make_component(kMessageListRow);
      win.w->setProperty("messageListRow", QVariant::fromValue(row.get()));
      InertRootView view(win.w);
      win.w->account()->set_message_font_size(size);
      QQuickItem* place = win.item("message_row_warm_up");
      ASSERT_NE(place, nullptr);
      ASSERT_GT(place->width(), 200);
      QStringList widths;  // rows not as wide as the place, "row: width"
      const std::vector<window::MessageRow> samples = messages::message_row_samples();
      bool done = false;
      app::schedule_row_warm_up(
          win.h.window(), std::chrono::milliseconds(0), samples.size(),
          [&](std::size_t n) {
            view.set_message_row_samples({samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n)});
            for (QQuickItem* i : place->childItems())
              if (i->objectName() == QLatin1String("message_list_row") && i->width() != place->width())
                widths << QStringLiteral("%1: %2").arg(i->property("index").toInt()).arg(i->width());
          },
          [&] { done = true; });
      // The warm-up starts after the next frame drawn. An update request alone draws none on a
      // window that has nothing new to show (the software loop only swaps when asked to update).
      win.h.window()->update();
      ASSERT_TRUE(QmlHarness::wait_until([&] { return done; }));
      EXPECT_TRUE(widths.isEmpty()) << widths.join(", ").toStdString();
      EXPECT_EQ(win.h.warning_report(), "");
      win.w->setProperty("messageListRow", QVariant::fromValue(win.row_component.get()));
    }
}

}  // namespace
}  // namespace zz::test
