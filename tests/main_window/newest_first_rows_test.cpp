#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QQuickWindow>
#include <QSignalSpy>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "main_window/newest_first_rows.h"
#include "main_window/row_list_model.h"
#include "support/qml_harness.h"

using zz::ui::NewestFirstRows;
using zz::ui::RowListModel;

namespace {

const QStringList kRoles = {QStringLiteral("id"), QStringLiteral("text")};

QVector<QVariantMap> rows_from(const QStringList& names) {
  // "a" -> id a, text a; "a=x" -> id a, text x
  QVector<QVariantMap> out;
  for (const QString& s : names) {
    const QStringList p = s.split(QLatin1Char('='));
    out.append({{QStringLiteral("id"), p[0]}, {QStringLiteral("text"), p.size() > 1 ? p[1] : p[0]}});
  }
  return out;
}

// Row i of a model as "id=text", read through the model's roles as a view reads it.
QString row_text(const QAbstractItemModel& m, int i) {
  const QHash<int, QByteArray> names = m.roleNames();
  const QModelIndex ix = m.index(i, 0);
  return m.data(ix, names.key("id")).toString() + QLatin1Char('=') + m.data(ix, names.key("text")).toString();
}

QStringList rows_of(const QAbstractItemModel& m) {
  QStringList out;
  for (int i = 0; i < m.rowCount(); ++i) out.append(row_text(m, i));
  return out;
}

// What a view that follows only the model's signals holds: rows read when they are announced
// as inserted or changed, dropped and moved where the signals say. Wrong places in the signals
// leave it different from the model.
struct SignalFollower {
  explicit SignalFollower(QAbstractItemModel& m) : model(m) {
    rows = rows_of(m);
    QObject::connect(&m, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int last) {
      for (int i = first; i <= last; ++i) rows.insert(i, row_text(model, i));
    });
    QObject::connect(&m, &QAbstractItemModel::rowsRemoved,
                     [this](const QModelIndex&, int first, int last) { rows.remove(first, last - first + 1); });
    QObject::connect(&m, &QAbstractItemModel::rowsMoved,
                     [this](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
                       const QStringList block = rows.mid(first, last - first + 1);
                       rows.remove(first, block.size());
                       int at = to > first ? to - static_cast<int>(block.size()) : to;
                       for (const QString& r : block) rows.insert(at++, r);
                     });
    QObject::connect(&m, &QAbstractItemModel::dataChanged, [this](const QModelIndex& tl, const QModelIndex& br) {
      for (int i = tl.row(); i <= br.row(); ++i) rows[i] = row_text(model, i);
    });
    QObject::connect(&m, &QAbstractItemModel::modelReset, [this] { rows = rows_of(model); });
  }
  QAbstractItemModel& model;
  QStringList rows;
};

}  // namespace

