// The message item as a list delegate over the window's row model: a mixed 50-message page is
// created and laid out, a 5 000-row list is paged through (time per page on the log), and a
// refreshed row updates its delegate instead of creating a new one.

#include <QElapsedTimer>

#include "bubble_fixture.h"
#include "main_window/row_list_model.h"

namespace zz::test {
namespace {

class BubbleList : public BubbleUi {
 protected:
  zz::ui::RowListModel model_;

  QQuickItem* show_list(int rows) {
    QVector<QVariantMap> all;
    for (int i = 0; i < rows; ++i) all.push_back(mixed_row(i));
    model_.set_rows(all, QStringLiteral("id"));
    load(R"(
import Zazi.Bubble
ListView {
    property int created: 0
    objectName: "list"
    cacheBuffer: 0
    delegate: MessageItem {
        width: ListView.view.width
        Component.onCompleted: ListView.view.created++
    }
})",
         QSize(500, 800));
    ui().root()->setProperty("model", QVariant::fromValue(static_cast<QObject*>(&model_)));
    settle();
    return qobject_cast<QQuickItem*>(ui().root());
  }
};

TEST_F(BubbleList, PageOfFiftyAndPagingThroughFiveThousand) {
  QElapsedTimer t;
  t.start();
  QQuickItem* list = show_list(50);
  list->setHeight(20000);  // all 50 rows at once
  settle();
  const qint64 first_page = t.elapsed();
  EXPECT_EQ(list->property("created").toInt(), 50);
  RecordProperty("page_of_50_ms", static_cast<int>(first_page));
  std::printf("[ bench    ] 50-message mixed page: %lld ms\n", static_cast<long long>(first_page));

  show_list(5000);
  list = qobject_cast<QQuickItem*>(ui().root());
  const int pages = 40;
  t.restart();
  for (int p = 0; p < pages; ++p) {
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, p * 125), Q_ARG(int, 0));
    settle();
  }
  const double per_page = double(t.elapsed()) / pages;
  std::printf("[ bench    ] 5000-row list: %.1f ms per page\n", per_page);
  RecordProperty("page_of_5000_ms", static_cast<int>(per_page));
  // Only the visible range is ever created: far fewer delegates than rows.
  EXPECT_LT(list->property("created").toInt(), 1000);
  EXPECT_LT(per_page, 1000);
}

TEST_F(BubbleList, RowRefreshKeepsTheDelegate) {
  QQuickItem* list = show_list(20);
  const int created = list->property("created").toInt();
  ASSERT_GT(created, 0);
  QVector<QVariantMap> rows = model_.rows();
  rows[2][QStringLiteral("read")] = false;  // own message: the mark turns back to delivered
  rows[3][QStringLiteral("has_media")] = true;
  rows[1][QStringLiteral("text")] = QStringLiteral("Изменённый текст");
  model_.set_rows(rows, QStringLiteral("id"));
  settle();
  EXPECT_EQ(list->property("created").toInt(), created);
  bool found = false;
  for (const ItemInfo& i : ui().walk())
    if (i.visible && i.object_name == QLatin1String("BubbleMessageText") &&
        i.item->property("text").toString() == QStringLiteral("Изменённый текст"))
      found = true;
  EXPECT_TRUE(found) << ui().dump().toStdString();
  EXPECT_EQ(label_of(shown("BubbleDeliveryStatus")).toStdString(), "Доставлено");
}

}  // namespace
}  // namespace zz::test
