// Frame cost of the chat list under the software renderer: scrolling through 10 000 rows and
// a refill that changes one row. Each step is timed from the change to the frame that shows
// it and printed against one frame at 60 Hz (16 ms). The list makes rows only for what is in
// view, so scrolling costs what it costs with a hundred chats, and a refill changes rows in
// place instead of rebuilding them.

#include <QElapsedTimer>
#include <QPointer>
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

TEST_F(SideBenchmark, TenThousandRowsScrollLikeAHundredAndARefillKeepsTheRows) {
  auto chats_of = [](int n) {
    std::vector<ChatFixture> chats;
    for (int i = 0; i < n; ++i)
      chats.push_back({QStringLiteral("chat-%1").arg(i), i % 3 ? QStringLiteral("private") : QStringLiteral("group"),
                       QStringLiteral("Чат номер %1").arg(i), QStringLiteral("последнее сообщение %1").arg(i),
                       QStringLiteral("12:%1").arg(i % 60, 2, 10, QChar(u'0')), i % 7, i % 5 == 0});
    return chats;
  };
  QQuickItem* view = child_named(item(QStringLiteral("chats_panel")), "side_list_view");
  ASSERT_NE(view, nullptr);
  // One wheel notch moves the list by 72 px; 60 notches stay inside a hundred rows.
  auto scroll_median = [&] {
    std::vector<double> steps;
    for (int step = 1; step <= 60; ++step)
      steps.push_back(frame_after([&] { view->setProperty("contentY", step * 72.0); }));
    view->setProperty("contentY", 0.0);
    settle();
    return median(steps);
  };
  set_chats(chats_of(100));
  const double small = scroll_median();
  std::vector<ChatFixture> chats = chats_of(10000);
  set_chats(chats);
  // Only about a screenful of rows exists.
  EXPECT_LT(rows(QStringLiteral("chat_row")).size(), 40u);
  const double large = scroll_median();

  // A refill with one changed row in view keeps every row item and changes that one row. Only
  // the rows on screen count: the list makes and drops the rows it keeps beyond its edges in the
  // idle time of later frames, and keeps dropped ones hidden for reuse.
  const QRectF list_area = scene_rect(view);
  auto rows_in_view = [&] {
    std::vector<QQuickItem*> out;
    for (QQuickItem* r : rows(QStringLiteral("chat_row")))
      if (r->isVisible() && scene_rect(r).intersects(list_area)) out.push_back(r);
    return out;
  };
  std::vector<QPointer<QQuickItem>> shown;
  for (QQuickItem* r : rows_in_view()) shown.emplace_back(r);
  ASSERT_GT(shown.size(), 3u);
  chats[3].preview = QStringLiteral("изменено");
  QVector<QVariantMap> refill_rows;
  refill_rows.reserve(static_cast<qsizetype>(chats.size()));
  for (const ChatFixture& c : chats) refill_rows.push_back(c.row());
  const double refill = frame_after([&] { w->chats()->chat_model()->set_rows(refill_rows, QStringLiteral("id")); });
  // On a busy machine the frame may not have come within frame_after's wait: the rows are
  // compared once the list has laid them out again, not after a fixed time.
  QmlHarness::wait_until([&] { return rows_in_view().size() == shown.size(); }, 10000);
  const auto after = rows_in_view();
  ASSERT_EQ(after.size(), shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(after[i], shown[i].data()) << i;
  EXPECT_EQ(after[3]->property("preview").toString(), QStringLiteral("изменено"));

  std::printf("frame after a wheel notch: %.2f ms with 10 000 chats, %.2f ms with 100 (one frame: 16 ms); "
              "refill of 10 000 with one changed row: %.2f ms\n", large, small, refill);
  // The times are figures, not checks: a test never fails on the machine's speed. What keeps
  // scrolling cheap at any length is checked above: only the visible rows exist, and a refill
  // keeps every row item.
}

}  // namespace
}  // namespace zz::test
