// The message rows on the Qt side: single-row operations reach the window's list model as
// single insert, change and remove notices (never a reset), the model stays consistent under
// QAbstractItemModelTester, and the two list fields reach QML as arrays of objects.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include "main_window/app_window_base.h"
#include "main_window/messages_part.h"
#include "main_window/qt_root_view.h"
#include "messages/message_row.h"

namespace {

using zz::window::MessageRow;

// The typed view over a window; the window operations need the desktop and are not used here.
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

// Sets just the id, kind and text; the other fields keep their defaults, so two calls with the
// same arguments give rows with the same content.
MessageRow row(const std::string& id, const std::string& text = "") {
  MessageRow r;
  r.id = id;
  r.kind = "text";
  r.text = text;
  return r;
}

// Each spy records from construction on, so this must be built after the model's initial fill;
// otherwise those notices would be counted as the operation's own.
struct Signals {
  explicit Signals(QAbstractItemModel* m)
      : inserted(m, &QAbstractItemModel::rowsInserted),
        removed(m, &QAbstractItemModel::rowsAboutToBeRemoved),
        changed(m, &QAbstractItemModel::dataChanged),
        moved(m, &QAbstractItemModel::rowsMoved),
        reset(m, &QAbstractItemModel::modelReset) {}
  QSignalSpy inserted, removed, changed, moved, reset;
  // The order must match the notices lists in the cases: inserted, removed, changed, moved, reset.
  std::vector<int> counts() const {
    return {static_cast<int>(inserted.count()), static_cast<int>(removed.count()), static_cast<int>(changed.count()),
            static_cast<int>(moved.count()), static_cast<int>(reset.count())};
  }
};

TEST(MessageRowsQt, OperationsGiveSingleRowNotices) {
  struct Case {
    const char* name;
    std::function<void(View&)> op;
    std::vector<int> notices;  // inserted, removed, changed, moved, reset
    std::vector<std::string> ids;
    // It is -1 when the operation must leave the model silent, and the check of the named row is
    // then skipped.
    int first;                 // the row the notice names
  };
  // Each operation starts from the rows a, b, c. In the last case the whole list is set again, yet
  // the equal rows a, b, c must give no notice and only d is announced, as one insert at row 3.
  const std::vector<Case> cases = {
      {"append", [](auto& v) { v.insert_message_model_row(3, row("d")); }, {1, 0, 0, 0, 0}, {"a", "b", "c", "d"}, 3},
      {"insert beyond the end is clamped", [](auto& v) { v.insert_message_model_row(99, row("d")); }, {1, 0, 0, 0, 0},
       {"a", "b", "c", "d"}, 3},
      {"insert at the top", [](auto& v) { v.insert_message_model_row(0, row("z")); }, {1, 0, 0, 0, 0}, {"z", "a", "b", "c"}, 0},
      {"replace", [](auto& v) { v.replace_message_model_row(1, row("b2", "новый")); }, {0, 0, 1, 0, 0}, {"a", "b2", "c"}, 1},
      {"replace out of range", [](auto& v) { v.replace_message_model_row(3, row("x")); }, {0, 0, 0, 0, 0}, {"a", "b", "c"}, -1},
      {"remove", [](auto& v) { v.remove_message_model_row(0); }, {0, 1, 0, 0, 0}, {"b", "c"}, 0},
      {"remove out of range", [](auto& v) { v.remove_message_model_row(-1); }, {0, 0, 0, 0, 0}, {"a", "b", "c"}, -1},
      {"whole list with one more row", [](auto& v) { v.set_message_model({row("a"), row("b"), row("c"), row("d")}); },
       {1, 0, 0, 0, 0}, {"a", "b", "c", "d"}, 3},
  };
  for (const Case& c : cases) {
    zz::ui::AppWindowBase window;
    View view(&window);
    view.set_message_model({row("a"), row("b"), row("c")});
    zz::ui::RowListModel* model = window.messages()->message_model();
    ASSERT_NE(model, nullptr);
    // In Fatal mode a broken model rule ends the whole test process instead of failing one
    // expectation.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Signals spy(model);
    c.op(view);
    EXPECT_EQ(spy.counts(), c.notices) << c.name;
    std::vector<std::string> ids;
    for (int i = 0; i < model->count(); ++i) ids.push_back(model->row(i).value("id").toString().toStdString());
    EXPECT_EQ(ids, c.ids) << c.name;
    std::vector<std::string> kept;
    for (const MessageRow& r : view.message_model()) kept.push_back(r.id);
    EXPECT_EQ(kept, c.ids) << c.name << ": the view's copy follows the model";
    if (c.first >= 0) {
      // Picks the spy that fired. If none did, this falls through to the changed spy, whose zero
      // count stops the test at the next line before at(0) is read.
      const QSignalSpy& named = spy.inserted.count() ? spy.inserted : spy.removed.count() ? spy.removed : spy.changed;
      ASSERT_EQ(named.count(), 1) << c.name;
      // Argument 1 is the first row for inserts and removals (parent, first, last), but the bottom
      // right index for dataChanged. For a single-row change both corners share the row, so
      // replacing row 1 still gives 1.
      const QVariant at = named.at(0).at(1);
      const int first = at.canConvert<QModelIndex>() ? at.toModelIndex().row() : at.toInt();
      EXPECT_EQ(first, c.first) << c.name;
    }
  }
}

TEST(MessageRowsQt, ListFieldsReachQmlAsArrays) {
  zz::ui::AppWindowBase window;
  View view(&window);
  MessageRow r = row("m1", "опрос");
  r.reactions = {{"👍", 2, true}, {"🔥", 1, false}};
  r.poll_options = {{"Да", 3, 0.75f, true}, {"Нет", 1, 0.25f, false}};
  // 0.5, 0.75 and 0.25 are exact in binary, so they print unchanged after widening from float to
  // double; 0.1f would show extra digits.
  r.voice_progress = 0.5f;
  view.set_message_model({r});

  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData(R"(
    import QtQuick
    Item {
      property var model
      property string text: {
        const m = model.row(0)
        return m.reactions.length + ":" + m.reactions[0].emoji + m.reactions[0].count + m.reactions[0].mine +
               "|" + m.poll_options[1].text + m.poll_options[0].share + m.poll_options[0].chosen + "|" + m.voice_progress
      }
    })", QUrl());
  // The model is passed as an initial property so that the text binding already has it when first
  // evaluated; the caller owns the created item, and it is destroyed before the engine declared
  // above it.
  std::unique_ptr<QObject> item(
      component.createWithInitialProperties({{"model", QVariant::fromValue(window.messages()->message_model())}}));
  ASSERT_NE(item, nullptr) << component.errorString().toStdString();
  // The poll text comes from option 1 but the share and chosen flag from option 0, hence "Нет"
  // beside 0.75 and true.
  EXPECT_EQ(item->property("text").toString().toStdString(), "2:👍2true|Нет0.75true|0.5");
}

}  // namespace
