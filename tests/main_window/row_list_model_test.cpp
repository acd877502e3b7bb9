#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "main_window/row_list_model.h"

using zz::ui::RowListModel;

namespace {

QVariantMap msg(const QString& id, const QString& text) {
  return {{QStringLiteral("id"), id}, {QStringLiteral("text"), text}};
}

QVector<QVariantMap> rows_of(const QStringList& names) {
  // "a" -> id a, text a; "a=x" -> id a, text x
  QVector<QVariantMap> out;
  for (const QString& s : names) {
    const QStringList p = s.split(QLatin1Char('='));
    out.append(msg(p[0], p.size() > 1 ? p[1] : p[0]));
  }
  return out;
}

QStringList ids_of(const RowListModel& m) {
  QStringList out;
  for (const QVariantMap& r : m.rows()) out.append(r.value(QStringLiteral("id")).toString());
  return out;
}

}  // namespace

// Whole-list updates must arrive as row operations: a reset would make every list view jump
// back to the top and rebuild all its delegates.
TEST(RowListModel, SetRowsAppliesRowOperationsNotResets) {
  struct Case {
    const char* what;
    QStringList before, after;
    QString key;
    int inserted, removed, moved, changed;  // signal counts (a range is one signal)
  };
  const QString id = QStringLiteral("id");
  const std::vector<Case> cases = {
      {"append a page", {"a", "b"}, {"a", "b", "c", "d"}, id, 2, 0, 0, 0},
      {"prepend older history", {"c", "d"}, {"a", "b", "c", "d"}, id, 2, 0, 0, 0},
      {"drop one in the middle", {"a", "b", "c"}, {"a", "c"}, id, 0, 1, 0, 0},
      {"one row edited", {"a", "b", "c"}, {"a", "b=edited", "c"}, id, 0, 0, 0, 1},
      {"chat moves to the top", {"a", "b", "c"}, {"c", "a", "b"}, id, 0, 0, 1, 0},
      {"same rows again", {"a", "b"}, {"a", "b"}, id, 0, 0, 0, 0},
      {"everything replaced", {"a", "b"}, {"x", "y", "z"}, id, 3, 2, 0, 0},
      {"to empty", {"a", "b"}, {}, id, 0, 2, 0, 0},
      {"duplicate keys collapse", {"a", "a", "b"}, {"a", "b"}, id, 0, 1, 0, 0},
      {"new message: moved to the top and changed", {"a", "b", "c", "d"}, {"c=new", "a", "b", "d"}, id, 0, 0, 1, 1},
      {"last of a long run edited", {"a", "b", "c", "d", "e", "f"}, {"a", "b", "c", "d", "e", "f=x"}, id, 0, 0, 0, 1},
      {"rows swap places", {"a", "b", "c", "d"}, {"a", "c", "b", "d"}, id, 0, 0, 1, 0},
      {"a key comes back after its double went", {"a", "b", "a", "c"}, {"c", "a", "b"}, id, 0, 1, 1, 0},
      {"positional: text changes", {"a", "b"}, {"a", "b=x"}, QString(), 0, 0, 0, 1},
      {"positional: shorter", {"a", "b", "c"}, {"a"}, QString(), 0, 1, 0, 0},
      {"positional: longer", {"a"}, {"a", "b"}, QString(), 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RowListModel m({QStringLiteral("id"), QStringLiteral("text")});
    m.set_rows(rows_of(c.before), c.key);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&m, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    m.set_rows(rows_of(c.after), c.key);
    EXPECT_EQ(m.rows(), rows_of(c.after));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserted.count(), c.inserted);
    EXPECT_EQ(removed.count(), c.removed);
    EXPECT_EQ(moved.count(), c.moved);
    EXPECT_EQ(changed.count(), c.changed);
  }
}

