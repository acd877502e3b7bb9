// Scrolling of the side lists: the wheel's consumption at the ends, the scroll bar's arrows,
// thumb and visibility, and where a list stands after a rebuild or a row move.

#include <QSet>

#include "side_fixture.h"
#include "support/accessible_nodes.h"
#include "support/alert_log.h"

namespace zz::test {
namespace {

class SideScroll : public SideWindow {
 protected:
  QQuickItem* view() { return child_named(item(QStringLiteral("chats_panel")), "side_list_view"); }
  QQuickItem* bar() { return child_named(item(QStringLiteral("chats_panel")), "side_list_scroll_bar"); }
  double offset() { return view()->property("contentY").toDouble() - view()->property("originY").toDouble(); }
  double maximum() { return bar()->property("maximumScroll").toDouble(); }
  void scroll_to(double y) {
    view()->setProperty("contentY", view()->property("originY").toDouble() + y);
    settle();
  }
  QPointF centre_of(QQuickItem* i) { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)); }
};

TEST_F(SideScroll, ZeroWheelPassesOnAndAnyOtherIsTakenEvenAtAnEnd) {
  fill_chats(60);
  const QPointF at = centre_of(view());
  EXPECT_FALSE(wheel(at, QPoint(0, 0)));
  EXPECT_DOUBLE_EQ(offset(), 0);
  // At the top, a turn upwards moves nothing but is still the list's.
  EXPECT_TRUE(wheel(at, QPoint(0, 120)));
  EXPECT_DOUBLE_EQ(offset(), 0);
  // Downwards moves the list by the toolkit's own step.
  EXPECT_TRUE(wheel(at, QPoint(0, -120)));
  QmlHarness::wait_until([&] { return offset() > 0; }, 20000);
  EXPECT_GT(offset(), 0);
  scroll_to(maximum());
  EXPECT_TRUE(wheel(at, QPoint(0, -120)));
  QTest::qWait(100);
  EXPECT_DOUBLE_EQ(offset(), maximum());
}

TEST_F(SideScroll, ArrowsMoveTenPixelsAndStopAtTheEnds) {
  fill_chats(60);
  hover(bar());
  QQuickItem* end = child_named(bar(), "scroll_bar_end_arrow");
  QQuickItem* start = child_named(bar(), "scroll_bar_start_arrow");
  ASSERT_NE(end, nullptr);
  ASSERT_NE(start, nullptr);
  EXPECT_DOUBLE_EQ(end->opacity(), 1);
  click(end);
  EXPECT_DOUBLE_EQ(offset(), 10);
  click(end);
  EXPECT_DOUBLE_EQ(offset(), 20);
  click(start);
  EXPECT_DOUBLE_EQ(offset(), 10);
  click(start);
  click(start);
  EXPECT_DOUBLE_EQ(offset(), 0);
  scroll_to(maximum() - 4);
  click(end);
  EXPECT_DOUBLE_EQ(offset(), maximum());
  click(end);
  EXPECT_DOUBLE_EQ(offset(), maximum());
}

TEST_F(SideScroll, BarThickensOnlyWhileThePointerIsOnIt) {
  fill_chats(60);
  hover(nullptr);
  QQuickItem* groove = child_named(bar(), "scroll_bar_groove");
  EXPECT_DOUBLE_EQ(groove->width(), 2);
  EXPECT_DOUBLE_EQ(child_named(bar(), "scroll_bar_end_arrow")->opacity(), 0);
  hover(bar());
  QmlHarness::wait_until([&] { return groove->width() == 6; }, 1000);
  EXPECT_DOUBLE_EQ(groove->width(), 6);
  EXPECT_EQ(colour(groove), QColor("#F0F0F0"));
}

