// The new-chat menu as the context menus see it: opened by the window at (158, 50), 240 by
// 124 px, three entries in a fixed order, each drawn in the light icon set and never red,
// raising its kind once and closing, by click and by the screen reader's default action; the
// panel follows the theme. Its button and one-at-a-time behaviour are the side panels' tests.

#include "foundation/glyphs.h"
#include "foundation/theme_colors.h"
#include "menu_fixture.h"

namespace {

using zz::test::MenuWindow;
using zz::test::QmlHarness;
using zz::test::scene_rect;

struct Entry {
  const char* name;
  const char* text;
  const char* kind;
  double y;              // scene y: 50 + padding 6, then 36 + spacing 2 per row
  const char* picture;   // the icon table entry it draws: "light XXXX" or "named NAME"
};
const Entry kEntries[] = {
    {"new_chat_menu_chat", "Новый чат", "chat", 56, "named new-chat"},
    {"new_chat_menu_group", "Создать группу", "group", 94, "light E95B"},
    {"new_chat_menu_channel", "Создать канал", "channel", 132, "light E961"},
};

QQuickItem* open_menu(MenuWindow& win) {
  QMetaObject::invokeMethod(win.w, "open_new_chat_menu");
  return win.frame("new_chat_menu_frame");
}

TEST(NewChatMenu, EntriesPlaceAndLookInBothThemes) {
  auto* theme = zz::ui::ThemeColors::instance();
  for (const char* theme_id : {"light", "dark"}) {
    SCOPED_TRACE(theme_id);
    ASSERT_TRUE(theme->applyTheme(theme_id));
    MenuWindow win;
    ASSERT_NE(win.w, nullptr);
    ASSERT_TRUE(win.show());
    QQuickItem* frame = open_menu(win);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(scene_rect(frame), QRectF(158, 50, 240, 124));
    EXPECT_EQ(frame->property("color").value<QColor>(), theme->surface());
    EXPECT_EQ(frame->property("border").value<QObject*>()->property("color").value<QColor>(), theme->border());
    EXPECT_DOUBLE_EQ(frame->property("border").value<QObject*>()->property("width").toDouble(), 1);
    EXPECT_DOUBLE_EQ(frame->property("radius").toDouble(), 14);
    for (const Entry& e : kEntries) {
      SCOPED_TRACE(e.name);
      QQuickItem* entry = win.h.find(QString::fromLatin1(e.name));
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(scene_rect(entry), QRectF(164, e.y, 228, 36));
      EXPECT_EQ(entry->property("text").toString(), QString::fromUtf8(e.text));
      EXPECT_FALSE(entry->property("roundedSet").toBool());
      EXPECT_FALSE(entry->property("destructive").toBool());
      QQuickItem* glyph = entry->findChild<QQuickItem*>("glyph");
      QQuickItem* label = entry->findChild<QQuickItem*>("label");
      ASSERT_TRUE(glyph && label);
      EXPECT_EQ(glyph->property("color").value<QColor>(), theme->textSecondary());
      EXPECT_EQ(label->property("color").value<QColor>(), theme->text());
      // The character and font drawn are those of the entry's picture in the icon table.
      const QStringList picture = QString::fromLatin1(e.picture).split(' ');
      const zz::ui::GlyphEntry* g = zz::ui::find_glyph(picture[0], picture[1]);
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(glyph->property("text").toString(), QString::fromUcs4(&g->code, 1));
      EXPECT_EQ(glyph->property("font").value<QFont>().family(), g->family);
    }
    // The rows fill the column, nothing below them.
    EXPECT_DOUBLE_EQ(scene_rect(win.h.find(QStringLiteral("new_chat_menu_channel"))).bottom() + 6, scene_rect(frame).bottom());
  }
  theme->applyTheme("light");
}

TEST(NewChatMenu, EachEntryRaisesItsKindOnceAndCloses) {
  for (bool accessibly : {false, true}) {
    for (const Entry& e : kEntries) {
      SCOPED_TRACE(std::string(e.name) + (accessibly ? " (screen reader)" : " (click)"));
      MenuWindow win;
      ASSERT_NE(win.w, nullptr);
      ASSERT_TRUE(win.show());
      ASSERT_NE(open_menu(win), nullptr);
      win.take_raised();
      ASSERT_TRUE(zz::test::choose(win.h.window(), win.h.find(QString::fromLatin1(e.name)), accessibly));
      EXPECT_TRUE(win.closes("new_chat_menu"));
      win.settle();
      EXPECT_EQ(win.take_raised(), QStringList{QStringLiteral("on_new_chat_menu ") + QString::fromLatin1(e.kind)});
    }
  }
}

TEST(NewChatMenu, APressOutsideOrOnThePanelClosesItAndRaisesNothing) {
  for (QPointF at : {QPointF(700, 400), QPointF(170, 52)}) {  // the window, the panel's padding
    MenuWindow win;
    ASSERT_NE(win.w, nullptr);
    ASSERT_TRUE(win.show());
    ASSERT_NE(open_menu(win), nullptr);
    win.take_raised();
    zz::test::click_at(win.h.window(), at);
    EXPECT_TRUE(win.closes("new_chat_menu")) << at.x();
    EXPECT_TRUE(win.take_raised().isEmpty()) << at.x();
  }
}

}  // namespace