// A writer that replaces a whole list at once: one notice, and keyed writes afterwards still
// match rows by their keys.
TEST(RowListModel, ResetRowsInOneStep) {
  struct Case {
    const char* what;
    QStringList before, after;
    int inserted, removed, reset;
  };
  const std::vector<Case> cases = {
      {"into an empty model: one insertion", {}, {"a", "b", "c"}, 1, 0, 0},
      {"to empty: one removal", {"a", "b"}, {}, 0, 1, 0},
      {"other rows: a reset", {"a", "b"}, {"b=x", "c"}, 0, 0, 1},
      {"empty to empty: nothing", {}, {}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RowListModel m({QStringLiteral("id"), QStringLiteral("text")});
    m.set_rows(rows_of(c.before), QStringLiteral("id"));
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
    QSignalSpy count(&m, &RowListModel::countChanged);
    const quint64 revision = m.revision();
    m.reset_rows(rows_of(c.after));
    EXPECT_EQ(m.rows(), rows_of(c.after));
    EXPECT_EQ(inserted.count(), c.inserted);
    EXPECT_EQ(removed.count(), c.removed);
    EXPECT_EQ(resets.count(), c.reset);
    EXPECT_EQ(count.count(), c.before.size() == c.after.size() ? 0 : 1);
    EXPECT_EQ(m.revision() != revision, c.before != c.after);
    // The keys of the new rows, not the old ones, steer the next keyed write.
    QSignalSpy moved(&m, &QAbstractItemModel::rowsMoved);
    QStringList next = c.after;
    next.append(QStringLiteral("d"));
    if (next.size() > 1) std::swap(next.front(), next.back());
    m.set_rows(rows_of(next), QStringLiteral("id"));
    EXPECT_EQ(m.rows(), rows_of(next));
    EXPECT_EQ(resets.count(), c.reset);
  }
}

TEST(RowListModel, SingleRowOperationsAndBounds) {
  RowListModel m({QStringLiteral("id"), QStringLiteral("text")});
  QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Warning);
  QSignalSpy count(&m, &RowListModel::countChanged);
  m.append_row(msg("b", "b"));
  m.insert_row(0, msg("a", "a"));
  m.insert_row(99, msg("c", "c"));  // clamped to the end
  EXPECT_EQ(ids_of(m), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(count.count(), 3);
  EXPECT_TRUE(m.replace_row(1, msg("b", "new")));
  EXPECT_EQ(m.row(1).value("text").toString(), "new");
  EXPECT_FALSE(m.replace_row(3, msg("x", "x")));
  EXPECT_FALSE(m.remove_row(-1));
  QSignalSpy moved(&m, &QAbstractItemModel::rowsMoved);
  EXPECT_TRUE(m.move_row(0, 2));  // down
  EXPECT_EQ(ids_of(m), (QStringList{"b", "c", "a"}));
  EXPECT_TRUE(m.move_row(2, 0));  // and up again
  EXPECT_EQ(ids_of(m), (QStringList{"a", "b", "c"}));
  EXPECT_FALSE(m.move_row(0, 3));
  EXPECT_EQ(moved.count(), 2);
  EXPECT_TRUE(m.remove_row(0));
  EXPECT_TRUE(m.row(7).isEmpty());
  EXPECT_EQ(m.index_of("id", "c"), 1);
  EXPECT_EQ(m.index_of("id", "a"), -1);
  m.clear();
  EXPECT_EQ(m.count(), 0);
}

// Delegates bind to role names, so rows must be readable under every declared role; a model
// created empty (as the window's defaults are) learns its roles from the first rows.
TEST(RowListModel, RolesServeDelegates) {
  RowListModel m;
  m.set_rows({{{"title", "Все"}, {"kind", "all"}}, {{"title", "Личные"}, {"kind", "private"}}});
  const QHash<int, QByteArray> names = m.roleNames();
  int title_role = -1;
  for (auto it = names.begin(); it != names.end(); ++it)
    if (it.value() == "title") title_role = it.key();
  ASSERT_NE(title_role, -1);
  EXPECT_EQ(m.data(m.index(1), title_role).toString(), QStringLiteral("Личные"));
  EXPECT_FALSE(m.data(m.index(2), title_role).isValid());

  RowListModel texts({QStringLiteral("display")});
  texts.set_rows({{{"display", "😀"}}});
  EXPECT_EQ(texts.data(texts.index(0), Qt::DisplayRole).toString(), QStringLiteral("😀"));
}
