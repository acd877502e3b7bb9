// Opening a chat of every kind of message in the real window with the real message rows, as
// the messages feature does it (the rows from the program's reader and row producer through
// the window's typed view, then the list sent to its end): the list makes the rows it shows,
// not every row of the page and more, and a row made for the list already stands about as
// high as it will once laid out. Rows made for low ones would have the list make screens of
// rows, most of them thrown away again in the same frame.

#include <QAccessible>
#include <QMap>
#include <QObject>
#include <QQmlContext>
#include <QQmlPropertyMap>

#include "bubble/bubble_fixture.h"
#include "bubble/rich_page.h"
#include "chat_view/chat_view_fixture.h"
#include "main_window/list_place_keeper.h"
#include "support/accessible_nodes.h"
#include "support/inert_root_view.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace zz::test {
namespace {

// Has the window's list make the real message row, which also runs `notes` (QML statements
// on the row's signals) to tell the test, through `made`, what it made and when.
std::unique_ptr<QQmlComponent> noting_row(ChatWindow& win, QQmlPropertyMap& made, const QByteArray& notes) {
  win.h.engine().rootContext()->setContextProperty(QStringLiteral("made"), &made);
  std::unique_ptr<QQmlComponent> row = win.make_component(R"(
import QtQuick
import Zazi.ChatView
MessageListRow {
    messages: test_window.messages
    account: test_window.account
    chat_view: test_window.chat_view_part
)" + notes + "\n}");
  win.w->setProperty("messageListRow", QVariant::fromValue(row.get()));
  return row;
}

// The window's list making the real message row over a model of the producer's fields, with
// a root view that writes that model; the window's own row and model are put back when it goes.
struct RealRows {
  explicit RealRows(ChatWindow& w) : win(w), row(w.make_component(kMessageListRow)) {
    win.w->setProperty("messageListRow", QVariant::fromValue(row.get()));
    win.w->messages()->set_message_model(&model);
    view.emplace(win.w);
  }
  ~RealRows() {
    win.w->messages()->set_message_model(&win.messages);
    win.w->setProperty("messageListRow", QVariant::fromValue(win.row_component.get()));
  }
  RealRows(const RealRows&) = delete;
  RealRows& operator=(const RealRows&) = delete;

