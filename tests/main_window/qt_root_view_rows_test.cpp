// Whole-list writes through the typed window view: the view compares the typed rows it wrote
// last and sends only row operations for what changed. The model must end up holding exactly
// the written rows, with the same notices the model's own keyed diff gives for the same rows,
// also when someone else wrote to the model in between.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main_window/app_window_base.h"
#include "main_window/chats_part.h"
#include "main_window/qt_root_view.h"
#include "main_window/typed_rows.h"

namespace {

using zz::ui::RowListModel;
using zz::window::ChatRow;

class View : public zz::ui::QtRootView {
 public:
  using QtRootView::QtRootView;
  bool is_active() const override { return false; }
  bool show() override { return false; }
  void hide() override {}
  void alert() override {}
  void focus_composer_input() override {}
  void scroll_message_list_to_end() override {}
  void scroll_message_list_by(double) override {}
};

// "a" -> chat a with preview "a"; "a=x" -> chat a with preview "x".
std::vector<ChatRow> chats(const std::vector<std::string>& specs) {
  std::vector<ChatRow> out;
  for (const std::string& s : specs) {
    ChatRow r;
    const auto eq = s.find('=');
    r.id = s.substr(0, eq);
    r.preview = eq == std::string::npos ? r.id : s.substr(eq + 1);
    r.title = "Чат " + r.id;
    r.unread = static_cast<int>(r.id.size());
    out.push_back(r);
  }
  return out;
}

std::vector<std::string> many(int n, int changed = -1, int to_top = -1) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("c" + std::to_string(i) + (i == changed ? "=новое" : ""));
  if (to_top >= 0) std::rotate(out.begin(), out.begin() + to_top, out.begin() + to_top + 1);
  return out;
}

std::vector<std::string> every_other(const std::vector<std::string>& specs) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < specs.size(); i += 2) out.push_back(specs[i]);
  return out;
}

// id:preview of each model row.
std::vector<std::string> shown(const RowListModel& m) {
  std::vector<std::string> out;
  for (const QVariantMap& r : m.rows())
    out.push_back((r.value("id").toString() + ":" + r.value("preview").toString()).toStdString());
  return out;
}
std::vector<std::string> shown(const std::vector<ChatRow>& rows) {
  std::vector<std::string> out;
  for (const ChatRow& r : rows) out.push_back(r.id + ":" + r.preview);
  return out;
}

struct Notices {
  explicit Notices(QAbstractItemModel* m)
      : inserted(m, &QAbstractItemModel::rowsInserted),
        removed(m, &QAbstractItemModel::rowsRemoved),
        changed(m, &QAbstractItemModel::dataChanged),
        moved(m, &QAbstractItemModel::rowsMoved),
        reset(m, &QAbstractItemModel::modelReset) {}
  QSignalSpy inserted, removed, changed, moved, reset;
  // inserted, removed, changed, moved, reset
  std::vector<int> counts() const {
    return {static_cast<int>(inserted.count()), static_cast<int>(removed.count()), static_cast<int>(changed.count()),
            static_cast<int>(moved.count()), static_cast<int>(reset.count())};
  }
  std::vector<int> changed_rows() const {
    std::vector<int> out;
    for (const QList<QVariant>& args : changed) out.push_back(args.at(0).toModelIndex().row());
    return out;
  }
};

