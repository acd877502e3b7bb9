#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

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

// A page of rows goes in as one insertion wherever it lands (clamped to the list), and a keyed
// write after it matches the page's rows by their keys.
TEST(RowListModel, RowsInsertedAsOneChange) {
  struct Case {
    int at;
    QStringList expected;
  } cases[] = {{0, {"x", "y", "a", "b", "c"}},
               {-4, {"x", "y", "a", "b", "c"}},
               {2, {"a", "b", "x", "y", "c"}},
               {3, {"a", "b", "c", "x", "y"}},
               {99, {"a", "b", "c", "x", "y"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    RowListModel m;
    m.set_rows(rows_of({"a", "b", "c"}), QStringLiteral("id"));
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    QSignalSpy count(&m, &RowListModel::countChanged);
    const quint64 revision = m.revision();
    m.insert_rows(c.at, rows_of({"x", "y"}));
    EXPECT_EQ(ids_of(m), c.expected);
    ASSERT_EQ(inserted.count(), 1);
    const int first = static_cast<int>(c.expected.indexOf("x"));
    EXPECT_EQ(inserted[0][1].toInt(), first);
    EXPECT_EQ(inserted[0][2].toInt(), first + 1);
    EXPECT_EQ(count.count(), 1);
    EXPECT_NE(m.revision(), revision);
    m.insert_rows(0, QVector<QVariantMap>());
    EXPECT_EQ(inserted.count(), 1);
    // The keys of the inserted rows are known to the next keyed write: "y" changes in place.
    QStringList edited = c.expected;
    edited[edited.indexOf("y")] = QStringLiteral("y=new");
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
    m.set_rows(rows_of(edited), QStringLiteral("id"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(m.row(first + 1).value("text").toString(), "new");
  }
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

namespace {

// Rows handed over unconverted, counting how often each is made into a map.
class CountingSource : public zz::ui::RowSource {
 public:
  explicit CountingSource(QVector<QVariantMap> rows) : rows_(std::move(rows)), made_(rows_.size(), 0) {}
  std::size_t size() const override { return static_cast<std::size_t>(rows_.size()); }
  QVariantMap row(std::size_t i) const override {
    ++made_[static_cast<qsizetype>(i)];
    return rows_[static_cast<qsizetype>(i)];
  }
  int made() const { return std::accumulate(made_.begin(), made_.end(), 0); }
  int made(int i) const { return made_[i]; }

 protected:
  const QVariantMap& rows_at(std::size_t i) const { return rows_[static_cast<qsizetype>(i)]; }

 private:
  QVector<QVariantMap> rows_;
  mutable QVector<int> made_;
};

// Rows a writer keeps and a model shows where they are (RowListModel::show_store), read field
// by field; a model that stops showing them keeps a copy.
class StoreSource : public zz::ui::RowSource {
 public:
  std::size_t size() const override { return static_cast<std::size_t>(rows.size()); }
  QVariantMap row(std::size_t i) const override { return rows[static_cast<qsizetype>(i)]; }
  bool reads_fields() const override { return true; }
  QVariant value(std::size_t i, const QString& role) const override {
    return rows[static_cast<qsizetype>(i)].value(role);
  }
  std::shared_ptr<const zz::ui::RowSource> frozen() const override { return std::make_shared<CountingSource>(rows); }
  QVector<QVariantMap> rows;
};

// What a model answers and announces: every signal with its arguments, and the rows.
struct Observed {
  explicit Observed(RowListModel& m)
      : model(m),
        inserted(&m, &QAbstractItemModel::rowsInserted),
        removed(&m, &QAbstractItemModel::rowsRemoved),
        moved(&m, &QAbstractItemModel::rowsMoved),
        changed(&m, &QAbstractItemModel::dataChanged),
        resets(&m, &QAbstractItemModel::modelReset),
        count(&m, &RowListModel::countChanged),
        revision(m.revision()) {}
  RowListModel& model;
  QSignalSpy inserted, removed, moved, changed, resets, count;
  quint64 revision;
  // The signals as text ("inserted 0-2"), in kind order; the rows; whether the revision moved.
  QStringList summary() const {
    QStringList out;
    auto ranges = [&](const char* kind, const QSignalSpy& spy, int first) {
      for (const QList<QVariant>& args : spy)
        out << QStringLiteral("%1 %2-%3").arg(kind).arg(args.at(first).toInt()).arg(args.at(first + 1).toInt());
    };
    ranges("inserted", inserted, 1);
    ranges("removed", removed, 1);
    ranges("moved", moved, 1);
    for (const QList<QVariant>& args : changed)
      out << QStringLiteral("changed %1-%2")
                 .arg(args.at(0).toModelIndex().row())
                 .arg(args.at(1).toModelIndex().row());
    out << QStringLiteral("resets %1 count %2 revision %3")
               .arg(resets.count())
               .arg(count.count())
               .arg(model.revision() != revision ? "moved" : "same");
    return out;
  }
};

}  // namespace

// Rows handed over unconverted, or shown where their writer keeps them, are, for every reader
// and writer, the rows a reset with maps gives: the same answers, the same notices, the same
// rows afterwards.
TEST(RowListModel, UnconvertedRowsBehaveAsMaps) {
  const QString id = QStringLiteral("id");
  const int text_role = Qt::UserRole + 2;
  struct Case {
    const char* what;
    QStringList before, reset;
    // Reads or writes the model; what it answers.
    std::function<QVariant(RowListModel&)> op;
  };
  const std::vector<Case> cases = {
      {"the reset into an empty model", {}, {"a", "b", "c"}, [](RowListModel&) { return QVariant(); }},
      {"the reset over other rows", {"x"}, {"a", "b", "c"}, [](RowListModel&) { return QVariant(); }},
      {"the reset to no rows", {"x"}, {}, [](RowListModel&) { return QVariant(); }},
      {"data of a row", {}, {"a", "b=t", "c"},
       [=](RowListModel& m) { return m.data(m.index(1), text_role); }},
      {"data shown as display", {}, {"a", "b=t"}, [](RowListModel& m) { return m.data(m.index(1), Qt::DisplayRole); }},
      {"data out of range", {}, {"a"}, [=](RowListModel& m) { return m.data(m.index(0).siblingAtRow(3), text_role); }},
      {"row", {}, {"a", "b=t"}, [](RowListModel& m) { return QVariant(m.row(1)); }},
      {"row out of range", {}, {"a"}, [](RowListModel& m) { return QVariant(m.row(5)); }},
      {"index_of a later row", {}, {"a", "b", "c=t"},
       [](RowListModel& m) { return QVariant(m.index_of(QStringLiteral("text"), QStringLiteral("t"))); }},
      {"index_of none", {}, {"a", "b"},
       [](RowListModel& m) { return QVariant(m.index_of(QStringLiteral("id"), QStringLiteral("z"))); }},
      {"keyed set_rows: a move, a change, an insertion", {}, {"a", "b", "c", "d"},
       [=](RowListModel& m) {
         m.set_rows(rows_of({"c=new", "a", "n", "b", "d"}), id);
         return QVariant();
       }},
      {"keyed set_rows: the same rows", {}, {"a", "b"},
       [=](RowListModel& m) {
         m.set_rows(rows_of({"a", "b"}), id);
         return QVariant();
       }},
      {"positional set_rows, shorter", {}, {"a", "b", "c"},
       [](RowListModel& m) {
         m.set_rows(rows_of({"a", "b=x"}));
         return QVariant();
       }},
      {"positional set_rows, longer", {}, {"a"},
       [](RowListModel& m) {
         m.set_rows(rows_of({"a", "b"}));
         return QVariant();
       }},
      {"replace_row with an equal row", {}, {"a", "b"},
       [](RowListModel& m) { return QVariant(m.replace_row(1, rows_of({"b"})[0])); }},
      {"replace_row with another row", {}, {"a", "b"},
       [](RowListModel& m) { return QVariant(m.replace_row(1, rows_of({"b=x"})[0])); }},
      {"insert_row between", {}, {"a", "b"},
       [](RowListModel& m) {
         m.insert_row(1, rows_of({"n"})[0]);
         return QVariant();
       }},
      {"append_row", {}, {"a", "b"},
       [](RowListModel& m) {
         m.append_row(rows_of({"n"})[0]);
         return QVariant();
       }},
      {"remove_row", {}, {"a", "b", "c"}, [](RowListModel& m) { return QVariant(m.remove_row(1)); }},
      {"remove_row of the last row", {}, {"a"}, [](RowListModel& m) { return QVariant(m.remove_row(0)); }},
      {"move_row down", {}, {"a", "b", "c"}, [](RowListModel& m) { return QVariant(m.move_row(0, 2)); }},
      {"move_row up", {}, {"a", "b", "c"}, [](RowListModel& m) { return QVariant(m.move_row(2, 0)); }},
      {"clear", {}, {"a", "b"},
       [](RowListModel& m) {
         m.clear();
         return QVariant();
       }},
      {"reset with maps", {}, {"a", "b"},
       [](RowListModel& m) {
         m.reset_rows(rows_of({"x", "y", "z"}));
         return QVariant();
       }},
      {"reset with other unconverted rows", {}, {"a", "b"},
       [](RowListModel& m) {
         m.reset_rows(std::make_shared<CountingSource>(rows_of({"x", "b"})));
         return QVariant();
       }},
      {"several writes, then the rows", {}, {"a", "b", "c", "d", "e"},
       [=](RowListModel& m) {
         m.move_row(4, 0);
         m.remove_row(2);
         m.insert_row(1, rows_of({"n"})[0]);
         m.set_rows(rows_of({"e", "n", "a", "d=x"}), id);
         return QVariant(m.index_of(QStringLiteral("text"), QStringLiteral("x")));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The reset and then the operation, both as seen from outside.
    enum Given { kMaps, kUnconverted, kStore };
    auto run = [&](Given given) {
      RowListModel m({QStringLiteral("id"), QStringLiteral("text")});
      m.set_rows(rows_of(c.before), id);
      QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Warning);
      QStringList seen;
      auto store = std::make_shared<StoreSource>();
      {
        Observed reset(m);
        if (given == kUnconverted) {
          m.reset_rows(std::make_shared<CountingSource>(rows_of(c.reset)));
        } else if (given == kStore) {
          m.show_store(store, static_cast<int>(c.reset.size()), [&] { store->rows = rows_of(c.reset); });
        } else {
          m.reset_rows(rows_of(c.reset));
        }
        seen << reset.summary();
      }
      Observed op(m);
      const QVariant answer = c.op(m);
      seen << op.summary();
      seen << answer.toString() << QString::number(answer.toMap().size());
      for (const QVariantMap& r : m.rows()) seen << r.value("id").toString() + ":" + r.value("text").toString();
      return seen;
    };
    const QStringList maps = run(kMaps);
    EXPECT_EQ(run(kUnconverted), maps);
    EXPECT_EQ(run(kStore), maps);
  }
}

// A reset of thousands of rows converts none of them; a row is converted when first read, and
// once. Rows moved, inserted or removed around it stay unconverted and keep their place.
TEST(RowListModel, UnconvertedRowsAreConvertedOnceWhenRead) {
  QVector<QVariantMap> many;
  for (int i = 0; i < 10000; ++i) many.append(msg(QStringLiteral("r%1").arg(i), QStringLiteral("t%1").arg(i)));
  auto source = std::make_shared<CountingSource>(many);
  std::weak_ptr<const zz::ui::RowSource> held = source;
  RowListModel m({QStringLiteral("id"), QStringLiteral("text")});
  QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
  m.reset_rows(std::shared_ptr<const zz::ui::RowSource>(source));
  EXPECT_EQ(m.count(), 10000);
  EXPECT_EQ(inserted.count(), 1);
  EXPECT_EQ(source->made(), 0);

  const int text_role = Qt::UserRole + 2;
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.data(m.index(i), text_role).toString(), QStringLiteral("t%1").arg(i));
  EXPECT_EQ(m.row(1).value("id").toString(), "r1");
  EXPECT_EQ(source->made(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(source->made(i), 1) << i;

  m.insert_row(0, msg("n", "new"));
  EXPECT_TRUE(m.move_row(5001, 1));
  EXPECT_TRUE(m.remove_row(9000));
  EXPECT_EQ(source->made(), 3);
  EXPECT_EQ(m.row(1).value("id").toString(), "r5000");
  EXPECT_EQ(m.row(9000).value("id").toString(), "r9000");  // r8999 went
  EXPECT_EQ(source->made(), 5);

  // The model lets the rows go with its last row that needed them.
  source.reset();
  EXPECT_FALSE(held.expired());
  m.clear();
  EXPECT_TRUE(held.expired());
}

namespace {

// The same, able to answer one field of a row without making its map.
class FieldSource : public CountingSource {
 public:
  using CountingSource::CountingSource;
  bool reads_fields() const override { return true; }
  QVariant value(std::size_t i, const QString& role) const override {
    ++fields_read;
    return rows_at(i).value(role);
  }
  mutable int fields_read = 0;
};

}  // namespace

// A page of rows inserted from a source that reads fields answers its views field by field and
// is never made into maps, however often it is read (a long history keeps no map per row); the
// model's whole-row readers and writers still see maps, and the source goes with its last row.
TEST(RowListModel, RowsReadByFieldAreNeverMadeIntoMaps) {
  RowListModel m({QStringLiteral("id"), QStringLiteral("text")});
  m.set_rows(rows_of({"c", "d"}), QStringLiteral("id"));
  QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Warning);
  auto source = std::make_shared<FieldSource>(rows_of({"a", "b=t"}));
  std::weak_ptr<const zz::ui::RowSource> held = source;
  QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
  m.insert_rows(0, std::shared_ptr<const zz::ui::RowSource>(source));
  ASSERT_EQ(inserted.count(), 1);
  const int text_role = Qt::UserRole + 2;
  for (int round = 0; round < 3; ++round) EXPECT_EQ(m.data(m.index(1), text_role).toString(), "t");
  EXPECT_EQ(m.data(m.index(0), Qt::UserRole + 1).toString(), "a");
  EXPECT_FALSE(m.data(m.index(0), Qt::UserRole + 7).isValid());
  EXPECT_EQ(source->made(), 0);
  EXPECT_GE(source->fields_read, 4);
  source.reset();
  EXPECT_FALSE(held.expired());
  // A keyed write finds the inserted rows by their keys and changes only "b".
  QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
  QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
  m.set_rows(rows_of({"a", "b=new", "c", "d"}), QStringLiteral("id"));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(removed.count(), 0);
  EXPECT_EQ(ids_of(m), (QStringList{"a", "b", "c", "d"}));
  EXPECT_EQ(m.data(m.index(1), text_role).toString(), "new");
  m.clear();
  EXPECT_TRUE(held.expired());
}

// A model made without role names learns them from rows handed over unconverted too.
TEST(RowListModel, UnconvertedRowsNameTheRolesOfABareModel) {
  RowListModel m;
  m.reset_rows(std::make_shared<CountingSource>(
      QVector<QVariantMap>{{{"title", "Все"}}, {{"title", "Личные"}, {"kind", "private"}}}));
  const QHash<int, QByteArray> names = m.roleNames();
  const QList<QByteArray> roles = names.values();
  EXPECT_TRUE(roles.contains("title"));
  EXPECT_TRUE(roles.contains("kind"));
  EXPECT_EQ(m.data(m.index(1), names.key("kind")).toString(), QStringLiteral("private"));
}
