/*
 * Drives the schedule menu in a test window and compares its geometry, texts, colours and raised
 * events with fixed expectations. Each test sets the "tonight" flag on the window's messages
 * object or leaves it alone, opens the menu, and reads the items back through menu_items or by
 * object name. One set of entry ids serves throughout: prefixed with "entry_" it names a row, and
 * appended to "on_schedule_menu " it is the event that row must raise. Choosing an entry closes
 * the menu, so tests that go on after a choice or a click open it again first.
 */
#include <gtest/gtest.h>

#include "foundation/theme_colors.h"
#include "menus/menu_fixture.h"

using zz::test::click;
using zz::test::click_at;
using zz::test::MenuWindow;
using zz::test::menu_items;
using zz::test::QmlHarness;
using zz::test::scene_rect;

namespace {

// Both lists are in top-to-bottom order, and the comparisons are exact, so a moved entry fails
// just like a missing one.
const QStringList kWithoutTonight = {"h1", "h3", "tomorrow", "list"};
const QStringList kWithTonight = {"h1", "h3", "tonight", "tomorrow", "list"};

// Strips the six characters of "entry_", so "entry_h1" becomes "h1"; the separator and the title
// lack that prefix and are left out.
QStringList entries(QQuickItem* frame) {
  QStringList out;
  for (const auto& i : menu_items(frame, {"entry_"})) out << i.object_name.mid(6);
  return out;
}

}  // namespace

// With and without "tonight": the entries in order, their cells under the title, the
// separator before the list entry and the menu's height; "tonight" comes and goes while open.
TEST(ScheduleMenu, EntriesLayoutAndTonight) {
  MenuWindow win({1000, 700});
  ASSERT_NE(win.w, nullptr);
  ASSERT_TRUE(win.show());
  for (bool tonight : {false, true}) {
    SCOPED_TRACE(tonight ? "tonight offered" : "no tonight");
    win.w->messages()->set_tonight_offered(tonight);
    QQuickItem* frame = win.open_schedule_menu();
    ASSERT_NE(frame, nullptr);
    QQuickItem* title = win.h.find("schedule_menu_title");
    ASSERT_NE(title, nullptr);
    // The title's height depends on the font, so it is measured and the other positions are
    // expressed relative to it.
    const qreal t = title->height();
    EXPECT_GT(t, 10);
    EXPECT_EQ(title->property("text").toString(), "Отправить позже");
    EXPECT_EQ(scene_rect(title), QRectF(744, 406, 238, t));
    EXPECT_EQ(entries(frame), tonight ? kWithTonight : kWithoutTonight);
    // Without "tonight" the height is 6 + t + 4 rows of 36 + separator 1 + 5 gaps of 2 + 6 = t +
    // 167; one more row adds 36 + 2, giving t + 205.
    EXPECT_EQ(scene_rect(frame), QRectF(738, 400, 250, t + (tonight ? 205 : 167)));
    // Top of the first row: frame top 400, padding 6, the title, then a gap of 2.
    qreal y = 400 + 6 + t + 2;
    for (const auto& i : menu_items(frame, {"entry_", "schedule_menu_separator"})) {
      const qreal h = i.object_name == "schedule_menu_separator" ? 1 : 36;
      EXPECT_EQ(i.scene_rect, QRectF(744, y, 238, h)) << i.object_name.toStdString();
      y += h + 2;
    }
    const auto order = menu_items(frame, {"entry_tomorrow", "schedule_menu_separator", "entry_list"});
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[1].object_name, "schedule_menu_separator");
    // The flag flips while the menu is open: the entry appears or goes in place.
    win.w->messages()->set_tonight_offered(!tonight);
    // The height follows the flag with a delay, so the entries are read only once the frame has
    // reached its new size.
    ASSERT_TRUE(QmlHarness::wait_until(
        [&] { return frame->height() == t + (tonight ? 167 : 205); }));
    EXPECT_EQ(entries(frame), tonight ? kWithoutTonight : kWithTonight);
    // This point is left of and above the frame, which starts at (738, 400); closing here lets the
    // next pass open a fresh menu.
    click_at(win.h.window(), {100, 100});
    EXPECT_TRUE(win.closes("schedule_menu"));
  }
}

// The entries' texts and icons: the clock for the first two, moon and sun from the rounded set.
TEST(ScheduleMenu, EntryTextsAndIcons) {
  struct Case {
    const char* entry;
    QString text;
    QString glyph;
    bool rounded;
  };
  const std::vector<Case> cases = {
      {"entry_h1", "Через 1 час", QString(QChar(0xE956)), false},
      {"entry_h3", "Через 3 часа", QString(QChar(0xE956)), false},
      {"entry_tonight", "Сегодня в 20:00", QString(QChar(0xF494)), true},
      {"entry_tomorrow", "Завтра в 9:00", QString(QChar(0xF5A1)), true},
      {"entry_list", "Список отложенных", QString(QChar(0xE928)), false},
  };
  auto* theme = zz::ui::ThemeColors::instance();
  MenuWindow win;
  ASSERT_NE(win.w, nullptr);
  // Set before opening so that the "tonight" row exists when its case is looked up.
  win.w->messages()->set_tonight_offered(true);
  ASSERT_TRUE(win.show());
  QQuickItem* frame = win.open_schedule_menu();
  ASSERT_NE(frame, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const auto info = menu_items(frame, {QString::fromLatin1(c.entry)});
    // Stops the test before info[0] is read from an empty result.
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].accessible_name, c.text);
    EXPECT_EQ(info[0].role, QAccessible::MenuItem);
    QQuickItem* row = info[0].item;
    EXPECT_EQ(row->property("glyph").toString(), c.glyph);
    EXPECT_EQ(row->property("roundedSet").toBool(), c.rounded);
    EXPECT_FALSE(row->property("destructive").toBool());
    EXPECT_EQ(row->findChild<QQuickItem*>("label")->property("color").value<QColor>(), theme->text());
  }
  EXPECT_EQ(win.h.find("schedule_menu_title")->property("color").value<QColor>(), theme->textSecondary());
}