  ChatWindow& win;
  std::unique_ptr<QQmlComponent> row;
  ui::RowListModel model{produced_fields()};
  std::optional<InertRootView> view;
};

TEST(RichChatOpening, MakesTheRowsItShowsAtAboutTheirHeight) {
  ChatWindow win;
  ASSERT_NE(win.w, nullptr);
  // Every row made notes itself and the height it had when made.
  QQmlPropertyMap made;
  made.insert(QStringLiteral("rows"), 0);
  made.insert(QStringLiteral("heights"), QVariantMap());
  const std::unique_ptr<QQmlComponent> row = noting_row(win, made, R"(
    Component.onCompleted: {
        made.rows += 1
        const h = made.heights
        h[model.id] = implicitHeight
        made.heights = h
    })");
  ui::RowListModel model{produced_fields()};
  win.w->messages()->set_message_model(&model);
  InertRootView view(win.w);

  const std::vector<window::MessageRow> page = rich_rows();
  ASSERT_EQ(page.size(), 30u);
  view.set_message_model(page);
  win.w->scroll_message_list_to_end();
  for (int i = 0; i < 3; ++i) win.settle();
  ASSERT_NEAR(win.distance_from_end(), 0, 1.0);

  // A screen of rows where the list started, a screen at the end, and the few the list keeps
  // beyond its edges: well under the page, where low rows made it build all 30 and then the
  // end again (39).
  EXPECT_LT(made.value(QStringLiteral("rows")).toInt(), 25);

  // Each row still made stood, when it was made, within a third of its laid-out height (a
  // row taken for a 38 px one stands 2 to 8 times higher once laid out).
  const QVariantMap heights = made.value(QStringLiteral("heights")).toMap();
  int checked = 0;
  for (int i = 0; i < model.count(); ++i) {
    QQuickItem* item = ui::list_item_at(win.list(), ui::view_row(win.list(), i));
    if (!item) continue;
    const QString id = model.row(i).value(QStringLiteral("id")).toString();
    SCOPED_TRACE(model.row(i).value(QStringLiteral("kind")).toString().toStdString() + " " + id.toStdString());
    ASSERT_TRUE(heights.contains(id));
    EXPECT_NEAR(heights.value(id).toDouble(), item->height(), item->height() / 3);
    ++checked;
  }
  EXPECT_GE(checked, 5);

  win.w->messages()->set_message_model(&win.messages);
  win.w->setProperty("messageListRow", QVariant::fromValue(win.row_component.get()));
}

// The frame that shows the opened chat makes its rows and none of their bubbles (a service
// line aside): making every bubble of a screen in that one frame is what made it long. The
// bubbles follow between the next frames, and then every row shown has its message.
TEST(RichChatOpening, TheFirstFrameMakesTheRowsAndNotTheirBubbles) {
  ChatWindow win;
  ASSERT_NE(win.w, nullptr);
  QQmlPropertyMap made;
  made.insert(QStringLiteral("rows"), 0);
  made.insert(QStringLiteral("bubbles"), 0);
  const std::unique_ptr<QQmlComponent> row = noting_row(win, made, R"(
    Component.onCompleted: made.rows += 1
    onContent_itemChanged: if (content_item !== null && kind !== "system") made.bubbles += 1)");
  ui::RowListModel model{produced_fields()};
  win.w->messages()->set_message_model(&model);
  InertRootView view(win.w);
  win.settle();

  // What had been made when each frame's layout was done.
  std::vector<std::pair<int, int>> frames;
  QObject::connect(win.h.window(), &QQuickWindow::afterAnimating, &made, [&] {
    frames.emplace_back(made.value(QStringLiteral("rows")).toInt(), made.value(QStringLiteral("bubbles")).toInt());
  });
  view.set_message_model(rich_rows());
  ASSERT_TRUE(QmlHarness::wait_until([&] { return !frames.empty() && frames.back().first > 0; }, 10000));
  const auto first = std::find_if(frames.begin(), frames.end(), [](const auto& f) { return f.first > 0; });
  ASSERT_NE(first, frames.end());
  EXPECT_GE(first->first, 5);
  EXPECT_EQ(first->second, 0) << first->second << " bubbles made with the " << first->first
                              << " rows of the first frame";

  win.w->scroll_message_list_to_end();
  for (int i = 0; i < 3; ++i) win.settle();
  int shown = 0;
  for (int i = 0; i < model.count(); ++i) {
    QQuickItem* item = ui::list_item_at(win.list(), ui::view_row(win.list(), i));
    if (!item || !item->isVisible()) continue;
    SCOPED_TRACE(model.row(i).value(QStringLiteral("kind")).toString().toStdString());
    EXPECT_NE(item->property("content_item").value<QObject*>(), nullptr);
    EXPECT_TRUE(item->property("content_laid_out").toBool());
    ++shown;
  }
  EXPECT_GE(shown, 5);

  win.w->messages()->set_message_model(&win.messages);
  win.w->setProperty("messageListRow", QVariant::fromValue(win.row_component.get()));
}

// What a screen reader walking the window meets of a chat of every kind: each message shown
// is one node that carries its spoken label, not that node and a second one (a panel, a
// group) of the same name around or inside it.
TEST(RichChatAccessibility, EachMessageIsOneNodeWithItsLabel) {
  ChatWindow win;
  ASSERT_NE(win.w, nullptr);
  RealRows real(win);
  ui::RowListModel& model = real.model;
  InertRootView& view = *real.view;
  view.set_message_model(rich_rows());
  win.w->scroll_message_list_to_end();
  for (int i = 0; i < 3; ++i) win.settle();

  std::vector<QAccessibleInterface*> nodes;
  accessible_nodes(QAccessible::queryAccessibleInterface(win.h.window()), nodes);
  QMap<QString, int> named;
  for (QAccessibleInterface* a : nodes)
    if (!a->text(QAccessible::Name).isEmpty()) named[a->text(QAccessible::Name)] += 1;

  int checked = 0;
  for (int i = 0; i < model.count(); ++i) {
    QQuickItem* item = ui::list_item_at(win.list(), ui::view_row(win.list(), i));
    if (!item || !item->isVisible()) continue;
    const QString label = item->property("accessible_label").toString();
    SCOPED_TRACE(model.row(i).value(QStringLiteral("kind")).toString().toStdString() + ": " + label.toStdString());
    ASSERT_FALSE(label.isEmpty());
    EXPECT_EQ(ChatWindow::accessible_name(item), label);
    EXPECT_EQ(named.value(label), 1);
    ++checked;
  }
  EXPECT_GE(checked, 5);
}

// What a reader hears of a message row says what the row shows: a poll by its question, a
// link by the address as written (the invisible break opportunities the drawn text gets in a
// long run of letters are for the text's layout, not for a reader to spell out), and a
// message still being sent is a row of the list like any other.
TEST(RichChatAccessibility, RowNamesSayWhatTheRowShows) {
  ChatWindow win;
  ASSERT_NE(win.w, nullptr);
  RealRows real(win);
  ui::RowListModel& model = real.model;
  InertRootView& view = *real.view;

  const std::string url = "https://example.com/a/very/long/link/that/does/not/fit/on/one/line?q=1";
  messages::RowContext context;
  context.own_user_id = "u-me";
  const auto message = [](const char* id, const char* from, std::string text) {
    model::MessageEntry e;
    e.id = id;
    e.kind = "text";
    e.sender_id = from;
    e.sender_name = std::string(from) == "u-me" ? "Демо Пользователь" : "Анна Смирнова";
    e.time_text = "10:20";
    e.text = std::move(text);
    return e;
  };
  model::MessageEntry poll = message("m-poll", "u-anna", "");
  poll.kind = "poll";
  poll.poll = model::Poll{};
  poll.poll->question = "Когда встречаемся?";
  poll.poll->options = {{"Утром", {"u-anna"}}, {"Вечером", {}}};
  const model::MessageEntry link = message("m-link", "u-anna", "Ссылка: " + url);
  const model::MessageEntry pending = message("local:1", "u-me", "Ещё отправляется");
  view.set_message_model({messages::format_message_row(context, poll, false),
                          messages::format_message_row(context, link, false),
                          messages::format_message_row(context, pending, true)});
  win.w->scroll_message_list_to_end();
  for (int i = 0; i < 3; ++i) win.settle();

  const auto row_of = [&](const char* id) -> QQuickItem* {
    for (int i = 0; i < model.count(); ++i)
      if (model.row(i).value(QStringLiteral("id")).toString() == QLatin1String(id))
        return ui::list_item_at(win.list(), ui::view_row(win.list(), i));
    return nullptr;
  };
  QQuickItem* poll_row = row_of("m-poll");
  QQuickItem* link_row = row_of("m-link");
  QQuickItem* pending_row = row_of("local:1");
  ASSERT_TRUE(poll_row && link_row && pending_row);

  const QString poll_name = ChatWindow::accessible_name(poll_row);
  EXPECT_TRUE(poll_name.contains(QStringLiteral("Когда встречаемся?"))) << poll_name.toStdString();
  EXPECT_TRUE(poll_name.contains(QStringLiteral("Опрос"))) << poll_name.toStdString();

  const QString link_name = ChatWindow::accessible_name(link_row);
  EXPECT_FALSE(link_name.contains(QChar(0x200B))) << link_name.toStdString();
  EXPECT_TRUE(link_name.contains(QString::fromStdString(url))) << link_name.toStdString();
  // What is drawn keeps its break opportunities: the address still wraps inside the bubble.
  QQuickItem* drawn = ChatWindow::descendant(link_row, QStringLiteral("BubbleMessageText"));
  ASSERT_NE(drawn, nullptr);
  EXPECT_TRUE(drawn->property("text").toString().contains(QChar(0x200B)));

  // The message being sent is among the list's items a reader walks, named as it shows.
  std::vector<QAccessibleInterface*> nodes;
  accessible_nodes(QAccessible::queryAccessibleInterface(win.list()), nodes);
  QStringList items;
  bool pending_listed = false;
  for (QAccessibleInterface* a : nodes) {
    if (a->role() != QAccessible::ListItem) continue;
    items << a->text(QAccessible::Name);
    if (a->object() == pending_row) pending_listed = !a->state().invisible;
  }
  EXPECT_TRUE(pending_listed) << items.join(QStringLiteral(" | ")).toStdString();
  EXPECT_TRUE(ChatWindow::accessible_name(pending_row).contains(QStringLiteral("Ещё отправляется")))
      << ChatWindow::accessible_name(pending_row).toStdString();
}

}  // namespace
}  // namespace zz::test