// Every change of the source reaches the reversed rows as the same kind of change at the
// mirrored place: a view following only the signals holds the source's rows newest first,
// and no row operation turns into a reset (which would make the list's rows anew).
TEST(NewestFirstRows, MirrorsEveryChangeOfTheSource) {
  struct Case {
    const char* what;
    QStringList before;
    std::function<void(RowListModel&)> change;
    int resets;
  };
  const QString id = QStringLiteral("id");
  const std::vector<Case> cases = {
      {"a new message", {"a", "b", "c"}, [](RowListModel& m) { m.append_row(rows_from({"d"})[0]); }, 0},
      {"a page of older messages",
       {"c", "d"},
       [&](RowListModel& m) {
         m.set_rows(rows_from({"a", "b", "c", "d"}), id);
       },
       0},
      {"one older message", {"b", "c"}, [](RowListModel& m) { m.insert_row(0, rows_from({"a"})[0]); }, 0},
      {"a page inserted first",
       {"c", "d"},
       [](RowListModel& m) {
         m.insert_rows(0, rows_from({"a", "b"}));
       },
       0},
      {"a page inserted inside",
       {"a", "d"},
       [](RowListModel& m) {
         m.insert_rows(1, rows_from({"b", "c"}));
       },
       0},
      {"inserted in the middle", {"a", "c", "d"}, [](RowListModel& m) { m.insert_row(1, rows_from({"b"})[0]); }, 0},
      {"one deleted", {"a", "b", "c", "d"}, [](RowListModel& m) { m.remove_row(1); }, 0},
      {"the newest deleted", {"a", "b", "c"}, [](RowListModel& m) { m.remove_row(2); }, 0},
      {"edited",
       {"a", "b", "c"},
       [&](RowListModel& m) {
         m.set_rows(rows_from({"a", "b=edited", "c"}), id);
       },
       0},
      {"moved down", {"a", "b", "c", "d"}, [](RowListModel& m) { m.move_row(0, 2); }, 0},
      {"moved up", {"a", "b", "c", "d"}, [](RowListModel& m) { m.move_row(3, 1); }, 0},
      {"keyed: swapped and changed",
       {"a", "b", "c", "d"},
       [&](RowListModel& m) {
         m.set_rows(rows_from({"c=new", "a", "b", "d"}), id);
       },
       0},
      {"keyed: everything replaced",
       {"a", "b"},
       [&](RowListModel& m) {
         m.set_rows(rows_from({"x", "y", "z"}), id);
       },
       0},
      {"opened into an empty list",
       {},
       [](RowListModel& m) {
         m.reset_rows(rows_from({"a", "b", "c"}));
       },
       0},
      {"another chat opened",
       {"a", "b"},
       [](RowListModel& m) {
         m.reset_rows(rows_from({"x", "y", "z"}));
       },
       1},
      {"cleared", {"a", "b", "c"}, [](RowListModel& m) { m.clear(); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RowListModel source(kRoles);
    source.set_rows(rows_from(c.before), id);
    NewestFirstRows reversed;
    reversed.set_source(&source);
    QAbstractItemModelTester tester(&reversed, QAbstractItemModelTester::FailureReportingMode::Fatal);
    SignalFollower view(reversed);
    QSignalSpy resets(&reversed, &QAbstractItemModel::modelReset);
    QSignalSpy count(&reversed, &NewestFirstRows::countChanged);
    const int count_before = reversed.count();
    c.change(source);
    QStringList expected = rows_of(source);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(rows_of(reversed), expected);
    EXPECT_EQ(view.rows, expected);
    EXPECT_EQ(resets.count(), c.resets);
    EXPECT_EQ(count.isEmpty(), reversed.count() == count_before);
    for (int i = 0; i < reversed.count(); ++i) EXPECT_EQ(row_text(source, reversed.source_row(i)), expected[i]);
  }
}

// The source is chosen, replaced and can go away: each time the rows are those of the source
// now (none without one), the row map stays in range, and the roles are the source's.
TEST(NewestFirstRows, FollowsItsSource) {
  RowListModel first(kRoles);
  first.set_rows(rows_from({"a", "b"}));
  NewestFirstRows reversed;
  EXPECT_EQ(reversed.count(), 0);
  EXPECT_EQ(reversed.source_row(0), -1);
  QSignalSpy count(&reversed, &NewestFirstRows::countChanged);
  reversed.set_source(&first);
  EXPECT_EQ(rows_of(reversed), (QStringList{"b=b", "a=a"}));
  EXPECT_EQ(reversed.roleNames(), first.roleNames());
  EXPECT_EQ(reversed.source_row(0), 1);
  EXPECT_EQ(reversed.source_row(2), -1);
  EXPECT_EQ(count.count(), 1);
  {
    RowListModel second(kRoles);
    second.set_rows(rows_from({"x", "y", "z"}));
    reversed.set_source(&second);
    EXPECT_EQ(rows_of(reversed), (QStringList{"z=z", "y=y", "x=x"}));
    first.append_row(rows_from({"c"})[0]);  // the old source is no longer followed
    EXPECT_EQ(reversed.count(), 3);
  }
  EXPECT_EQ(reversed.source(), nullptr);
  EXPECT_EQ(reversed.count(), 0);
  EXPECT_EQ(count.count(), 3);
}

// Rows whose contents wait for the frame after their arrival are shown by a turn queued on
// the window. The window the list draws in can change (or go) with such a turn queued on the
// old one, which will never run it: the waiting rows must not stay blank for good.
TEST(NewestFirstRows, RowsWaitingForAWindowThatIsReplacedAreStillShown) {
  struct Case {
    const char* what;
    bool another_window;  // else the list is left without a window
  };
  for (const Case c : {Case{"another window", true}, Case{"no window", false}}) {
    SCOPED_TRACE(c.what);
    NewestFirstRows reversed;
    QQuickWindow hidden;  // never drawn: a turn queued on it never runs
    reversed.set_window(&hidden);
    QObject row;
    row.setProperty("content_waits", true);
    reversed.show_content_later(&row);
    EXPECT_EQ(reversed.waiting_rows(), 1);

    QQuickWindow shown;
    shown.resize(64, 64);
    if (c.another_window) shown.show();
    reversed.set_window(c.another_window ? &shown : nullptr);
    EXPECT_TRUE(zz::test::QmlHarness::wait_until([&] { return !row.property("content_waits").toBool(); }, 5000));
    EXPECT_EQ(reversed.waiting_rows(), 0);
  }
}