// Each entry raises its id once, by a click and by the accessible default action, and the menu
// closes; the title and the separator are no targets: a click there only closes the menu.
TEST(ScheduleMenu, EntriesRaiseTheirIds) {
  MenuWindow win;
  ASSERT_NE(win.w, nullptr);
  win.w->messages()->set_tonight_offered(true);
  ASSERT_TRUE(win.show());
  for (const QString& id : kWithTonight) {
    for (bool accessibly : {false, true}) {
      SCOPED_TRACE((id + (accessibly ? " (accessible)" : " (click)")).toStdString());
      ASSERT_NE(win.open_schedule_menu(), nullptr);
      QQuickItem* entry = win.h.find("entry_" + id);
      ASSERT_NE(entry, nullptr);
      // Discards events raised so far, so the exact comparison below sees this choice alone.
      win.take_raised();
      ASSERT_TRUE(zz::test::choose(win.h.window(), entry, accessibly));
      EXPECT_EQ(win.take_raised(), QStringList{"on_schedule_menu " + id});
      EXPECT_TRUE(win.closes("schedule_menu"));
    }
  }
  for (const char* part : {"schedule_menu_title", "schedule_menu_separator"}) {
    SCOPED_TRACE(part);
    ASSERT_NE(win.open_schedule_menu(), nullptr);
    QQuickItem* item = win.h.find(QString::fromLatin1(part));
    ASSERT_NE(item, nullptr);
    // The refused accessible press must leave the menu open, since the click below is what closes
    // it.
    EXPECT_FALSE(zz::test::press_accessibly(item)) << "no action for assistive tools";
    win.take_raised();
    click(win.h.window(), item);
    EXPECT_TRUE(win.closes("schedule_menu"));
    EXPECT_TRUE(win.take_raised().isEmpty());
  }
}

// Placement follows the window's size; one menu at a time; a click outside raises nothing.
TEST(ScheduleMenu, PlacementAndOneAtATime) {
  for (QSize size : {QSize(1000, 700), QSize(1200, 800)}) {
    SCOPED_TRACE(size.width());
    MenuWindow win(size);
    ASSERT_NE(win.w, nullptr);
    ASSERT_TRUE(win.show());
    QQuickItem* frame = win.open_schedule_menu();
    ASSERT_NE(frame, nullptr);
    // At 1000 by 700 this gives (738, 400), at 1200 by 800 (938, 500); with a width of 250 the
    // frame stays 12 px from the right edge.
    EXPECT_EQ(scene_rect(frame).topLeft(), QPointF(size.width() - 262, size.height() - 300));
    // Kept for its address only: the second opening must create a new menu, and the single frame
    // counted below shows the first was replaced.
    QObject* first = win.handle("schedule_menu");
    ASSERT_NE(win.open_schedule_menu(), nullptr);
    EXPECT_NE(win.handle("schedule_menu"), first);
    EXPECT_EQ(win.count_items("schedule_menu_frame"), 1);
    win.take_raised();
    click_at(win.h.window(), {400, 60});
    EXPECT_TRUE(win.closes("schedule_menu"));
    EXPECT_EQ(win.count_items("schedule_menu_frame"), 0);
    EXPECT_TRUE(win.take_raised().isEmpty());
  }
}

TEST(ScheduleMenu, Screenshots) {
  auto* theme = zz::ui::ThemeColors::instance();
  for (const char* theme_id : {"light", "dark"}) {
    ASSERT_TRUE(theme->applyTheme(theme_id));
    for (bool tonight : {true, false}) {
      MenuWindow win({1000, 700});
      ASSERT_NE(win.w, nullptr);
      win.w->messages()->set_chat_title("Команда проекта");
      win.w->messages()->set_composer_text("Напомнить про встречу");
      win.w->messages()->set_tonight_offered(tonight);
      ASSERT_TRUE(win.show());
      QQuickItem* frame = win.open_schedule_menu();
      ASSERT_NE(frame, nullptr);
      // The condition is never true, so this waits out the full 150 ms; its result is deliberately
      // ignored.
      QmlHarness::wait_until([] { return false; }, 150);  // let it draw
      const QString name =
          QStringLiteral("schedule_menu_%1_%2").arg(tonight ? "tonight" : "no_tonight", theme_id);
      const QImage shot = win.h.screenshot(name);
      ASSERT_FALSE(shot.isNull());
      // Cropped to the frame so the chat behind cannot add colours; a blank or flat menu would
      // fail.
      EXPECT_GT(zz::test::distinct_colours(shot.copy(scene_rect(frame).toRect()), 16), 4) << name.toStdString();
    }
  }
  // The theme object is shared across tests, so the light theme is put back for those that run
  // later.
  theme->applyTheme("light");
}