TEST_F(SideScroll, ThumbKeepsSixteenPixelsAndFollowsItsFormula) {
  for (int screens : {10, 400}) {
    SCOPED_TRACE(screens);
    const double visible = view()->height();
    fill_chats(static_cast<int>(screens * visible / 68));
    QQuickItem* b = bar();
    const double track = b->height() - 32;
    const double content = view()->property("contentHeight").toDouble();
    const double expected = std::max(16.0, track * visible / content);
    QQuickItem* thumb = child_named(b, "scroll_bar_thumb");
    // Once its 150 ms move to the new length is over: the drawn length has reached the bar's
    // own target exactly. Near the formula is not enough, since on a busy machine a frame late
    // in the move is already within a hundredth of a pixel of it (16.0034 for 16).
    QmlHarness::wait_until(
        [&] {
          return thumb->height() == b->property("thumbLength").toDouble() &&
                 std::abs(thumb->height() - expected) < 0.01;
        },
        2000);
    EXPECT_NEAR(thumb->height(), expected, 0.01);
    EXPECT_GE(thumb->height(), 16);
    if (screens == 400) {
      EXPECT_DOUBLE_EQ(thumb->height(), 16);
    }
    // Dragging the thumb by d moves the view by d × maximum / (track − thumb).
    scroll_to(0);
    const QPointF grip = thumb->mapToScene(QPointF(thumb->width() / 2, thumb->height() / 2));
    const QPointF press(b->mapToScene(QPointF(b->width() / 2, 0)).x(), grip.y());
    QTest::mousePress(h.window(), Qt::LeftButton, Qt::NoModifier, press.toPoint());
    QTest::mouseMove(h.window(), (press + QPointF(0, 20)).toPoint());
    QTest::mouseMove(h.window(), (press + QPointF(0, 40)).toPoint());
    QTest::mouseRelease(h.window(), Qt::LeftButton, Qt::NoModifier, (press + QPointF(0, 40)).toPoint());
    settle();
    EXPECT_NEAR(offset(), 40 * maximum() / (track - thumb->height()), 0.5);
  }
}

