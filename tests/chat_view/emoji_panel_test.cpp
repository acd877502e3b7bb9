// The emoji and sticker panel: grid formulas at many widths, the tabs, the cells' clicks,
// the late sticker picture, the return to the emoji page; the emoji list itself and how its
// emoji are drawn; the icon codes the chat view adds to the icon table.

#include <QFontInfo>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QTextLayout>

#include "chat_view/chat_view_fixture.h"
#include "foundation/fonts.h"
#include "foundation/glyphs.h"
#include "foundation/image_store.h"

namespace zz::test {
namespace {

// An EmojiPanel of its own, `width` wide, over the fixture window's properties.
struct Panel {
  std::unique_ptr<QQmlComponent> component;
  std::unique_ptr<QQuickItem> item;
  Panel(ChatWindow& win, qreal width, qreal height = 250) {
    component = win.make_component(
        "import Zazi.ChatView\nEmojiPanel { messages: test_window.messages; shell: test_window.shell }");
    item.reset(qobject_cast<QQuickItem*>(component->create()));
    if (!item) return;
    item->setParentItem(win.w->contentItem());
    item->setWidth(width);
    item->setHeight(height);
    item->setZ(100);
    win.settle();
  }
  QQuickItem* find(const QString& name) const { return ChatWindow::descendant(item.get(), name); }
};

struct Grid {
  int columns = 0;
  qreal extent = 0;  // content height with its 4 px above and below
  QPointF cell9, cell5;
};

// The grid's columns (cells on the first line), its content extent and two cells' places
// relative to the panel's page.
Grid measure(const Panel& p, const QString& grid_name, const QString& cell_prefix) {
  Grid g;
  QQuickItem* grid = p.find(grid_name);
  QQuickItem* page = p.find(QStringLiteral("emoji_panel_page"));
  if (!grid || !page) return g;
  g.extent = grid->property("contentHeight").toReal() + grid->property("topMargin").toReal() +
             grid->property("bottomMargin").toReal();
  QQuickItem* first = p.find(cell_prefix + QLatin1Char('0'));
  for (int i = 0;; ++i) {
    QQuickItem* c = p.find(cell_prefix + QString::number(i));
    if (!c || !first || c->y() != first->y()) break;
    g.columns = i + 1;
  }
  if (QQuickItem* c = p.find(cell_prefix + QLatin1Char('9'))) g.cell9 = c->mapToItem(page, QPointF(0, 0));
  if (QQuickItem* c = p.find(cell_prefix + QLatin1Char('5'))) g.cell5 = c->mapToItem(page, QPointF(0, 0));
  return g;
}

TEST(EmojiPanel, GridFormulas) {
  ChatWindow win;
  ASSERT_NE(win.w, nullptr);
  const struct {
    qreal width;
    int columns;
    qreal extent;
  } emoji[] = {{11, 1, 80 * 42 + 8}, {55, 1, 80 * 42 + 8}, {56, 1, 80 * 42 + 8}, {100, 2, 40 * 42 + 8},
               {400, 8, 428}, {700, 15, 260}};
  for (const auto& e : emoji) {
    SCOPED_TRACE(testing::Message() << "emoji at W " << e.width);
    Panel p(win, e.width);
    ASSERT_NE(p.item, nullptr);
    const Grid g = measure(p, QStringLiteral("emoji_grid"), QStringLiteral("emoji_cell_"));
    EXPECT_EQ(g.columns, e.columns);
    EXPECT_EQ(g.extent, e.extent);
    if (e.width == 400) {
      EXPECT_EQ(g.cell9, QPointF(50, 46));
    }
    QQuickItem* cell = p.find(QStringLiteral("emoji_cell_0"));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->size(), QSizeF(42, 40));
    EXPECT_EQ(cell->mapToItem(p.find(QStringLiteral("emoji_panel_page")), QPointF(0, 0)), QPointF(6, 4));
  }

