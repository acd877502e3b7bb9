// The chat rows the window makes out of sight after the start, as the program has it do it:
// the chats feature's sample rows through the window's typed view, one more at each turn and
// then none, made with the chat list's own row. They must make every item type a row of the
// list is built from (or the first list's first frame makes the missing ones for the first
// time); they must stay out of the list (its count, its keys) and out of the focus; and a
// reader must hear nothing of them. A list that came first has made its rows itself: then
// nothing is made.

#include <QSet>
#include <chrono>
#include <set>

#include "app/row_warm_up.h"
#include "chats/lists.h"
#include "side_fixture.h"
#include "support/alert_log.h"
#include "support/inert_root_view.h"

namespace zz::test {
namespace {

class ChatRowWarmUp : public SideWindow {
 protected:
  QQuickItem* place() { return item(QStringLiteral("chat_row_warm_up")); }
  QQuickItem* list_view() { return item(QStringLiteral("chats_panel"))->property("view").value<QQuickItem*>(); }
  int rows_in_place() {
    int n = 0;
    for (QQuickItem* i : place()->childItems()) n += i->objectName() == QLatin1String("chat_list_item");
    return n;
  }
  // The item types under `from`, a delegate's own type ("…_QMLTYPE_n") under the type it adds to.
  static std::set<QString> types_under(QQuickItem* from) {
    std::set<QString> out;
    for (const ItemInfo& i : QmlHarness::walk(from)) out.insert(i.type.section(QStringLiteral("_QML"), 0, 0));
    return out;
  }
};

TEST_F(ChatRowWarmUp, MakesEveryTypeOfARowOutOfTheListTheFocusAndReadersHearing) {
  AlertLog log;
  InertRootView view(w);
  ASSERT_NE(place(), nullptr);
  QQuickItem* list = list_view();
  ASSERT_NE(list, nullptr);
  // The focus is somewhere in the window: it stays there.
  QQuickItem* search = item(QStringLiteral("side_search_input"));
  ASSERT_NE(search, nullptr);
  search->forceActiveFocus();
  ASSERT_TRUE(search->hasActiveFocus());

  const std::vector<window::ChatRow> samples = chats::chat_row_samples();
  ASSERT_GE(samples.size(), 3u);
  std::set<QString> made;
  std::vector<int> rows_held;
  QStringList focused, counted, told;
  QSet<QObject*> previous_items;
  std::size_t events_seen = 0;
  // The events since the last step that a reader was told of an item made out of sight.
  const auto told_of = [&](const QSet<QObject*>& items) {
    const std::vector<AlertLog::Event>& events = AlertLog::events();
    for (; events_seen < events.size(); ++events_seen) {
      const AlertLog::Event& e = events[events_seen];
      if (e.exposed && items.contains(e.object))
        told << QStringLiteral("%1 %2 «%3»").arg(int(e.type), 0, 16).arg(e.object->objectName(), e.name);
    }
  };
  bool done = false;
  app::schedule_row_warm_up(
      h.window(), std::chrono::milliseconds(0), samples.size(),
      [&](std::size_t n) {
        view.set_chat_row_samples({samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n)});
        rows_held.push_back(rows_in_place());
        QSet<QObject*> items = previous_items;
        for (const ItemInfo& i : QmlHarness::walk(place())) items.insert(i.item);
        made.merge(types_under(place()));
        told_of(items);
        previous_items.clear();
        for (const ItemInfo& i : QmlHarness::walk(place())) previous_items.insert(i.item);
        if (!search->hasActiveFocus())
          focused << (h.window()->activeFocusItem() ? h.window()->activeFocusItem()->objectName() : "nothing");
        if (list->property("count").toInt() != 0 || w->chats()->chat_model()->count() != 0)
          counted << QString::number(n);
      },
      [&] { done = true; });
  h.window()->update();
  ASSERT_TRUE(QmlHarness::wait_until([&] { return done; }));
  settle();
  told_of(previous_items);

  std::vector<int> expected;
  for (int n = 1; n <= static_cast<int>(samples.size()); ++n) expected.push_back(n);
  expected.push_back(0);
  EXPECT_EQ(rows_held, expected);
  EXPECT_TRUE(focused.isEmpty()) << "the focus went to " << focused.join(", ").toStdString();
  EXPECT_TRUE(counted.isEmpty()) << "the list counted samples at steps " << counted.join(", ").toStdString();
  EXPECT_TRUE(told.isEmpty()) << told.join(", ").toStdString();
  // The list's own row of the same samples is made of nothing the warm-up did not make.
  view.set_chat_model(samples);
  settle();
  const std::vector<QQuickItem*> shown = all_named(list, QStringLiteral("chat_list_item"));
  ASSERT_EQ(shown.size(), samples.size());
  std::set<QString> in_list;
  for (QQuickItem* row : shown) in_list.merge(types_under(row));
  ASSERT_GE(in_list.size(), 5u);
  for (const QString& type : in_list)
    EXPECT_TRUE(made.count(type)) << type.toStdString() << " was not made out of sight";
}

// The warm-up asks before each step whether it is still wanted (the program: whether the list
// has no rows yet): a list there before it makes nothing; one arriving meanwhile drops the
// samples at the next turn.
TEST_F(ChatRowWarmUp, ALaterStepDropsTheSamplesOnceTheListIsThere) {
  InertRootView view(w);
  const std::vector<window::ChatRow> samples = chats::chat_row_samples();
  ASSERT_GE(samples.size(), 3u);
  struct Case {
    const char* name;
    std::size_t list_after;  // the steps shown before the list arrives
    std::vector<int> held;   // the sample rows held after each step
  };
  const Case cases[] = {
      {"the list came first", 0, {0}},
      {"the list came after the first sample", 1, {1, 0}},
      {"the list came after the second", 2, {1, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.set_chat_model({});
    std::size_t steps = 0;
    std::vector<int> held;
    bool done = false;
    app::schedule_row_warm_up(
        h.window(), std::chrono::milliseconds(0), samples.size(),
        [&](std::size_t n) {
          view.set_chat_row_samples({samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n)});
          held.push_back(rows_in_place());
          if (n > 0 && ++steps == c.list_after) view.set_chat_model(samples);
        },
        [&] { done = true; }, [&] { return w->chats()->chat_model()->count() == 0; });
    if (c.list_after == 0) view.set_chat_model(samples);
    h.window()->update();
    ASSERT_TRUE(QmlHarness::wait_until([&] { return done; }));
    EXPECT_EQ(held, c.held);
  }
}

}  // namespace
}  // namespace zz::test
