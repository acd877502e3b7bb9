// Message list rows in the window's list: spoken labels, stacking, the inputs handed to the
// message item and the forwarding of its six callbacks.

#include "chat_view/chat_view_fixture.h"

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
  for (const auto& c : cases) {
    const QString id = c.row.value("id").toString();
    SCOPED_TRACE(id.toStdString());
    QQuickItem* row = row_of(win, id.toUtf8().constData());
    ASSERT_NE(row, nullptr) << win.h.dump().toStdString();
    EXPECT_EQ(ChatWindow::accessible_name(row), QString::fromUtf8(c.label));
    EXPECT_EQ(row->mapToItem(win.list()->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y(), c.y);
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

TEST(MessageListRow, HandsTheItemItsInputsAndForwardsItsCallbacks) {
  ChatWindow win;
  ASSERT_NE(win.w, nullptr);
  win.messages.set_rows({message_row("m1", 60, "text", false, "Анна", "11:11", "", "Текст"),
                         message_row("m2", 60, "voice", true, "", "11:12", "Голосовое", "")},
                        QStringLiteral("id"));
  win.settle();
  QQuickItem* item = win.item("fixture_item_m2");
  ASSERT_NE(item, nullptr);
  EXPECT_DOUBLE_EQ(item->property("max_bubble_width").toReal(), 0.72 * win.list()->width());
  EXPECT_EQ(item->property("text_size").toReal(), 14);
  win.w->set_message_font_size(18);
  EXPECT_EQ(item->property("text_size").toReal(), 18);
  EXPECT_EQ(item->property("accessible_label").toString(), QStringLiteral("Вы, 11:12: Голосовое. "));
  EXPECT_EQ(item->property("message").value<QObject*>()->property("id").toString(), QStringLiteral("m2"));
  win.w->resize(1300, 720);
  win.settle();
  EXPECT_DOUBLE_EQ(item->property("max_bubble_width").toReal(), 0.72 * win.list()->width());

  win.take_raised();
  QMetaObject::invokeMethod(item, "jump_to_message", Q_ARG(QString, "m0"));
  QMetaObject::invokeMethod(item, "open_attachment", Q_ARG(QString, "local:5"));
  QMetaObject::invokeMethod(item, "react", Q_ARG(QString, "m2"), Q_ARG(QString, "🔥"));
  QMetaObject::invokeMethod(item, "toggle_voice", Q_ARG(QString, "m2"));
  QMetaObject::invokeMethod(item, "vote", Q_ARG(QString, "m2"), Q_ARG(int, 2));
  EXPECT_EQ(win.take_raised(), (QStringList{"on_jump_to_message m0", "on_attachment_open local:5",
                                            "on_react m2 🔥", "on_voice_play_toggle m2", "on_poll_vote m2 2"}));
  // The menu request opens the message menu for this row at the window position given.
  QMetaObject::invokeMethod(item, "menu_requested", Q_ARG(QVariant, QVariant()), Q_ARG(qreal, 300),
                            Q_ARG(qreal, 200));
  const QVariantList menu = win.w->property("message_menu").toList();
  ASSERT_EQ(menu.size(), 3);
  EXPECT_EQ(menu[0].toInt(), 1);
  EXPECT_EQ(menu[1].toReal(), 300);
  EXPECT_EQ(menu[2].toReal(), 200);
  EXPECT_TRUE(win.take_raised().isEmpty());
}

}  // namespace
}  // namespace zz::test
