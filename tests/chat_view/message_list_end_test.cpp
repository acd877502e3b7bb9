// The message list in the real window with the real message item: rows of varied height
// that the list only estimates until it makes them, and that keep growing after they are
// placed. A chat opens at its newest message and stays there while the reader is at the end;
// a reader scrolled up is not moved.

#include <QWheelEvent>
#include <functional>

#include "chat_view/chat_view_fixture.h"
#include "main_window/list_place_keeper.h"

namespace zz::test {
namespace {

const QStringList kBubbleRoles = {
    "id",          "kind",           "kind_word",      "sender_name",   "sender_letter",   "sender_avatar",
    "text",        "link",           "time_text",      "forwarded_from", "reply_to_id",    "reply_author",
    "reply_text",  "media",          "file_name",      "file_ext",      "file_size",       "voice_label",
    "poll_question", "poll_summary", "outgoing",      "sending",         "read",
    "edited",      "highlighted",    "can_edit",       "can_delete",    "show_sender_avatar", "has_sender_avatar",
    "has_text",    "has_media",      "voice_playing",  "voice_loading", "has_poll",        "poll_closed",
    "is_downloading", "media_width", "media_height",   "voice_progress", "poll_options",   "reactions"};

// A message row with every role at its empty value, then the message's own.
QVariantMap bubble_row(int n, const QString& kind, const QString& text, int media_w = 0, int media_h = 0) {
  QVariantMap row;
  for (const QString& r : kBubbleRoles) row.insert(r, QString());
  for (const char* flag : {"outgoing", "sending", "read", "edited", "highlighted", "can_edit", "can_delete",
                           "show_sender_avatar", "has_sender_avatar", "has_text", "has_media", "voice_playing",
                           "voice_loading", "has_poll", "poll_closed", "is_downloading"})
    row.insert(QString::fromLatin1(flag), false);
  row.insert("voice_progress", 0.0);
  row.insert("poll_options", QVariantList());
  row.insert("reactions", QVariantList());
  row.insert("id", QStringLiteral("m%1").arg(n));
  row.insert("kind", kind);
  row.insert("text", text);
  row.insert("has_text", !text.isEmpty());
  row.insert("outgoing", n % 3 == 0);
  row.insert("time_text", "12:34");
  row.insert("media_width", media_w);
  row.insert("media_height", media_h);
  return row;
}

// A history whose rows differ a lot in height: one-liners, long paragraphs that wrap to many
// lines, photos, and service lines.
QVector<QVariantMap> varied_history(int n) {
  QVector<QVariantMap> rows;
  for (int i = 0; i < n; ++i) {
    switch (i % 5) {
      case 0: rows.append(bubble_row(i, "text", QStringLiteral("Коротко %1").arg(i))); break;
      case 1:
        rows.append(bubble_row(i, "text", QStringLiteral("Длинное сообщение, которое переносится по словам. ").repeated(2 + i % 7)));
        break;
      case 2: rows.append(bubble_row(i, "image", QString(), 240, 120 + (i % 4) * 60)); break;
      case 3: rows.append(bubble_row(i, "system", QStringLiteral("Событие %1").arg(i))); break;
      default: rows.append(bubble_row(i, "text", QStringLiteral("Строка\n").repeated(1 + i % 9).trimmed())); break;
    }
  }
  return rows;
}

class MessageListEnd : public testing::Test {
 public:
  void SetUp() override {
    ASSERT_NE(win.w, nullptr);
    row_component = win.make_component(kMessageListRow);
    win.w->setProperty("messageListRow", QVariant::fromValue(row_component.get()));
    win.w->messages()->set_message_model(&model);
    win.settle();
  }
  void TearDown() override {
    if (win.w) {
      win.w->messages()->set_message_model(nullptr);
      win.w->setProperty("messageListRow", QVariant::fromValue<QObject*>(nullptr));
    }
  }

  // Opens a chat as the messages feature does: the rows arrive, then the list is sent to
  // its end a moment later.
  void open_history(int rows) {
    model.set_rows(varied_history(rows), QStringLiteral("id"));
    win.settle();
    win.w->scroll_message_list_to_end();
    settle_rows();
  }
  void settle_rows() const {
    for (int i = 0; i < 3; ++i) win.settle();
  }