  QVector<QVariantMap> nine;
  for (int i = 1; i <= 9; ++i)
    nine.append({{"image", QString()}, {"path", QStringLiteral("/public/stickers/cat%1.png").arg(i)}, {"has_image", false}});
  win.stickers.set_rows(nine);
  win.packs.set_rows({{{"pack_name", "Коты"}, {"file_prefix", "cat"}}});
  win.w->shell()->set_emoji_panel_tab(1);
  const struct {
    qreal width;
    int columns;
  } sticker[] = {{105, 1}, {106, 1}, {199, 1}, {200, 2}, {400, 4}, {700, 7}};
  for (const auto& s : sticker) {
    SCOPED_TRACE(testing::Message() << "stickers at W " << s.width);
    Panel p(win, s.width);
    ASSERT_NE(p.item, nullptr);
    const Grid g = measure(p, QStringLiteral("sticker_grid"), QStringLiteral("sticker_cell_"));
    EXPECT_EQ(g.columns, std::min(s.columns, 9));
    EXPECT_EQ(g.extent, ((9 + s.columns - 1) / s.columns) * 94 + 8);
    if (s.width == 400) {
      EXPECT_EQ(g.cell5, QPointF(100, 98));
      EXPECT_EQ(g.extent, 290);
    }
    QQuickItem* cell = p.find(QStringLiteral("sticker_cell_0"));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->size(), QSizeF(90, 90));
  }
}

TEST(EmojiPanel, TabsCellsAndStatus) {
  ChatWindow win;
  ASSERT_NE(win.w, nullptr);
  win.packs.set_rows({{{"pack_name", "Коты"}, {"file_prefix", "cat"}},
                      {{"pack_name", "<b>Пусто</b>"}, {"file_prefix", "none"}}});
  win.w->shell()->set_emoji_panel_open(true);
  win.settle();
  QQuickItem* panel = win.slot_item("slot_emoji_panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->height(), 250);
  auto part = [&](const QString& name) { return ChatWindow::descendant(panel, name); };

  QQuickItem* emoji_tab = part(QStringLiteral("emoji_tab"));
  QQuickItem* pack0 = part(QStringLiteral("pack_tab_0"));
  QQuickItem* pack1 = part(QStringLiteral("pack_tab_1"));
  ASSERT_TRUE(emoji_tab && pack0 && pack1);
  EXPECT_EQ(emoji_tab->size(), QSizeF(84, 30));
  EXPECT_EQ(emoji_tab->mapToItem(panel, QPointF(0, 0)), QPointF(10, 6));
  EXPECT_EQ(pack0->mapToItem(panel, QPointF(0, 0)).x(), 10 + 84 + 4);
  QQuickItem* label0 = ChatWindow::descendant(pack0, QStringLiteral("tab_label"));
  EXPECT_EQ(pack0->width(), label0->implicitWidth() + 24);
  EXPECT_EQ(ChatWindow::accessible_role(pack0), QAccessible::PageTab);
  EXPECT_EQ(ChatWindow::accessible_name(pack0), QStringLiteral("Стикеры Коты"));
  EXPECT_EQ(ChatWindow::accessible_name(emoji_tab), QStringLiteral("Эмодзи"));
  // Reached by keys, the tabs press as a click does for assistive technology too.
  EXPECT_TRUE(ChatWindow::accessible_actions(emoji_tab).contains(QAccessibleActionInterface::pressAction()));
  EXPECT_EQ(ChatWindow::descendant(pack1, QStringLiteral("tab_label"))->property("textFormat").toInt(), Qt::PlainText);
  EXPECT_EQ(emoji_tab->property("color").value<QColor>(), ui::ThemeColors::instance()->accent());

  // An emoji cell inserts its emoji; it is a button that can be pressed.
  QQuickItem* cell = part(QStringLiteral("emoji_cell_2"));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(ChatWindow::accessible_role(cell), QAccessible::Button);
  EXPECT_EQ(ChatWindow::accessible_name(cell), QStringLiteral("😂"));
  EXPECT_TRUE(ChatWindow::accessible_actions(cell).contains(QAccessibleActionInterface::pressAction()));
  win.take_raised();
  win.click(cell);
  EXPECT_EQ(win.take_raised(), QStringList{"on_emoji_chosen 😂"});

  // The emoji page scrolls; coming back from a pack builds it anew at the top.
  QQuickItem* grid = part(QStringLiteral("emoji_grid"));
  ASSERT_NE(grid, nullptr);
  const qreal top = grid->property("contentY").toReal();
  grid->setProperty("contentY", top + 120);
  win.settle();

  // A pack tab records the tab before asking for its page.
  win.click(pack1);
  EXPECT_EQ(win.w->shell()->emoji_panel_tab(), 2);
  EXPECT_EQ(win.take_raised(), (QStringList{"on_emoji_tab_selected 2", "on_open_sticker_panel 2"}));
  EXPECT_EQ(pack1->property("color").value<QColor>(), ui::ThemeColors::instance()->accent());
  QQuickItem* status = part(QStringLiteral("sticker_pack_status"));
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->isVisible());
  EXPECT_EQ(status->property("text").toString(), QStringLiteral("В этом наборе пока нет стикеров"));
  win.w->messages()->set_stickers_loading(true);
  EXPECT_EQ(status->property("text").toString(), QStringLiteral("Загрузка стикеров…"));
  // The line has its own cell below the (empty) grid, as wide as the panel, centred, and the
  // two share the page's height.
  {
    win.settle();
    QQuickItem* grid = part(QStringLiteral("sticker_grid"));
    ASSERT_NE(grid, nullptr);
    QQuickItem* page = grid->parentItem();
    const QRectF g = grid->mapRectToItem(page, QRectF(0, 0, grid->width(), grid->height()));
    const QRectF st = status->mapRectToItem(page, QRectF(0, 0, status->width(), status->height()));
    EXPECT_EQ(st.x(), 0);
    EXPECT_EQ(st.width(), page->width());
    EXPECT_GE(st.y(), g.bottom());
    EXPECT_NEAR(st.height(), g.height(), 1);
    EXPECT_EQ(status->property("horizontalAlignment").toInt(), int(Qt::AlignHCenter));
  }

  win.stickers.set_rows({{{"image", QString()}, {"path", "/public/stickers/cat1.png"}, {"has_image", false}},
                         {{"image", QString()}, {"path", "/public/stickers/cat2.webp"}, {"has_image", false}}});
  win.settle();
  EXPECT_FALSE(status->isVisible());
  QQuickItem* sticker = part(QStringLiteral("sticker_cell_1"));
  ASSERT_NE(sticker, nullptr);
  EXPECT_EQ(ChatWindow::accessible_name(sticker), QStringLiteral("Отправить стикер"));
  EXPECT_TRUE(ChatWindow::accessible_actions(sticker).contains(QAccessibleActionInterface::pressAction()));
  win.click(sticker);
  EXPECT_EQ(win.take_raised(), QStringList{"on_send_sticker /public/stickers/cat2.webp"});

  win.click(emoji_tab);
  EXPECT_EQ(win.w->shell()->emoji_panel_tab(), 0);
  EXPECT_EQ(win.take_raised(), (QStringList{"on_emoji_tab_selected 0", "on_open_sticker_panel 0"}));
  QQuickItem* fresh = part(QStringLiteral("emoji_grid"));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->property("contentY").toReal(), top);
}

