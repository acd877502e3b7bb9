// The photo viewer in the running program against the service double: a click on the photo
// of the demo chat "Все виды сообщений" opens the viewer, which shows the photo in its
// largest size (screenshots in both themes), and its close button closes it again.

#include <QPointer>

#include "support/running_program.h"

namespace {

using zz::test::RunningProgram;

constexpr const char* kDemoGroup = "6650b00000000000000000c1";

// The on-screen photo bubble (kind "image") of the open chat, brought into view. The list
// also makes rows just outside its view: a photo there is not one a person can click.
QQuickItem* photo_bubble(RunningProgram& p, QQuickItem* list) {
  const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
  const int count = list->property("count").toInt();
  for (int i = count - 1; i >= 0; --i) {
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, i), Q_ARG(int, 3 /* ListView.Contain */));
    for (QQuickItem* b : p.all(QStringLiteral("BubbleImage"))) {
      const QRectF at = b->mapRectToScene(QRectF(0, 0, b->width(), b->height()));
      if (b->property("kind").toString() == QLatin1String("image") && view.contains(at.center()))
        return b;
    }
  }
  return nullptr;
}

TEST(MediaViewerEndToEnd, PhotoOpensInTheViewerAndCloses) {
  RunningProgram p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return p.find_with("chat_row", "title", QStringLiteral("Все виды сообщений")) != nullptr; }));
  QQuickItem* row = nullptr;
  for (QQuickItem* r : p.all(QStringLiteral("chat_row")))
    if (r->property("title").toString() == QStringLiteral("Все виды сообщений") && r->property("kind").toString() == "group")
      row = r;
  ASSERT_NE(row, nullptr);
  p.click(row);
  ASSERT_TRUE(p.wait([&] { return p.text("open_chat_id") == QLatin1String(kDemoGroup); }));
  QQuickItem* list = p.find("message_list");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(p.wait([&] { return list->property("count").toInt() > 10; }));

  // Pictures that arrive late resize their rows (and rows may be made anew): click once the
  // photo stands still inside the list's view, as a person would.
  const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
  QPointer<QQuickItem> photo;
  QRectF last;
  int still = 0;
  ASSERT_TRUE(p.wait([&] {
    if (!photo) {
      photo = photo_bubble(p, list);
      still = 0;
      if (!photo) return false;
    }
    const QRectF now = photo->mapRectToScene(QRectF(0, 0, photo->width(), photo->height()));
    still = now == last ? still + 1 : 0;
    last = now;
    if (still >= 20 && !view.contains(now.center())) photo = nullptr;  // moved out: look again
    return photo && still >= 20;
  }));
  const QString message_id = photo->property("message_id").toString();
  p.click(photo);
  ASSERT_TRUE(p.wait([&] { return p.flag("media_viewer_open"); }));
  ASSERT_TRUE(p.wait([&] { return !p.text("viewer_image").isEmpty() && !p.flag("viewer_loading"); }, 20000));
  EXPECT_TRUE(p.text("viewer_image").startsWith(QStringLiteral("Full:")));
  // The largest picture of the photo's own file (the thumbnail's download is reused).
  EXPECT_TRUE(p.text("viewer_image").endsWith(QStringLiteral("/uploads/6650f00000000000000000c1/photo.png")));
  QQuickItem* picture = p.find("viewer_image");
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(p.wait([&] { return picture->property("ready").toBool(); }));
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("media_viewer")));

  p.click(p.find("viewer_close"));
  ASSERT_TRUE(p.wait([&] { return !p.flag("media_viewer_open"); }));
  EXPECT_TRUE(p.text("viewer_image").isEmpty());
  EXPECT_FALSE(message_id.isEmpty());
}

}  // namespace
