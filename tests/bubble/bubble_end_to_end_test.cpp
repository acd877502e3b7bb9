// The demo chat "Все виды сообщений" in the running program against the service double: it
// opens at its newest message, the live tree holds the blocks of the messages in view, and a
// click on a reaction chip sends the reaction and the chip follows the service's answer.

#include <QPointer>

#include "main_window/list_place_keeper.h"
#include "support/running_program.h"

namespace {

using zz::test::RunningProgram;

constexpr const char* kDemoGroup = "6650b00000000000000000c1";

// How far the list's view is above the end of its content (0 at the newest message).
qreal distance_from_end(QQuickItem* list) {
  return list->property("contentHeight").toReal() - list->height() -
         (list->property("contentY").toReal() - list->property("originY").toReal());
}

// Opens the group "Все виды сообщений" and returns its message list (nullptr on failure).
QQuickItem* open_demo_group(RunningProgram& p) {
  if (!p.wait([&] { return p.find_with("chat_row", "title", QStringLiteral("Все виды сообщений")) != nullptr; }))
    return nullptr;
  QQuickItem* row = nullptr;
  for (QQuickItem* r : p.all(QStringLiteral("chat_row")))
    if (r->property("title").toString() == QStringLiteral("Все виды сообщений") && r->property("kind").toString() == "group")
      row = r;
  if (!row) return nullptr;
  p.click(row);
  if (!p.wait([&] { return p.text("open_chat_id") == QLatin1String(kDemoGroup); })) return nullptr;
  QQuickItem* list = p.find("message_list");
  if (!list || !p.wait([&] { return list->property("count").toInt() > 10; })) return nullptr;
  return list;
}

// Every video of the chat names its length as the service sent it, in the line and in the
// frame's label; the chat is drawn light and dark from its top to its end.
TEST(BubbleEndToEnd, VideosShowTheirLengthAndEveryKindIsDrawn) {
  RunningProgram p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  QQuickItem* list = open_demo_group(p);
  ASSERT_NE(list, nullptr);
  // The older page too, so that the whole chat is listed (and drawn after an older page).
  const int first_page = list->property("count").toInt();
  if (p.wait([&] { return p.find("older_messages_button") != nullptr; }, 3000)) {
    p.click(p.find("older_messages_button"));
    p.wait([&] { return list->property("count").toInt() > first_page; });
  }
  const int count = list->property("count").toInt();
  QStringList lines;
  const auto collect = [&] {
    for (QQuickItem* line : p.all(QStringLiteral("videoLine")))
      if (!lines.contains(line->property("text").toString())) lines << line->property("text").toString();
  };
  // Through the whole chat a row at a time, from its oldest: six tall rows may not fit a
  // screen, so a screen-sized step could pass over a row that was never made.
  const auto made = [&](int at) {
    QQuickItem* item = zz::ui::list_item_at(list, zz::ui::view_row(list, at));
    return item != nullptr && item->height() > 0;
  };
  for (int at = 0; at < count; ++at) {
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, zz::ui::view_row(list, at)),
                              Q_ARG(int, 1 /* ListView.Center */));
    EXPECT_TRUE(p.wait([&] { return made(at); }, 10000)) << "row " << at << " was not made";
    collect();
    if (at % 6 == 0 && at / 6 < 4) {
      EXPECT_TRUE(p.save_screenshots(QStringLiteral("bubble_double_every_kind_%1").arg(at / 6)));
    }
  }
  for (const char* line : {"Видео 1:05", "Видео 0:30", "Кружок 0:15"})
    EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line << " not among " << lines.join(" | ").toStdString();
}

TEST(BubbleEndToEnd, DemoChatOpensAtItsNewestMessageAndReactionsRoundTrip) {
  RunningProgram p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return p.find_with("chat_row", "title", QStringLiteral("Все виды сообщений")) != nullptr; }));

  // The group of the two chats of that title: opened by a click on its row.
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

  // At the newest message once the rows have settled: the last row is made and ends at the
  // list's bottom edge.
  ASSERT_TRUE(p.wait(
      [&] {
        QQuickItem* last = zz::ui::list_item_at(list, zz::ui::view_row(list, list->property("count").toInt() - 1));
        if (!last) return false;
        const QRectF r = last->mapRectToItem(list, QRectF(0, 0, last->width(), last->height()));
        return r.height() > 0 && std::abs(r.bottom() - list->height()) <= 1 && std::abs(distance_from_end(list)) <= 1;
      },
      30000))
      << "distance from the end " << distance_from_end(list);

  // The newest messages of the chat carry these blocks; all of them are on screen (once the
  // rows that came in last have been made).
  const char* const blocks[] = {"BubbleForwardedHeader", "BubbleReplyQuote", "BubbleReactions", "BubbleKindLine",
                                "BubbleMessageText", "BubbleDeliveryStatus", "SystemMessageLine"};
  QStringList shown;
  auto all_shown = [&] {
    shown.clear();
    for (const zz::test::ItemInfo& i : zz::test::QmlHarness::walk(list))
      if (i.visible && i.scene_rect.intersects(list->mapRectToScene(QRectF(0, 0, list->width(), list->height()))))
        shown << i.object_name;
    for (const char* block : blocks)
      if (!shown.contains(QLatin1String(block))) return false;
    return true;
  };
  p.wait(all_shown);
  for (const char* block : blocks) EXPECT_TRUE(shown.contains(QLatin1String(block))) << block;

  // A chip of another user's reaction: the click sends it, and the chip turns to the own
  // one with the count the service answers.
  QQuickItem* chip = nullptr;
  for (QQuickItem* c : p.all(QStringLiteral("BubbleReactionChip")))
    if (!c->property("mine").toBool() && !chip) chip = c;
  ASSERT_NE(chip, nullptr);
  const QString emoji = chip->property("emoji").toString();
  const int before = chip->property("count").toInt();
  p.clear_requests();
  // Pictures that arrive late resize rows above it (and rows may be made anew): click once
  // the chip stands still.
  QPointer<QQuickItem> moving = chip;
  QRectF last;
  int still = 0;
  ASSERT_TRUE(p.wait([&] {
    if (!moving) {
      for (QQuickItem* c : p.all(QStringLiteral("BubbleReactionChip")))
        if (!moving && !c->property("mine").toBool() && c->property("emoji").toString() == emoji)
          moving = c;
      still = 0;
      if (!moving) return false;
    }
    const QRectF now = moving->mapRectToScene(QRectF(0, 0, moving->width(), moving->height()));
    still = now == last ? still + 1 : 0;
    last = now;
    return still >= 20;
  }));
  p.click(moving);
  ASSERT_TRUE(p.wait([&] {
    for (const std::string& r : p.requests())
      if (r.rfind("POST /api/messages/", 0) == 0 && r.find("/reactions") != std::string::npos) return true;
    return false;
  }, 30000));
  ASSERT_TRUE(p.wait([&] {
    for (QQuickItem* c : p.all(QStringLiteral("BubbleReactionChip")))
      if (c->property("emoji").toString() == emoji)
        return c->property("mine").toBool() && c->property("count").toInt() == before + 1;
    return false;
  }, 30000));
}

}  // namespace