// Cells of the emoji and sticker grids that run past the panel's bottom edge are clipped
// away; the pointer over what is drawn there (the composer's emoji button) lights no cell
// and reaches the button. Inside the panel a cell lights as before.
TEST(EmojiPanel, ClippedCellsTakeNoHover) {
  ChatWindow win;
  ASSERT_NE(win.w, nullptr);
  win.packs.set_rows({{{"pack_name", "Коты"}, {"file_prefix", "cat"}}});
  QVector<QVariantMap> rows;
  for (int i = 1; i <= 40; ++i)
    rows.append({{"image", QString()}, {"path", QStringLiteral("/public/stickers/cat%1.png").arg(i)}, {"has_image", false}});
  win.stickers.set_rows(rows);
  win.w->shell()->set_emoji_panel_open(true);
  win.settle();
  QQuickItem* panel = win.slot_item("slot_emoji_panel");
  ASSERT_NE(panel, nullptr);
  QQuickItem* button = win.item("emoji_button");  // the composer's, under the panel
  ASSERT_NE(button, nullptr);
  const QRectF shown = win.scene_rect(panel);
  const QPointF over_button = win.scene_rect(button).center();
  ASSERT_GT(over_button.y(), shown.bottom()) << "the button is below the panel";
  const QColor lit = ui::ThemeColors::instance()->controlBackground();

  struct Case {
    const char* what;
    int tab;
    QString grid, prefix;
  };
  for (const Case& c : {Case{"emoji", 0, "emoji_grid", "emoji_cell_"}, Case{"stickers", 1, "sticker_grid", "sticker_cell_"}}) {
    SCOPED_TRACE(c.what);
    win.w->shell()->set_emoji_panel_tab(c.tab);
    win.settle();
    QQuickItem* grid = ChatWindow::descendant(panel, c.grid);
    ASSERT_NE(grid, nullptr);
    // The cells that reach below the panel and lie over the button's column.
    QList<QQuickItem*> clipped_over_button;
    QQuickItem* inside = nullptr;
    for (const ItemInfo& i : QmlHarness::walk(grid)) {
      if (!i.object_name.startsWith(c.prefix)) continue;
      const QRectF r = win.scene_rect(i.item);
      if (r.contains(over_button)) clipped_over_button << i.item;
      if (!inside && r.bottom() < shown.bottom()) inside = i.item;
    }
    ASSERT_FALSE(clipped_over_button.isEmpty()) << "a made cell runs past the panel over the button";
    ASSERT_NE(inside, nullptr);

    QTest::mouseMove(win.w, win.scene_rect(inside).center().toPoint());
    win.settle();
    EXPECT_EQ(inside->property("color").value<QColor>(), lit) << "a cell in view lights under the pointer";

    QTest::mouseMove(win.w, over_button.toPoint());
    win.settle();
    for (QQuickItem* cell : clipped_over_button)
      EXPECT_NE(cell->property("color").value<QColor>(), lit) << cell->objectName().toStdString();
    EXPECT_TRUE(button->property("hovered").toBool()) << "the button under the pointer lights";
    EXPECT_NE(inside->property("color").value<QColor>(), lit);

  }
  win.w->shell()->set_emoji_panel_open(false);
  win.settle();
}