  // The made item of row `index` of the model; the list may show the model in another order.
  QQuickItem* row_item(int index) const { return ui::list_item_at(win.list(), ui::view_row(win.list(), index)); }
  // Where row `index` lies in the list's own coordinates; null when the list has not made it.
  QRectF row_in_list(int index) const {
    QQuickItem* it = row_item(index);
    return it ? it->mapRectToItem(win.list(), QRectF(0, 0, it->width(), it->height())) : QRectF();
  }
  // The newest row is made and ends at the list's bottom edge; a history shorter than the
  // list stays at its top, all of it shown.
  void expect_newest_at_bottom() const {
    const QRectF last = row_in_list(model.count() - 1);
    ASSERT_FALSE(last.isNull()) << "the newest row is not made";
    EXPECT_GT(last.height(), 0);
    if (win.list()->property("contentHeight").toReal() > win.list()->height()) {
      EXPECT_NEAR(last.bottom(), win.list()->height(), 1.0);
      EXPECT_NEAR(win.distance_from_end(), 0, 1.0);
    } else {
      EXPECT_NEAR(row_in_list(0).top(), 0, 0.5);
      EXPECT_LE(last.bottom(), win.list()->height());
    }
  }
  // A chat of 120 messages opened in a window of 720 px and left away from its end by `move`:
  // the first row on screen then, with its top (-1 when the move did not leave the end).
  std::pair<int, qreal> open_and_leave_the_end(const std::function<void(MessageListEnd&)>& move) {
    win.w->resize(1100, 720);
    model.clear();
    win.settle();
    open_history(120);
    move(*this);
    if (win.distance_from_end() <= 150) {
      ADD_FAILURE() << "the move did not leave the end";
      return {-1, 0};
    }
    return first_on_screen();
  }
  // The index of the first row whose top is on screen, and its top.
  std::pair<int, qreal> first_on_screen() const {
    for (int i = 0; i < model.count(); ++i) {
      const QRectF r = row_in_list(i);
      if (!r.isNull() && r.top() >= 0 && r.height() > 0) return {i, r.top()};
    }
    return {-1, 0};
  }

