// Message list rows in the window's list: spoken labels, stacking, the inputs handed to the
// bubble and the forwarding of its six callbacks.

#include <algorithm>
#include <functional>

#include "chat_view/chat_view_fixture.h"
#include "main_window/list_place_keeper.h"
#include "messages/message_row.h"
#include "support/accessible_nodes.h"
#include "support/inert_root_view.h"

namespace zz::test {
namespace {

QQuickItem* row_of(const ChatWindow& win, const char* id) {
  QQuickItem* item = win.find((std::string("fixture_item_") + id).c_str());
  return item ? item->parentItem()->parentItem() : nullptr;  // item → its Loader → the row
}

TEST(MessageListRow, LabelsAndStacking) {
  ChatWindow win;
  ASSERT_NE(win.w, nullptr);
  const struct {
    QVariantMap row;
    const char* label;
    qreal y;
  } cases[] = {
      {message_row("s1", 40, "system", false, "", "10:00", "", "Анна вступила в группу"), "Анна вступила в группу", 0},
      {message_row("o1", 0, "text", true, "Я", "12:30", "", "Привет"), "Вы, 12:30: Привет", 40},
      {message_row("i1", 120, "image", false, "Анна", "09:05", "Фото", "Закат"), "Анна, 09:05: Фото. Закат", 40},
      {message_row("e1", 30), ", : ", 160},
  };
  QVector<QVariantMap> rows;
  for (const auto& c : cases) rows.append(c.row);
  win.messages.set_rows(rows, QStringLiteral("id"));
  win.settle();
  // Places in the list's content, from the top of its first row (the list may lay its rows
  // out from the bottom up, where its content begins above 0).
  QQuickItem* content = win.list()->property("contentItem").value<QQuickItem*>();
  QQuickItem* first = row_of(win, "s1");
  ASSERT_NE(first, nullptr);
  const qreal top = first->mapToItem(content, QPointF(0, 0)).y();
  for (const auto& c : cases) {
    const QString id = c.row.value("id").toString();
    SCOPED_TRACE(id.toStdString());
    QQuickItem* row = row_of(win, id.toUtf8().constData());
    ASSERT_NE(row, nullptr) << win.h.dump().toStdString();
    EXPECT_EQ(ChatWindow::accessible_name(row), QString::fromUtf8(c.label));
    EXPECT_EQ(row->mapToItem(content, QPointF(0, 0)).y() - top, c.y);
    EXPECT_EQ(row->height(), c.row.value("h").toInt());
    EXPECT_EQ(row->width(), win.list()->width());
  }
  // A changed row changes its label in place.
  QVariantMap edited = cases[1].row;
  edited["text"] = QStringLiteral("Привет всем");
  win.messages.replace_row(1, edited);
  win.settle();
  EXPECT_EQ(ChatWindow::accessible_name(row_of(win, "o1")), QStringLiteral("Вы, 12:30: Привет всем"));
}

// A screen reader reads the rows in the order they stand, top to bottom, also after rows
// come into view while the list stands still: rows at its end shrink or go, and the rows
// above come down into view, made after the others.
TEST(MessageListRow, ReadInTheOrderTheyStandAfterRowsComeIntoViewInPlace) {
  const struct {
    const char* name;
    std::function<void(ui::RowListModel&)> change;
  } cases[] = {
      {"rows shrink",
       [](ui::RowListModel& m) {
         for (int i = m.count() - 8; i < m.count(); ++i) {
           QVariantMap r = m.row(i);
           r["h"] = 10;
           m.replace_row(i, r);
         }
       }},
      {"rows go",
       [](ui::RowListModel& m) {
         for (int k = 0; k < 6; ++k) m.remove_row(m.count() - 2);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChatWindow win;
    ASSERT_NE(win.w, nullptr);
    win.messages.set_rows(uniform_rows(60, 60), QStringLiteral("id"));
    win.settle();
    win.w->scroll_message_list_to_end();
    for (int i = 0; i < 3; ++i) win.settle();
    QQuickItem* list = win.list();
    // The rows' places as a screen reader reads them, checked to stand top to bottom once the
    // rows reach the list's top (the rows that come into view are made in the window's idle
    // time, which on a busy machine comes later); the last order read is told when that never
    // comes.
    const auto read_top_down = [&](QStringList& order) {
      const qreal list_top = QAccessible::queryAccessibleInterface(list)->rect().y();
      std::vector<QAccessibleInterface*> nodes;
      accessible_nodes(QAccessible::queryAccessibleInterface(list), nodes);
      order.clear();
      std::vector<qreal> ys;
      for (QAccessibleInterface* a : nodes) {
        auto* item = qobject_cast<QQuickItem*>(a->object());
        if (item && item->objectName() == QLatin1String("message_list_row") && !a->state().invisible) {
          ys.push_back(a->rect().y());
          order << QStringLiteral("%1@%2").arg(item->property("message_id").toString()).arg(a->rect().y());
        }
      }
      return ys.size() >= 5 && std::is_sorted(ys.begin(), ys.end()) && ys.front() <= list_top;
    };
    const auto expect_read_top_down = [&](const char* when) {
      QStringList order;
      EXPECT_TRUE(QmlHarness::wait_until([&] { return read_top_down(order); }, 10000))
          << when << ": " << order.join(QStringLiteral(" ")).toStdString();
    };
    expect_read_top_down("opened");
    const qreal content_y = list->property("contentY").toReal();
    ASSERT_EQ(row_of(win, "m10"), nullptr) << "the oldest rows must be out of view";
    c.change(win.messages);
    for (int i = 0; i < 3; ++i) win.settle();
    // The list did not move: nothing but the change itself made the new rows.
    ASSERT_EQ(list->property("contentY").toReal(), content_y);
    expect_read_top_down("changed");
  }
}

// With the real bubble and rows from the row producer: the row hands the bubble its typed
// fields, the bubble cap and the text size, and sends the bubble's six callbacks to the window.
TEST(MessageListRow, HandsTheBubbleItsInputsAndForwardsItsCallbacks) {
  ChatWindow win;
  ASSERT_NE(win.w, nullptr);
  std::unique_ptr<QQmlComponent> real = win.make_component(kMessageListRow);
  win.w->setProperty("messageListRow", QVariant::fromValue(real.get()));
  ui::RowListModel model{QStringList(empty_message_row().keys())};
  win.w->messages()->set_message_model(&model);
  InertRootView view(win.w);
  messages::RowContext context;
  context.own_user_id = "u-me";
  model::MessageEntry text;
  text.id = "m1";
  text.sender_id = "u-anna";
  text.sender_name = "Анна";
  text.text = "Текст";
  text.time_text = "11:11";
  model::MessageEntry voice;
  voice.id = "m2";
  voice.kind = "voice";
  voice.sender_id = "u-me";
  voice.duration = "7";
  voice.time_text = "11:12";
  view.set_message_model({messages::format_message_row(context, text, false),
                          messages::format_message_row(context, voice, false)});
  win.settle();
  QQuickItem* row = ui::list_item_at(win.list(), ui::view_row(win.list(), 1));
  ASSERT_NE(row, nullptr);
  QQuickItem* bubble = ChatWindow::descendant(row, QStringLiteral("MessageBubble"));
  ASSERT_NE(bubble, nullptr) << win.h.dump().toStdString();
  EXPECT_EQ(bubble->property("row").value<QObject*>(), row);
  QQuickItem* block = ChatWindow::descendant(row, QStringLiteral("BubbleVoice"));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->property("message_id").toString(), QStringLiteral("m2"));
  EXPECT_EQ(block->property("voice_label").toString(), QStringLiteral("0:07"));
  EXPECT_DOUBLE_EQ(bubble->property("max_bubble_width").toReal(), 0.72 * win.list()->width());
  EXPECT_EQ(bubble->property("text_size").toReal(), 14);
  win.w->account()->set_message_font_size(18);
  EXPECT_EQ(bubble->property("text_size").toReal(), 18);
  EXPECT_EQ(ChatWindow::accessible_name(row), QStringLiteral("Вы, 11:12: Голосовое сообщение. "));
  win.w->resize(1300, 720);
  win.settle();
  EXPECT_DOUBLE_EQ(bubble->property("max_bubble_width").toReal(), 0.72 * win.list()->width());

  win.take_raised();
  QMetaObject::invokeMethod(bubble, "jump_to_message", Q_ARG(QString, "m0"));
  QMetaObject::invokeMethod(bubble, "open_attachment", Q_ARG(QString, "local:5"));
  QMetaObject::invokeMethod(bubble, "react", Q_ARG(QString, "m2"), Q_ARG(QString, "🔥"));
  QMetaObject::invokeMethod(bubble, "toggle_voice", Q_ARG(QString, "m2"));
  QMetaObject::invokeMethod(bubble, "vote", Q_ARG(QString, "m2"), Q_ARG(int, 2));
  EXPECT_EQ(win.take_raised(), (QStringList{"on_jump_to_message m0", "on_attachment_open local:5",
                                            "on_react m2 🔥", "on_voice_play_toggle m2", "on_poll_vote m2 2"}));
  // The menu request opens the message menu for this row at the window position given.
  QMetaObject::invokeMethod(bubble, "menu_requested", Q_ARG(QString, "m2"), Q_ARG(qreal, 300), Q_ARG(qreal, 200));
  const QVariantList menu = win.w->property("message_menu").toList();
  ASSERT_EQ(menu.size(), 3);
  EXPECT_EQ(menu[0].toInt(), 1);
  EXPECT_EQ(menu[1].toReal(), 300);
  EXPECT_EQ(menu[2].toReal(), 200);
  EXPECT_TRUE(win.take_raised().isEmpty());

  win.w->messages()->set_message_model(&win.messages);
  win.w->setProperty("messageListRow", QVariant::fromValue(win.row_component.get()));
}

}  // namespace
}  // namespace zz::test