// A sticker picture that arrives late changes its one cell: the other cells and the scroll
// stay as they were.
TEST(EmojiPanel, LateStickerPictureSwapsOneCell) {
  ChatWindow win;
  ASSERT_NE(win.w, nullptr);
  QVector<QVariantMap> rows;
  for (int i = 1; i <= 40; ++i)
    rows.append({{"image", QString()}, {"path", QStringLiteral("/public/stickers/s%1.png").arg(i)}, {"has_image", false}});
  win.stickers.set_rows(rows);
  win.packs.set_rows({{{"pack_name", "Много"}, {"file_prefix", "s"}}});
  win.w->shell()->set_emoji_panel_tab(1);
  win.w->shell()->set_emoji_panel_open(true);
  win.settle();
  QQuickItem* panel = win.slot_item("slot_emoji_panel");
  ASSERT_NE(panel, nullptr);
  QQuickItem* grid = ChatWindow::descendant(panel, QStringLiteral("sticker_grid"));
  ASSERT_NE(grid, nullptr);
  grid->setProperty("contentY", grid->property("contentY").toReal() + 150);
  win.settle();
  const qreal scrolled = grid->property("contentY").toReal();
  auto cell = [&](int i) { return ChatWindow::descendant(panel, QStringLiteral("sticker_cell_%1").arg(i)); };
  QQuickItem* before6 = cell(6);
  QQuickItem* before7 = cell(7);
  ASSERT_TRUE(before6 && before7);
  QQuickItem* placeholder = ChatWindow::descendant(before7, QStringLiteral("sticker_placeholder"));
  QQuickItem* picture = ChatWindow::descendant(before7, QStringLiteral("sticker_image"));
  ASSERT_TRUE(placeholder && picture);
  EXPECT_TRUE(placeholder->isVisible());
  EXPECT_FALSE(picture->isVisible());

  QImage red(200, 200, QImage::Format_ARGB32);
  red.fill(Qt::red);
  ui::ImageStore::instance().put(QStringLiteral("sticker:s8"), red);
  QVariantMap late = rows[7];
  late["image"] = QStringLiteral("sticker:s8");
  late["has_image"] = true;
  win.stickers.replace_row(7, late);
  win.settle();
  EXPECT_EQ(cell(6), before6);
  EXPECT_EQ(cell(7), before7);
  EXPECT_EQ(grid->property("contentY").toReal(), scrolled);
  EXPECT_FALSE(placeholder->isVisible());
  EXPECT_TRUE(picture->isVisible());
  EXPECT_TRUE(picture->property("ready").toBool());
  EXPECT_EQ(picture->mapToItem(before7, QPointF(0, 0)), QPointF(5, 5));
  EXPECT_EQ(picture->size(), QSizeF(80, 80));
  ui::ImageStore::instance().remove(QStringLiteral("sticker:s8"));
}

