// Frame cost of the chat list under the software renderer: scrolling through 10 000 rows and
// a refill that changes one row. Each step is timed from the change to the frame that shows
// it, against one frame at 60 Hz (16 ms). The list makes rows only for what is in view, so
// the cost must not grow with the number of chats.

#include <QElapsedTimer>
#include <algorithm>

#include "side_fixture.h"

namespace zz::test {
namespace {

class SideBenchmark : public SideWindow {
 protected:
  // Milliseconds from `change` to the next swapped frame.
  double frame_after(const std::function<void()>& change) {
    bool swapped = false;
    QMetaObject::Connection c =
        QObject::connect(h.window(), &QQuickWindow::frameSwapped, h.window(), [&swapped] { swapped = true; });
    QElapsedTimer t;
    t.start();
    change();
    h.window()->requestUpdate();
    QmlHarness::wait_until([&swapped] { return swapped; }, 2000);
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    QObject::disconnect(c);
    return ms;
  }
  static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
};

TEST_F(SideBenchmark, TenThousandRowsScrollAndRefillWithinAFrame) {
  std::vector<ChatFixture> chats;
  for (int i = 0; i < 10000; ++i)
    chats.push_back({QStringLiteral("chat-%1").arg(i), i % 3 ? QStringLiteral("private") : QStringLiteral("group"),
                     QStringLiteral("Чат номер %1").arg(i), QStringLiteral("последнее сообщение %1").arg(i),
                     QStringLiteral("12:%1").arg(i % 60, 2, 10, QChar(u'0')), i % 7, i % 5 == 0});
  set_chats(chats);
  QQuickItem* view = child_named(item(QStringLiteral("chats_panel")), "side_list_view");
  ASSERT_NE(view, nullptr);
  // Only about a screenful of rows exists.
  EXPECT_LT(rows(QStringLiteral("chat_row")).size(), 40u);

  std::vector<double> scroll;
  // One wheel notch moves the list by 72 px.
  for (int step = 1; step <= 120; ++step)
    scroll.push_back(frame_after([&] { view->setProperty("contentY", step * 72.0); }));
  // The refill changes a row in view (a new message in a shown chat), so it has a frame.
  view->setProperty("contentY", 0.0);
  settle();
  chats[3].preview = QStringLiteral("изменено");
  QVector<QVariantMap> refill_rows;
  refill_rows.reserve(static_cast<qsizetype>(chats.size()));
  for (const ChatFixture& c : chats) refill_rows.push_back(c.row());
  const double refill = frame_after([&] { w->chat_model()->set_rows(refill_rows, QStringLiteral("id")); });
  const double scroll_median = median(scroll);
  const double scroll_worst = *std::max_element(scroll.begin(), scroll.end());
  std::printf("scroll 10000 rows: median %.2f ms, worst %.2f ms; refill with one changed row: %.2f ms\n",
              scroll_median, scroll_worst, refill);
  // A frame takes at least its 16 ms here (the render loop's pace), so the median is held
  // to one frame with a little room for a loaded machine.
  EXPECT_LT(scroll_median, 1.5 * 16.0);
  // A refill compares 10 000 rows before its frame; a few frames, not a visible stall.
  EXPECT_LT(refill, 4 * 16.0);
}

}  // namespace
}  // namespace zz::test