// The sizes that follow the bar's state move to their new value over 150 ms instead of
// jumping: the thumb's length when the visible part changes, the arrow's chevron when the
// arrow is pressed. Read at once after the change, each still has its old value.
TEST_F(SideScroll, ThumbLengthAndArrowSizeMoveToTheirNewValue) {
  fill_chats(60);
  QQuickItem* b = bar();
  QQuickItem* thumb = child_named(b, "scroll_bar_thumb");
  const auto length_now = [&] { return b->property("thumbLength").toDouble(); };
  // Its first move (to the filled list's length) over, not merely near its end.
  QmlHarness::wait_until([&] { return thumb->height() == length_now(); }, 2000);
  const double before = thumb->height();
  view()->setProperty("height", view()->height() / 2);
  const double after = length_now();
  ASSERT_LT(after, before - 4);
  EXPECT_NEAR(thumb->height(), before, 0.01) << "the thumb jumped to its new length";
  EXPECT_TRUE(QmlHarness::wait_until([&] { return std::abs(thumb->height() - after) < 0.01; }, 2000))
      << thumb->height() << " never reached " << after;

  hover(b);
  QQuickItem* end = child_named(b, "scroll_bar_end_arrow");
  QQuickItem* chevron = end->childItems().value(0);
  ASSERT_NE(chevron, nullptr);
  QmlHarness::wait_until([&] { return chevron->width() == 8; }, 2000);
  ASSERT_DOUBLE_EQ(chevron->width(), 8);
  // The press is delivered straight to the window: QTest's press also runs the event loop
  // after it, where on a busy machine an animation frame may already move the chevron.
  const QPointF at = centre_of(end);
  QMouseEvent press(QEvent::MouseButtonPress, at, at, h.window()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(h.window(), &press);
  ASSERT_TRUE(b->property("pressed").toBool());
  EXPECT_DOUBLE_EQ(chevron->width(), 8) << "the chevron jumped to its pressed size";
  EXPECT_TRUE(QmlHarness::wait_until([&] { return chevron->width() == 6; }, 2000)) << chevron->width();
  QTest::mouseRelease(h.window(), Qt::LeftButton, Qt::NoModifier, centre_of(end).toPoint());
  EXPECT_TRUE(QmlHarness::wait_until([&] { return chevron->width() == 8; }, 2000)) << chevron->width();
}

// The list draws no highlight, but the toolkit still moves an invisible one to the current row,
// by default at 400 px a second, and the window draws a frame for every step of it: an open
// chat pushed 200 rows down by new messages elsewhere kept the window drawing for half a
// minute. The current row is where the rows put it at once.
TEST_F(SideScroll, TheCurrentRowPushedFarDownIsFollowedAtOnce) {
  fill_chats(300);
  view()->setProperty("currentIndex", 0);
  settle();
  std::vector<ChatFixture> chats;
  for (int i = 100; i < 300; ++i)
    chats.push_back({QStringLiteral("chat-%1").arg(i), QStringLiteral("private"), QStringLiteral("Чат %1").arg(i),
                     QStringLiteral("новое %1").arg(i)});
  for (int i = 0; i < 100; ++i)
    chats.push_back({QStringLiteral("chat-%1").arg(i), QStringLiteral("private"), QStringLiteral("Чат %1").arg(i),
                     QStringLiteral("сообщение %1").arg(i)});
  set_chats(chats);
  ASSERT_EQ(view()->property("currentIndex").toInt(), 200) << "the current row did not move with its chat";
  auto* current = view()->property("currentItem").value<QQuickItem*>();
  auto* highlight = view()->property("highlightItem").value<QQuickItem*>();
  ASSERT_NE(current, nullptr);
  ASSERT_NE(highlight, nullptr);
  // 200 rows at the toolkit's default pace take 34 s: a few seconds tell the two apart on
  // any machine.
  EXPECT_TRUE(QmlHarness::wait_until([&] { return highlight->y() == current->y(); }, 5000))
      << "the highlight still moves: at " << highlight->y() << " for a row at " << current->y();
}

// A busy account moves chats from far below to the top many times a second, and the list gives
// a row that leaves its view to the chat that comes in. Each row, as drawn and as a reader finds
// it, is its own chat's; a row kept out of sight for another chat is neither drawn nor found;
// and a reader is told of the chat coming in as of a new row.
TEST_F(SideScroll, RowsGivenToChatsMovedInShowThoseChatsOnly) {
  fill_chats(200);
  AlertLog log;
  std::vector<ChatFixture> chats;
  for (int i = 0; i < 200; ++i)
    chats.push_back({QStringLiteral("chat-%1").arg(i), QStringLiteral("private"), QStringLiteral("Чат %1").arg(i),
                     QStringLiteral("сообщение %1").arg(i)});
  zz::ui::RowListModel* model = w->chats()->chat_model();
  const auto label = [&](int index) {
    const QVariantMap row = model->row(index);
    const int unread = row.value("unread").toInt();
    return row.value("title").toString() +
           (unread > 0 ? QStringLiteral(", непрочитанных: %1").arg(unread) : QString()) + ". " +
           row.value("preview").toString();
  };
  for (int step = 0; step < 16; ++step) {
    SCOPED_TRACE(step);
    // From far below (beyond the rows the view has made) to the top, with a new message.
    ChatFixture moved = chats[150 - step * 3];
    chats.erase(chats.begin() + (150 - step * 3));
    moved.preview = QStringLiteral("новое %1").arg(step);
    moved.unread = step + 1;
    chats.insert(chats.begin(), moved);
    const size_t from = AlertLog::events().size();
    set_chats(chats);

    // As drawn: every row shown holds the chat of its place in the list.
    int drawn = 0;
    QQuickItem* top = nullptr;
    for (QQuickItem* slot : all_named(view(), QStringLiteral("chat_list_item"))) {
      const int index = slot->property("index").toInt();
      QQuickItem* row = child_named(slot, "chat_row");
      ASSERT_NE(row, nullptr);
      ++drawn;
      if (index == 0) top = row;
      ASSERT_GE(index, 0);
      const QVariantMap data = model->row(index);
      EXPECT_EQ(row->property("title").toString(), data.value("title").toString()) << index;
      EXPECT_EQ(row->property("preview").toString(), data.value("preview").toString()) << index;
      EXPECT_EQ(row->property("unread").toInt(), data.value("unread").toInt()) << index;
    }
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->property("title").toString(), moved.title);

    // As a reader finds them: the same rows, each named for its own chat, none twice.
    std::vector<QAccessibleInterface*> nodes;
    accessible_nodes(acc(item(QStringLiteral("chats_panel"))), nodes);
    int found = 0;
    QSet<int> places;
    for (QAccessibleInterface* a : nodes) {
      if (a->role() != QAccessible::ListItem || a->state().invisible) continue;
      auto* row = qobject_cast<QQuickItem*>(a->object());
      ASSERT_NE(row, nullptr);
      const int index = row->parentItem() ? row->parentItem()->property("index").toInt() : -1;
      ++found;
      EXPECT_FALSE(places.contains(index)) << "two rows found for the chat at " << index;
      places.insert(index);
      EXPECT_EQ(a->text(QAccessible::Name).toStdString(), label(index).toStdString());
    }
    EXPECT_EQ(found, drawn) << "rows found by a reader that are not drawn";

    // The chat that came in is told as a new row of the list.
    bool told = false;
    for (size_t e = from; e < AlertLog::events().size(); ++e) {
      const AlertLog::Event& event = AlertLog::events()[e];
      if (event.type == QAccessible::ObjectCreated && event.exposed && event.live == top) told = true;
    }
    EXPECT_TRUE(told) << "no reader was told of the row of " << moved.title.toStdString();
  }
}