// The window's emoji list is the 80 sequences of the panel, in order, and each one is drawn
// by the panel's cells as one picture of the colour emoji font.
TEST(EmojiList, EightyEmojiEachOneColourGlyph) {
  ASSERT_TRUE(ui::register_fonts().ok);
  ChatWindow win;
  ASSERT_NE(win.w, nullptr);
  const QStringList expected = QString::fromUtf8(
      "😀 😁 😂 🤣 😊 😍 😘 😎 🤔 😏 😴 😢 😭 😡 😱 🥳 😇 🙂 🙃 😉 😌 😋 😜 🤗 🤩 😬 🙄 😳 🥺 😤 🤯 🤤 "
      "👍 👎 👌 ✌️ 🤝 👏 🙏 💪 👋 🤙 👀 🔥 ✨ 🎉 💯 ✅ ❤️ 🧡 💛 💚 💙 💜 🖤 💔 💕 💖 ⭐ 🌙 ☀️ ⚡ "
      "🌹 🎁 🐱 🐶 🦊 🐻 🐼 🐸 🦜 🍕 🍔 ☕ 🍰 🍎 ⚽ 🎮 🎵 📷").split(QLatin1Char(' '));
  ASSERT_EQ(expected.size(), 80);
  EXPECT_EQ(win.w->messages()->emoji_model(), expected);
  int selectors = 0;
  for (int i = 0; i < expected.size(); ++i)
    if (expected[i].contains(QChar(0xFE0F))) {
      ++selectors;
      EXPECT_TRUE(i == 35 || i == 48 || i == 60) << i;
    }
  EXPECT_EQ(selectors, 3);

  // A panel tall enough for every cell to exist.
  Panel panel(win, 700, 400);
  ASSERT_NE(panel.item, nullptr);
  for (int i = 0; i < expected.size(); ++i) {
    const QString& e = expected[i];
    QQuickItem* cell = panel.find(QStringLiteral("emoji_cell_%1").arg(i));
    QQuickItem* glyph = ChatWindow::descendant(cell, QStringLiteral("emoji_glyph"));
    ASSERT_NE(glyph, nullptr) << i;
    EXPECT_EQ(ChatWindow::accessible_name(cell), e);
    const QFont font = glyph->property("font").value<QFont>();
    EXPECT_EQ(font.pixelSize(), 22);
    QTextLayout layout(glyph->property("text").toString(), font);
    layout.beginLayout();
    layout.createLine().setLineWidth(1000);
    layout.endLayout();
    // One glyph that draws, from the colour font.
    int visible = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
      const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(run.glyphIndexes());
      for (int g = 0; g < run.glyphIndexes().size(); ++g) {
        const bool draws = advances[g].x() > 0 || !run.rawFont().boundingRect(run.glyphIndexes()[g]).isEmpty();
        if (!draws) continue;
        ++visible;
        EXPECT_EQ(run.rawFont().familyName().toStdString(), "Noto Color Emoji") << e.toStdString();
      }
    }
    EXPECT_EQ(visible, 1) << e.toStdString();
  }
  // The emoji chosen keeps its selector.
  win.take_raised();
  win.click(panel.find(QStringLiteral("emoji_cell_35")));
  EXPECT_EQ(win.take_raised(), QStringList{QStringLiteral("on_emoji_chosen ✌️")});
}

// The icon codes the chat view draws are in the table; the rounded close code is a close
// mark (the same character as the widgets' own "dismiss"), no longer a smiley.
TEST(IconTable, ChatViewCodes) {
  const struct {
    const char* set;
    const char* key;
  } codes[] = {{"light", "E95C"}, {"rounded", "F51F"}, {"rounded", "F58C"}, {"rounded", "F659"},
               {"light", "E922"}, {"light", "E956"},   {"light", "E925"},   {"light", "E928"}};
  for (const auto& c : codes)
    EXPECT_NE(ui::find_glyph(QString::fromLatin1(c.set), QString::fromLatin1(c.key)), nullptr) << c.set << " " << c.key;
  const ui::GlyphEntry* close = ui::find_glyph(QStringLiteral("rounded"), QStringLiteral("F659"));
  const ui::GlyphEntry* dismiss = ui::find_glyph(QStringLiteral("named"), QStringLiteral("dismiss"));
  ASSERT_TRUE(close && dismiss);
  EXPECT_EQ(close->code, dismiss->code);
  EXPECT_EQ(close->family, dismiss->family);
}

}  // namespace
}  // namespace zz::test