  void wheel_up(int pixels) const {
    const QPointF at = win.list()->mapToScene(QPointF(win.list()->width() / 2, win.list()->height() / 2));
    const QPoint global = win.h.window()->mapToGlobal(at.toPoint());
    // A touchpad's pixel steps, with times apart: the view ignores wheel events that come
    // with no time between them.
    static ulong time = 1000;
    for (int step = 0; step < 10; ++step) {
      QWheelEvent e(at, global, QPoint(0, pixels / 10), QPoint(0, pixels / 10), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
      time += 16;
      e.setTimestamp(time);
      QCoreApplication::sendEvent(win.h.window(), &e);
    }
    // A mouse wheel's steps become a short flick; wait until it has come to rest.
    QTest::qWait(50);
    QmlHarness::wait_until([&] { return !win.list()->property("moving").toBool(); }, 5000);
    settle_rows();
  }
  void drag_down(int pixels) const {
    const QPoint from = win.list()->mapToScene(QPointF(win.list()->width() / 2, 100)).toPoint();
    QTest::mousePress(win.h.window(), Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 10; ++step) {
      QTest::mouseMove(win.h.window(), from + QPoint(0, pixels * step / 10), 20);
    }
    QTest::mouseRelease(win.h.window(), Qt::LeftButton, Qt::NoModifier, from + QPoint(0, pixels), 20);
    QmlHarness::wait_until([&] { return !win.list()->property("moving").toBool(); }, 5000);
    settle_rows();
  }

  ChatWindow win;
  ui::RowListModel model{kBubbleRoles};
  std::unique_ptr<QQmlComponent> row_component;
};

// Once laid out, every row the list shows is as high as its message, the estimate it gave
// before gone: also a row whose content had its height from the start (a one-line text), which
// the list would otherwise keep at the estimate, overlapping or apart from its neighbours.
TEST_F(MessageListEnd, RowsTakeTheirContentsHeightOnceLaidOut) {
  open_history(60);
  int checked = 0;
  for (int i = 0; i < model.count(); ++i) {
    QQuickItem* it = row_item(i);
    if (!it) continue;
    SCOPED_TRACE(testing::Message() << "row " << i << " " << model.row(i).value("kind").toString().toStdString());
    const auto* content = it->property("content_item").value<QQuickItem*>();
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(it->property("content_laid_out").toBool());
    EXPECT_NEAR(it->height(), content->implicitHeight(), 0.5);
    ++checked;
  }
  EXPECT_GE(checked, 5);
}

// What happens to the rows after they were placed: a new message, the newest row growing,
// a row above the view growing, a picture's frame arriving, the list becoming narrower (all
// texts wrap anew), lower or taller.
struct Growth {
  const char* name;
  std::function<void(ui::RowListModel&, ChatWindow&)> apply;
};

std::vector<Growth> growths() {
  return {
      {"new message",
       [](ui::RowListModel& m, ChatWindow&) {
         m.append_row(bubble_row(10000, "text", QStringLiteral("Новое сообщение\nв три\nстроки")));
       }},
      {"newest row grows",
       [](ui::RowListModel& m, ChatWindow&) {
         const int last = m.count() - 1;
         QVariantMap r = m.row(last);
         r["text"] = QStringLiteral("Теперь гораздо длиннее, чем было. ").repeated(12);
         r["has_text"] = true;
         m.replace_row(last, r);
       }},
      {"row above grows",
       [](ui::RowListModel& m, ChatWindow&) {
         const int i = m.count() - 8;
         QVariantMap r = m.row(i);
         r["text"] = QStringLiteral("Выросло\n").repeated(10).trimmed();
         r["has_text"] = true;
         m.replace_row(i, r);
       }},
      {"picture arrives",
       [](ui::RowListModel& m, ChatWindow&) {
         const int i = m.count() - 3;  // a photo row (index % 5 == 2)
         QVariantMap r = m.row(i);
         r["media_width"] = 300;
         r["media_height"] = 400;
         m.replace_row(i, r);
       }},
      {"narrower list", [](ui::RowListModel&, ChatWindow& w) { w.w->resize(800, 720); }},
      {"lower list", [](ui::RowListModel&, ChatWindow& w) { w.w->resize(1100, 560); }},
      {"taller list", [](ui::RowListModel&, ChatWindow& w) { w.w->resize(1100, 880); }},
  };
}

TEST_F(MessageListEnd, OpensAtTheNewestMessage) {
  for (int rows : {3, 40, 300}) {
    SCOPED_TRACE(rows);
    model.clear();
    win.settle();
    open_history(rows);
    expect_newest_at_bottom();
    if (rows > 3) {
      EXPECT_GT(win.list()->property("contentHeight").toReal(), win.list()->height());
    }
  }
}

TEST_F(MessageListEnd, StaysAtTheEndWhileRowsGrow) {
  for (const Growth& g : growths()) {
    SCOPED_TRACE(g.name);
    win.w->resize(1100, 720);
    model.clear();
    win.settle();
    open_history(120);
    expect_newest_at_bottom();
    g.apply(model, win);
    settle_rows();
    expect_newest_at_bottom();
  }
}

// The ways the list leaves its end: the reader's wheel or drag, or the program's scroll.
struct Move {
  const char* name;
  std::function<void(MessageListEnd&)> apply;
};

std::vector<Move> moves_up() {
  return {
      {"wheel", [](MessageListEnd& t) { t.wheel_up(900); }},
      {"drag", [](MessageListEnd& t) { t.drag_down(400); }},
      {"program",
       [](MessageListEnd& t) {
         t.win.w->scroll_message_list_by(-700);
         t.settle_rows();
       }},
  };
}

// The reader scrolls up by wheel, by dragging, or the program moves the list: later growth
// leaves the rows on screen where they are, and the jump to the latest message brings the
// end back (and the following with it).
TEST_F(MessageListEnd, ReaderScrolledUpIsNotMoved) {
  for (const Move& m : moves_up()) {
    for (const Growth& g : growths()) {
      if (std::string(g.name) == "row above grows") continue;  // that row is on screen now
      SCOPED_TRACE(testing::Message() << m.name << ", " << g.name);
      win.w->resize(1100, 720);
      model.clear();
      win.settle();
      open_history(120);
      m.apply(*this);
      const qreal away = win.distance_from_end();
      ASSERT_GT(away, 150) << "the move did not leave the end";
      const auto [first, top] = first_on_screen();
      ASSERT_GE(first, 0);
      g.apply(model, win);
      settle_rows();
      const QRectF still = row_in_list(first);
      ASSERT_FALSE(still.isNull());
      if (std::string(g.name) != "narrower list") {
        EXPECT_NEAR(still.top(), top, 1.0);
      }
      EXPECT_GT(win.distance_from_end(), 150);

      win.w->scroll_message_list_to_end();
      settle_rows();
      expect_newest_at_bottom();
      model.append_row(bubble_row(20000, "text", QStringLiteral("После возврата")));
      settle_rows();
      expect_newest_at_bottom();
    }
  }
}

// Rows just above the reader's place change after the move: the list makes the rows out of
// sight later than the ones it shows, at a rough height, and they grow once laid out; or a
// text is edited longer. The list itself only makes up for growth of the topmost row it has
// made, so without the keeper the rows on screen are pushed down.
TEST_F(MessageListEnd, RowsAboveTheReaderGrowAndTheReaderIsNotMoved) {
  for (const Move& m : moves_up()) {
    SCOPED_TRACE(m.name);
    const auto [first, top] = open_and_leave_the_end(m.apply);
    ASSERT_GE(first, 3);
    for (int i = first - 3; i < first; ++i) {
      QVariantMap r = model.row(i);
      r["kind"] = QStringLiteral("text");
      r["text"] = QStringLiteral("Исправлено\n").repeated(8).trimmed();
      r["has_text"] = true;
      model.replace_row(i, r);
    }
    settle_rows();
    const QRectF still = row_in_list(first);
    ASSERT_FALSE(still.isNull());
    EXPECT_NEAR(still.top(), top, 1.0);
  }
}

// A frame lays out a row above the reader that grew, and the keeper is to look again in the
// next turn; a new message comes before that turn. The list numbers its rows anew only when it
// lays them out again, so the keeper looking in between finds the number of the reader's row
// (already moved on by the new one) on the row above it, and is not to take that row for it.
TEST_F(MessageListEnd, ReaderIsNotMovedByAMessageThatComesRightAfterAFrame) {
  for (const Move& m : moves_up()) {
    SCOPED_TRACE(m.name);
    const auto [first, top] = open_and_leave_the_end(m.apply);
    ASSERT_GE(first, 3);
    QVariantMap grown = model.row(first - 3);
    grown["kind"] = QStringLiteral("text");
    grown["text"] = QStringLiteral("Исправлено\n").repeated(8).trimmed();
    grown["has_text"] = true;
    model.replace_row(first - 3, grown);
    (void)win.h.window()->grabWindow();  // the frame that lays the grown row out
    model.append_row(bubble_row(10000, "text", QStringLiteral("Новое сообщение\nв три\nстроки")));
    settle_rows();
    const QRectF still = row_in_list(first);
    ASSERT_FALSE(still.isNull());
    EXPECT_NEAR(still.top(), top, 1.0);
    EXPECT_GT(win.distance_from_end(), 150);
  }
}

// A reader who scrolls back down to the end is followed again.
TEST_F(MessageListEnd, ReaderBackAtTheEndIsFollowed) {
  open_history(120);
  wheel_up(900);
  ASSERT_GT(win.distance_from_end(), 150);
  for (int i = 0; i < 10 && win.distance_from_end() > 0.5; ++i) wheel_up(-3000);
  ASSERT_NEAR(win.distance_from_end(), 0, 1.0);
  model.append_row(bubble_row(30000, "text", QStringLiteral("Пришло\nновое")));
  settle_rows();
  expect_newest_at_bottom();
}

}  // namespace
}  // namespace zz::test