// Rows moved by a change (a chat gone to the top) are put in the order they are drawn, which
// readers and Tab follow, in the same frame that lays them out: put in order a turn after that
// frame, they were stacked again in a frame of their own, one more frame for every message.
TEST_F(SideScroll, MovedRowsAreInDrawnOrderInTheFrameThatShowsThem) {
  fill_chats(60);
  QQuickItem* content = view()->property("contentItem").value<QQuickItem*>();
  ASSERT_NE(content, nullptr);
  const auto in_drawn_order = [&] {
    std::vector<const QQuickItem*> shown;
    for (QQuickItem* child : content->childItems())
      if (child->isVisible() && child->objectName() == QLatin1String("chat_list_item")) shown.push_back(child);
    return std::is_sorted(shown.begin(), shown.end(),
                          [](const QQuickItem* a, const QQuickItem* b) { return a->y() < b->y(); });
  };
  ASSERT_TRUE(in_drawn_order());
  for (int far : {40, 30, 5}) {
    SCOPED_TRACE(far);
    std::vector<ChatFixture> chats;
    chats.push_back({QStringLiteral("chat-%1").arg(far), QStringLiteral("private"), QStringLiteral("Чат %1").arg(far),
                     QStringLiteral("новое")});
    for (int i = 0; i < 60; ++i) {
      const QVariantMap row = w->chats()->chat_model()->row(i);
      if (row.value("id").toString() != QStringLiteral("chat-%1").arg(far))
        chats.push_back({row.value("id").toString(), QStringLiteral("private"), row.value("title").toString(),
                         row.value("preview").toString()});
    }
    // The first frame drawn with the moved chat at the top.
    bool drawn = false;
    bool ordered = false;
    const QMetaObject::Connection frame = QObject::connect(h.window(), &QQuickWindow::afterRendering, [&] {
      if (drawn) return;
      for (QQuickItem* slot : all_named(view(), QStringLiteral("chat_list_item")))
        if (slot->property("index").toInt() == 0 && slot->y() == 0 &&
            slot->property("chatId").toString() == QStringLiteral("chat-%1").arg(far)) {
          drawn = true;
          ordered = in_drawn_order();
        }
    });
    QVector<QVariantMap> rows;
    for (const ChatFixture& c : chats) rows.push_back(c.row());
    w->chats()->chat_model()->set_rows(rows, QStringLiteral("id"));
    EXPECT_TRUE(QmlHarness::wait_until([&] { return drawn; }, 5000));
    QObject::disconnect(frame);
    EXPECT_TRUE(ordered) << "drawn before the rows were put in order";
    settle();
    EXPECT_TRUE(in_drawn_order());
  }
}

TEST_F(SideScroll, RowsThatFitShowNoBar) {
  fill_chats(3);
  EXPECT_FALSE(bar()->isVisible());
  fill_chats(60);
  EXPECT_TRUE(bar()->isVisible());
}

TEST_F(SideScroll, RecreatedListStartsAtTheTopAndRowChangesKeepThePosition) {
  fill_chats(60);
  scroll_to(500);
  const double content_y = view()->property("contentY").toDouble();
  auto top_row_title = [this] {
    const QPointF top = view()->mapToScene(QPointF(view()->width() / 2, 1));
    for (QQuickItem* r : rows(QStringLiteral("chat_row")))
      if (scene_rect(r).contains(top)) return r->property("title").toString();
    return QString();
  };
  const QString before = top_row_title();
  ASSERT_FALSE(before.isEmpty());
  // A chat far below moves to the top (a new message) and a shown one changes its preview:
  // the view stays where it was, showing the same rows.
  std::vector<ChatFixture> chats;
  chats.push_back({QStringLiteral("chat-50"), QStringLiteral("private"), QStringLiteral("Чат 50"), QStringLiteral("новое")});
  for (int i = 0; i < 60; ++i)
    if (i != 50)
      chats.push_back({QStringLiteral("chat-%1").arg(i), QStringLiteral("private"), QStringLiteral("Чат %1").arg(i),
                       i == 9 ? QStringLiteral("изменено") : QStringLiteral("сообщение %1").arg(i)});
  set_chats(chats);
  EXPECT_DOUBLE_EQ(view()->property("contentY").toDouble(), content_y);
  EXPECT_EQ(top_row_title(), before);
  tab(1);
  tab(0);
  EXPECT_DOUBLE_EQ(offset(), 0);
}

}  // namespace
}  // namespace zz::test