TEST(QtRootViewRows, TypedWritesSendOnlyWhatChanged) {
  struct Case {
    const char* what;
    std::vector<std::string> before, after;
    std::vector<int> notices;       // inserted, removed, changed, moved, reset
    std::vector<int> changed_rows;  // rows named by dataChanged
  };
  const std::vector<Case> cases = {
      {"same rows again", many(300), many(300), {0, 0, 0, 0, 0}, {}},
      {"one row of 300 changed", many(300), many(300, 150), {0, 0, 1, 0, 0}, {150}},
      {"first and last changed", {"a", "b", "c"}, {"a=1", "b", "c=2"}, {0, 0, 2, 0, 0}, {0, 2}},
      {"a new message: row 200 to the top, changed", many(300), many(300, 200, 200), {0, 0, 1, 1, 0}, {0}},
      {"the top row moves down", {"a", "b", "c"}, {"b", "c", "a"}, {0, 0, 0, 2, 0}, {}},
      {"a chat appears on top", {"a", "b"}, {"n", "a", "b"}, {1, 0, 0, 0, 0}, {}},
      {"a chat in the middle goes", {"a", "b", "c"}, {"a", "c"}, {0, 1, 0, 0, 0}, {}},
      {"a filter keeps every other row", {"a", "b", "c", "d", "e"}, {"b", "d"}, {0, 3, 0, 0, 0}, {}},
      {"everything replaced", {"a", "b"}, {"x", "y", "z"}, {3, 2, 0, 0, 0}, {}},
      {"to empty", {"a", "b"}, {}, {0, 2, 0, 0, 0}, {}},
      {"from empty", {}, {"a", "b"}, {2, 0, 0, 0, 0}, {}},
      {"duplicate keys collapse", {"a", "a", "b"}, {"a", "b"}, {0, 1, 0, 0, 0}, {}},
      {"duplicate keys grow", {"a", "b"}, {"a", "b", "a"}, {1, 0, 0, 0, 0}, {}},
      {"swap with a change inside", {"a", "b", "c", "d"}, {"a", "c=x", "b", "d"}, {0, 0, 1, 1, 0}, {1}},
      {"a filter keeps every other row of 40", many(40), every_other(many(40)), {0, 20, 0, 0, 0}, {}},
      {"rows appear between every row", every_other(many(40)), many(40), {20, 0, 0, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Through the typed view, with the view's earlier write as the starting point.
    zz::ui::AppWindowBase window;
    View view(&window);
    view.set_chat_model(chats(c.before));
    RowListModel* model = window.chats()->chat_model();
    ASSERT_NE(model, nullptr);
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Notices typed(model);
    view.set_chat_model(chats(c.after));
    EXPECT_EQ(shown(*model), shown(chats(c.after)));
    EXPECT_EQ(shown(view.chat_model()), shown(chats(c.after)));
    // The view's own rows (the start of its next diff) are the written rows, every field.
    EXPECT_TRUE(view.chat_model() == chats(c.after));
    EXPECT_EQ(typed.counts(), c.notices);
    EXPECT_EQ(typed.changed_rows(), c.changed_rows);
    // Every field arrives, not only the ones compared above.
    if (!c.after.empty()) {
      const ChatRow last = chats(c.after).back();
      const QVariantMap r = model->row(model->count() - 1);
      EXPECT_EQ(r.value("title").toString().toStdString(), last.title);
      EXPECT_EQ(r.value("unread").toInt(), last.unread);
    }

    // The model's own diff over the same rows as maps gives the same notices.
    RowListModel maps(model->role_names());
    zz::ui::AppWindowBase other;
    View writer(&other);
    writer.set_chat_model(chats(c.before));
    maps.set_rows(other.chats()->chat_model()->rows(), QStringLiteral("id"));
    Notices mapped(&maps);
    writer.set_chat_model(chats(c.after));
    maps.set_rows(other.chats()->chat_model()->rows(), QStringLiteral("id"));
    EXPECT_EQ(mapped.counts(), c.notices);
    EXPECT_EQ(shown(maps), shown(chats(c.after)));
  }
}

// A row moved by its place, either way, is one move notice: the list view keeps its delegate;
// a place out of range moves nothing. The model shows the rows the view holds, also when a
// whole write follows.
TEST(QtRootViewRows, AMoveIsOneNotice) {
  struct Case {
    const char* what;
    int from, to;
    std::vector<std::string> after;
    int moves;
  };
  const std::vector<Case> cases = {
      {"up to the top", 3, 0, {"d", "a", "b", "c", "e"}, 1},
      {"down to the end", 0, 4, {"b", "c", "d", "e", "a"}, 1},
      {"one down", 1, 2, {"a", "c", "b", "d", "e"}, 1},
      {"to its own place", 2, 2, {"a", "b", "c", "d", "e"}, 0},
      {"from past the end", 5, 0, {"a", "b", "c", "d", "e"}, 0},
      {"to past the end", 0, 5, {"a", "b", "c", "d", "e"}, 0},
      {"from before the start", -1, 0, {"a", "b", "c", "d", "e"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zz::ui::AppWindowBase window;
    View view(&window);
    view.set_chat_model(chats({"a", "b", "c", "d", "e"}));
    RowListModel* model = window.chats()->chat_model();
    ASSERT_NE(model, nullptr);
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Notices typed(model);
    view.move_chat_model_row(c.from, c.to);
    EXPECT_EQ(shown(*model), shown(chats(c.after)));
    EXPECT_EQ(shown(view.chat_model()), shown(chats(c.after)));
    EXPECT_EQ(typed.counts(), (std::vector<int>{0, 0, 0, c.moves, 0}));
    // The next whole write compares with the rows as moved: nothing to send.
    view.set_chat_model(chats(c.after));
    EXPECT_EQ(typed.counts(), (std::vector<int>{0, 0, 0, c.moves, 0}));
  }
}

std::vector<std::string> keep(const std::vector<std::string>& specs, std::size_t from, std::size_t to,
                              std::size_t step = 1) {
  std::vector<std::string> out;
  for (std::size_t i = from; i < to && i < specs.size(); i += step) out.push_back(specs[i]);
  return out;
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::string> named(const std::string& prefix, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

// A write that replaces most of a long list (a folder switch, a search) resets the model once
// instead of sending thousands of row notices; a write that keeps most of it stays single-row
// operations however long the list is (older history above, a new message, rows cut off).
TEST(QtRootViewRows, LargeReplacementsResetOnce) {
  const std::vector<std::string> all = many(1000);
  const std::vector<std::string> third = keep(all, 0, all.size(), 3);
  struct Case {
    const char* what;
    std::vector<std::string> before, after;
    std::vector<int> notices;  // inserted, removed, changed, moved, reset
  };
  const std::vector<Case> cases = {
      {"a folder keeps a third of 1000", all, third, {0, 0, 0, 0, 1}},
      {"back to all 1000 from a third", third, all, {0, 0, 0, 0, 1}},
      {"1000 rows replaced by 1000 others", all, named("x", 1000), {0, 0, 0, 0, 1}},
      {"1000 rows into an empty list: one insertion", {}, all, {1, 0, 0, 0, 0}},
      {"1000 rows to none: one removal", all, {}, {0, 1, 0, 0, 0}},
      {"a new message: row 900 to the top, changed", all, many(1000, 900, 900), {0, 0, 1, 1, 0}},
      {"300 older rows above 1000", all, joined(named("o", 300), all), {300, 0, 0, 0, 0}},
      {"the last 300 of 1000 go", all, keep(all, 0, 700), {0, 300, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zz::ui::AppWindowBase window;
    View view(&window);
    view.set_chat_model(chats(c.before));
    RowListModel* model = window.chats()->chat_model();
    ASSERT_NE(model, nullptr);
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Notices typed(model);
    view.set_chat_model(chats(c.after));
    EXPECT_EQ(typed.counts(), c.notices);
    EXPECT_EQ(shown(*model), shown(chats(c.after)));
    EXPECT_TRUE(view.chat_model() == chats(c.after));
    if (!c.after.empty()) {
      const ChatRow last = chats(c.after).back();
      const QVariantMap r = model->row(model->count() - 1);
      EXPECT_EQ(r.value("title").toString().toStdString(), last.title);
      EXPECT_EQ(r.value("unread").toInt(), last.unread);
    }
  }
}

// The first write into the window's model, before the view ever wrote to it (a reload right
// after start): one insertion of all rows, and the view's later writes are typed diffs.
TEST(QtRootViewRows, FirstWriteIntoAFreshModelIsOneInsertion) {
  zz::ui::AppWindowBase other;
  View(&other).set_chat_model({});
  zz::ui::AppWindowBase window;
  auto* model = new RowListModel(other.chats()->chat_model()->role_names(), &window);
  window.chats()->set_chat_model(model);
  View view(&window);
  QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  Notices first(model);
  view.set_chat_model(chats(many(1000)));
  EXPECT_EQ(first.counts(), (std::vector<int>{1, 0, 0, 0, 0}));
  EXPECT_EQ(shown(*model), shown(chats(many(1000))));
  Notices next(model);
  view.set_chat_model(chats(many(1000, 500)));
  EXPECT_EQ(next.counts(), (std::vector<int>{0, 0, 1, 0, 0}));
  EXPECT_EQ(next.changed_rows(), (std::vector<int>{500}));
}

// Model rows made once are reused while their typed row is unchanged. A row that changed while
// it was filtered out shows its new texts when it comes back, and rows sharing a key keep
// their own texts; single-row writes and writes of maps in between are taken into account.
TEST(QtRootViewRows, ReusedRowsFollowChanges) {
  const std::vector<std::string> all = many(1000);
  const std::vector<std::string> third = keep(all, 0, all.size(), 3);
  std::vector<std::string> all_c1_changed = all;
  all_c1_changed[1] = "c1=пока скрыт";
  std::vector<std::string> all_with_double = all;
  all_with_double.push_back("c5=двойник");
  zz::ui::AppWindowBase window;
  View view(&window);
  struct Step {
    const char* what;
    std::function<void()> between;
    std::vector<std::string> written;
  };
  const std::vector<Step> steps = {
      {"all", [] {}, all},
      {"a third", [] {}, third},
      {"all, with a row changed while hidden", [] {}, all_c1_changed},
      {"a third again", [] {}, third},
      {"all with a second row of one key", [] {}, all_with_double},
      {"a third after a single-row write", [&] { view.replace_chat_model_row(0, chats({"c0=свое"})[0]); }, third},
      {"all after rows written as maps",
       [&] {
         window.chats()->chat_model()->set_rows({{{"id", "c3"}, {"preview", "чужое"}}}, QStringLiteral("id"));
       },
       all},
      {"a third once more", [] {}, third},
      {"none", [] {}, {}},
      {"all after none", [] {}, all_c1_changed},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.between();
    view.set_chat_model(chats(step.written));
    EXPECT_EQ(shown(*window.chats()->chat_model()), shown(chats(step.written)));
    EXPECT_TRUE(view.chat_model() == chats(step.written));
  }
}

struct TextRow {
  std::string id;
  std::string text;
  bool operator==(const TextRow&) const = default;
};

struct TextRowFields {
  template <typename R, typename F>
  void operator()(R& r, F& f) const {
    f(r.id);
    f(r.text);
  }
};

// Maps and fields made of TextRows.
int g_maps_made = 0;
int g_fields_read = 0;

std::shared_ptr<zz::ui::TypedRowStore<TextRow>> text_rows() {
  return std::make_shared<zz::ui::TypedRowStore<TextRow>>(zz::ui::TypedRowStore<TextRow>::RowType{
      [](const TextRow& r) {
        ++g_maps_made;
        return QVariantMap{{"id", QString::fromStdString(r.id)}, {"text", QString::fromStdString(r.text)}};
      },
      [](const TextRow& r, const QString& role) {
        ++g_fields_read;
        return role == "id"     ? QVariant(QString::fromStdString(r.id))
               : role == "text" ? QVariant(QString::fromStdString(r.text))
                                : QVariant();
      },
      [](const TextRow& r, std::string& out) { zz::ui::packed_rows::pack(r, out, TextRowFields{}); },
      [](std::string_view bytes, TextRow& r) { zz::ui::packed_rows::unpack(bytes, r, TextRowFields{}); }});
}

// No write makes a map of a row, whether it resets the model or changes single rows: the
// model shows the rows where the view keeps them, and a list view reads them field by field.
TEST(TypedRows, WritesAndReadsMakeNoMapOfARow) {
  auto rows = [](int from, int to, const std::string& text) {
    std::vector<TextRow> out;
    for (int i = from; i < to; ++i) out.push_back({"r" + std::to_string(i), text});
    return out;
  };
  std::vector<TextRow> changed = rows(0, 2000, "a");
  changed[1500].text = "b";
  std::vector<TextRow> message = rows(0, 2000, "a");
  std::rotate(message.begin(), message.begin() + 1999, message.end());
  message[0].text = "новое";
  struct Step {
    const char* what;
    std::vector<TextRow> wanted;
    std::vector<int> notices;  // inserted, removed, changed, moved, reset
    int read = 0;              // rows then read from the top, as a list view does
  };
  const std::vector<Step> steps = {
      {"2000 rows into an empty list", rows(0, 2000, "a"), {1, 0, 0, 0, 0}, 20},
      {"a narrow filter", rows(0, 100, "a"), {0, 0, 0, 0, 1}},
      {"and back", rows(0, 2000, "a"), {0, 0, 0, 0, 1}},
      {"one row changed, not read before", changed, {0, 0, 1, 0, 0}},
      {"the same row changed back, read before", rows(0, 2000, "a"), {0, 0, 1, 0, 0}},
      {"a new message: the last row to the top, changed", message, {0, 0, 1, 1, 0}},
      {"other rows", rows(5000, 5300, "c"), {0, 0, 0, 0, 1}},
      {"none", {}, {0, 1, 0, 0, 0}},
  };
  // Once counting maps made, once reading every row after each write to check it.
  for (const bool read_all : {false, true}) {
    SCOPED_TRACE(read_all ? "every row read" : "maps counted");
    RowListModel model({QStringLiteral("id"), QStringLiteral("text")});
    // The tester reads rows on every notice, so it watches only while every row is read anyway.
    std::optional<QAbstractItemModelTester> tester;
    if (read_all) tester.emplace(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    auto store = text_rows();
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      Notices notices(&model);
      g_maps_made = 0;
      g_fields_read = 0;
      store->write_all(&model, step.wanted);
      EXPECT_EQ(model.count(), static_cast<int>(step.wanted.size()));
      EXPECT_EQ(store->rows(), step.wanted);
      EXPECT_EQ(notices.counts(), step.notices);
      if (!read_all) {
        EXPECT_EQ(g_maps_made, 0);
        for (int i = 0; i < step.read; ++i)
          EXPECT_EQ(model.data(model.index(i), Qt::UserRole + 2).toString().toStdString(), step.wanted[i].text);
        EXPECT_EQ(g_maps_made, 0);
        EXPECT_EQ(g_fields_read, step.read);
        continue;
      }
      for (std::size_t i = 0; i < step.wanted.size(); ++i) {
        const QVariantMap r = model.row(static_cast<int>(i));
        if (r.value("id").toString().toStdString() != step.wanted[i].id ||
            r.value("text").toString().toStdString() != step.wanted[i].text) {
          ADD_FAILURE() << "row " << i << " shows another row";
          break;
        }
      }
    }
  }
}

// The rows a model shows stay as they are while the model holds them: when the window is given
// another model, the one it had keeps the rows it showed, and the view's later writes change
// only the new one.
TEST(TypedRows, RowsForTheModelStayWhileHeld) {
  zz::ui::AppWindowBase window;
  View view(&window);
  view.set_chat_model(chats({"a", "b", "c"}));
  RowListModel* first = window.chats()->chat_model();
  QAbstractItemModelTester tester(first, QAbstractItemModelTester::FailureReportingMode::Fatal);
  Notices before(first);
  auto* second = new RowListModel(first->role_names(), &window);
  window.chats()->set_chat_model(second);
  view.set_chat_model(chats({"x", "b=новое"}));
  view.insert_chat_model_row(0, chats({"y"})[0]);
  view.remove_chat_model_row(2);
  EXPECT_EQ(shown(*first), shown(chats({"a", "b", "c"})));
  EXPECT_EQ(before.counts(), (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(first->row(2).value("title").toString(), QStringLiteral("Чат c"));
  EXPECT_EQ(shown(*second), shown(chats({"y", "x"})));
}

// The typed rows stand for the model only while nobody else writes to it: a write of another
// kind in between makes the next typed write start from what the model really holds.
TEST(QtRootViewRows, OtherWritersInBetweenAreNoticed) {
  struct Case {
    const char* what;
    std::function<void(RowListModel&, View&)> between;
  };
  const std::vector<Case> cases = {
      {"rows written as maps",
       [](RowListModel& m, View&) {
         m.set_rows({{{"id", "x"}, {"preview", "чужое"}}, {{"id", "a"}, {"preview", "чужое"}}}, QStringLiteral("id"));
       }},
      {"a row changed in place",
       [](RowListModel& m, View&) {
         m.replace_row(1, {{"id", "b"}, {"preview", "чужое"}});
       }},
      {"a row removed", [](RowListModel& m, View&) { m.remove_row(0); }},
      {"a row moved", [](RowListModel& m, View&) { m.move_row(0, 2); }},
      {"cleared", [](RowListModel& m, View&) { m.clear(); }},
      {"another model set on the window",
       [](RowListModel&, View& v) { v.window()->chats()->set_chat_model(new RowListModel(v.window())); }},
      {"the view's own single-row writes",
       [](RowListModel&, View& v) {
         v.insert_chat_model_row(0, chats({"z"})[0]);
         v.replace_chat_model_row(1, chats({"a=свое"})[0]);
         v.remove_chat_model_row(3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zz::ui::AppWindowBase window;
    View view(&window);
    view.set_chat_model(chats({"a", "b", "c"}));
    c.between(*window.chats()->chat_model(), view);
    view.set_chat_model(chats({"a", "b=новое", "c", "d"}));
    EXPECT_EQ(shown(*window.chats()->chat_model()), shown(chats({"a", "b=новое", "c", "d"})));
    EXPECT_EQ(window.chats()->chat_model()->row(3).value("title").toString(), QStringLiteral("Чат d"));
  }
}

}  // namespace
