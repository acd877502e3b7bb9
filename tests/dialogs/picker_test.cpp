// The picker dialog loaded alone: card and row geometry from the window size, which children
// each mode and state shows, the marks in two themes, and real input: typing, clicks on the
// backdrop, the card, the rows and the footer, the screen reader's actions, keys that do
// nothing, and a long list that makes only the rows in view.

#include <QColor>
#include <algorithm>
#include <cmath>

#include "dialogs/dialog_fixture.h"

namespace zz::test {
namespace {

// Puts the chats feature into the state the dialog is to show; the tests call it before load, so
// the picker opens in that state. An empty ok means no footer and an empty hint means no hint
// line. Rows and the busy flag are left alone, so a test sets those itself.
void open_picker(DialogFixture& f, const QString& mode, const QString& ok = QString(), const QString& hint = QString()) {
  f.app.chats()->set_picker_mode(mode);
  f.app.chats()->set_picker_title(QStringLiteral("Новая группа"));
  // Ticking rows and naming the chat are separate flags: "add" ticks people but has no name to
  // give, so it sets this one and not the name flag below.
  f.app.chats()->set_picker_multi(mode == "group" || mode == "channel" || mode == "add");
  f.app.chats()->set_picker_name_shown(mode == "group" || mode == "channel");
  f.app.chats()->set_picker_ok_text(ok);
  f.app.chats()->set_picker_hint(hint);
}

// Loads the plain chat picker once per window size. The card is measured in the window and its
// parts inside the card, so a wrong card position shows up once and not again in every part.
TEST(Picker, CardGeometry) {
  struct Case {
    QSize window;
    QRectF card;
  };
  // The card is the window less 16 px on each side, at most 440 by 600, and centred. In a 1000 by
  // 900 window it is 440 by 600 at x (1000 - 440) / 2 = 280 and y (900 - 600) / 2 = 150; in a 400
  // by 500 one it is 368 by 468 at 16, 16.
  const Case cases[] = {
      {{400, 500}, {16, 16, 368, 468}},
      {{1000, 500}, {280, 16, 440, 468}},
      {{400, 900}, {16, 150, 368, 600}},
      {{1000, 900}, {280, 150, 440, 600}},
  };
  for (const Case& c : cases) {
    // Packs both sides into one number for the failure message: 400 by 500 is traced as 4000500.
    SCOPED_TRACE(c.window.width() * 10000 + c.window.height());
    DialogFixture f;
    open_picker(f, "chat");
    ASSERT_TRUE(f.load("PickerDialog", c.window));
    EXPECT_EQ(DialogFixture::rect(f.item("picker_card")), c.card);
    const QRectF card = c.card;
    const QRectF header = DialogFixture::rect_in(f.item("picker_header"), f.item("picker_card"));
    EXPECT_EQ(header, QRectF(20, 20, card.width() - 40, 34));
    // The close button ends where the header ends: in the 368 px card the header spans 20 to 348,
    // and the button starts at 368 - 20 - 34 = 314 and is 34 wide.
    EXPECT_EQ(DialogFixture::rect_in(f.item("picker_close"), f.item("picker_card")),
              QRectF(card.width() - 20 - 34, 20, 34, 34));
    EXPECT_EQ(DialogFixture::rect_in(f.item("picker_search_box"), f.item("picker_card")),
              QRectF(20, 20 + 34 + 12, card.width() - 40, 40));
    // The list takes what is left above the status line.
    const QRectF list = DialogFixture::rect_in(f.item("picker_list"), f.item("picker_card"));
    // Despite its name, this holds the status line's rectangle. The line is there because the
    // picker has no rows and no hint; with either of them and no search running it would be gone.
    const QRectF hint = DialogFixture::rect_in(f.item("picker_status"), f.item("picker_card"));
    // With no name field and no hint the list starts at 118, straight after the search box, which
    // ends at 106, and a gap of 12.
    EXPECT_DOUBLE_EQ(list.top(), 20 + 34 + 12 + 40 + 12);
    EXPECT_DOUBLE_EQ(hint.top(), list.bottom() + 12);
    EXPECT_DOUBLE_EQ(hint.bottom(), card.height() - 20);
  }
}

// The picker's column: the name field, the hint and the status start at x 20 of the card (at
// most 440 wide, 16 px from each window side) and take its width less its 20 px sides; in a very
// narrow card the name field keeps its own minimum of 160.
TEST(Picker, ColumnWidths) {
  struct Case {
    int window;
    qreal name, lines;
  };
  // A 400 px window gives a card of 368 and lines of 328; a 1000 px one gives 440 and 400. At 200
  // px the card is 168, so the lines shrink to 128 while the name field stays at 160 and reaches x
  // 180, past the card's edge.
  const Case cases[] = {{400, 328, 328}, {1000, 400, 400}, {200, 160, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    DialogFixture f;
    open_picker(f, "group", QStringLiteral("Создать группу"), QStringLiteral("Отметьте участников."));
    // With a hint and no rows the status line appears only while busy, so without this there would
    // be no status to measure.
    f.app.chats()->set_picker_busy(true);
    ASSERT_TRUE(f.load("PickerDialog", {c.window, 700}));
    QQuickItem* card = f.item("picker_card");
    for (const char* name : {"picker_name_input", "picker_hint", "picker_status"}) {
      SCOPED_TRACE(name);
      const QRectF r = DialogFixture::rect_in(f.item(name), card);
      EXPECT_DOUBLE_EQ(r.left(), 20);
      // The QByteArray makes this a comparison of the characters; two plain char pointers would be
      // compared by address.
      EXPECT_DOUBLE_EQ(r.width(), QByteArray(name) == "picker_name_input" ? c.name : c.lines);
    }
  }
}

// Checks each row's parts with and without the tick mark, since the mark takes its room from the
// texts. The list's width comes from 272 - 2 * 16 = 240 for the card, less 2 * 20 for its sides.
TEST(Picker, RowGeometry) {
  // A list 200 px wide: card 240, window 272.
  for (bool multi : {false, true}) {
    SCOPED_TRACE(multi);
    DialogFixture f;
    open_picker(f, multi ? "group" : "forward");
    // One row with a subtitle and a tick, one with a title alone and one whose title is too long
    // for the row: the three layouts checked below.
    f.rows.set_rows({avatar_row("a", "Анна", "@anna", true), avatar_row("b", "Борис"),
                     avatar_row("c", "Очень длинное имя участника группы, которое не помещается в строку")});
    ASSERT_TRUE(f.load("PickerDialog", {272, 700}));
    QQuickItem* list = f.item("picker_list");
    ASSERT_DOUBLE_EQ(list->width(), 200);
    std::vector<QQuickItem*> rows;
    for (const ItemInfo& i : f.h->walk())
      if (i.object_name == "picker_row" && i.visible) rows.push_back(i.item);
    // Fatal, because the checks below index three rows. They also rely on the walk giving the rows
    // from top to bottom, row k at 56 * k.
    ASSERT_EQ(rows.size(), 3u);
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      QQuickItem* row = rows[k];
      EXPECT_EQ(DialogFixture::rect_in(row, list), QRectF(0, 56 * k, 200, 56));
      const QRectF avatar = DialogFixture::rect_in(QmlHarness::walk(row)[0].item, row);
      (void)avatar;
      for (const ItemInfo& i : QmlHarness::walk(row)) {
        const QRectF r = DialogFixture::rect_in(i.item, row);
        if (i.object_name == "picker_row_avatar") { EXPECT_EQ(r, QRectF(8, 8, 40, 40)); }
        if (i.object_name == "picker_row_texts") {
          EXPECT_DOUBLE_EQ(r.left(), 60);
          // The texts start at 8 + 40 + 12 = 60. With a mark they end at 60 + 98 = 158, which is
          // 12 px before the mark at 170; without one they run to 60 + 132 = 192, 8 px from the
          // row's end.
          EXPECT_DOUBLE_EQ(r.width(), multi ? 98 : 132);
        }
        if (i.object_name == "picker_row_title") {
          // The long name has to be cut to one line and stay inside the text column; a second line
          // would not fit the fixed row height of 56.
          EXPECT_EQ(i.item->property("lineCount").toInt(), 1);
          EXPECT_LE(r.right(), multi ? 158 : 192);
        }
        if (i.object_name == "picker_row_mark") { EXPECT_EQ(r, QRectF(170, 17, 22, 22)); }
      }
    }
    // Title alone centred; title and subtitle stacked without a gap, centred as a pair.
    auto child = [&](QQuickItem* row, const char* name) -> QQuickItem* {
      // Searches inside the given row, as each row uses the same object names. A part that is
      // absent or hidden gives null, which is how the missing subtitle of the second row is
      // checked.
      for (const ItemInfo& i : QmlHarness::walk(row))
        if (i.object_name == QLatin1String(name) && i.visible) return i.item;
      return nullptr;
    };
    const QRectF t0 = DialogFixture::rect_in(child(rows[0], "picker_row_title"), rows[0]);
    const QRectF s0 = DialogFixture::rect_in(child(rows[0], "picker_row_subtitle"), rows[0]);
    EXPECT_DOUBLE_EQ(s0.top(), t0.bottom());
    // The pair's middle is compared with 28, half the row's height, and not its top, so the check
    // does not depend on the font's line height.
    EXPECT_NEAR((t0.top() + s0.bottom()) / 2, 28, 0.5);
    const QRectF t1 = DialogFixture::rect_in(child(rows[1], "picker_row_title"), rows[1]);
    EXPECT_EQ(child(rows[1], "picker_row_subtitle"), nullptr);
    EXPECT_NEAR(t1.center().y(), 28, 0.5);
    if (multi) {
      QQuickItem* glyph = child(rows[0], "picker_row_check");
      ASSERT_NE(glyph, nullptr);
      const QRectF g = DialogFixture::rect_in(glyph, child(rows[0], "picker_row_mark"));
      // The tick glyph is centred in its 22 px mark: 3.525 + 14.95 / 2 = 11, so equal space is
      // left on both sides.
      EXPECT_NEAR(g.left(), 3.525, 1e-6);
      EXPECT_NEAR(g.width(), 14.95, 1e-6);
      EXPECT_NEAR(g.center().y(), 11, 1e-6);
    }
  }
}

// Follows one open picker through three states: ready, busy and without a footer. The items found
// at the start are kept, while their rectangles are read again after each change, as c and k are
// only copies of the first layout.
TEST(Picker, Footer) {
  DialogFixture f;
  open_picker(f, "group", QStringLiteral("Создать группу"));
  ASSERT_TRUE(f.load("PickerDialog", {1000, 700}));
  QQuickItem* card = f.item("picker_card");
  QQuickItem* cancel = f.item("picker_cancel");
  QQuickItem* confirm = f.item("picker_confirm");
  ASSERT_TRUE(cancel && confirm);
  // Takes the width the label asks for, not the width it was given, so the expected button width
  // of label plus 32 stays independent of the layout under test and of the font.
  auto label_width = [](QQuickItem* b) {
    for (const ItemInfo& i : QmlHarness::walk(b))
      if (i.object_name == "label") return i.item->implicitWidth();
    return -1.0;
  };
  const QRectF c = DialogFixture::rect_in(cancel, card), k = DialogFixture::rect_in(confirm, card);
  EXPECT_DOUBLE_EQ(k.right(), 440 - 20);
  EXPECT_DOUBLE_EQ(k.left() - c.right(), 8);
  // The layout gives whole pixels.
  EXPECT_NEAR(k.width(), label_width(confirm) + 32, 1);
  EXPECT_NEAR(c.width(), label_width(cancel) + 32, 1);
  EXPECT_DOUBLE_EQ(k.height(), 38);
  EXPECT_DOUBLE_EQ(k.bottom(), card->height() - 20);
  EXPECT_EQ(DialogFixture::text_of(confirm), "Создать группу");
  // Busy: the confirm button waits, narrower or wider with its label; the cancel button follows.
  f.app.chats()->set_picker_busy(true);
  // The new label changes the confirm button's width, and the cancel button moves with it, so the
  // layout has to finish before anything is measured again.
  f.settle();
  EXPECT_EQ(DialogFixture::text_of(confirm), "Подождите…");
  EXPECT_FALSE(confirm->isEnabled());
  EXPECT_NEAR(DialogFixture::rect_in(confirm, card).width(), label_width(confirm) + 32, 1);
  EXPECT_DOUBLE_EQ(DialogFixture::rect_in(confirm, card).left() - DialogFixture::rect_in(cancel, card).right(), 8);
  f.app.chats()->set_picker_busy(false);
  // Without a footer the list grows by 38 + 12.
  f.rows.set_rows(numbered_rows(3));
  f.settle();
  // Measured with rows present, so no status line takes room in either measurement and the footer
  // alone makes the difference.
  const qreal with_footer = f.item("picker_list")->height();
  f.app.chats()->set_picker_ok_text(QString());
  f.settle();
  EXPECT_EQ(f.find("picker_footer"), nullptr);
  EXPECT_DOUBLE_EQ(f.item("picker_list")->height(), with_footer + 50);
}

// Which children each mode shows on opening, with its texts.
TEST(Picker, Modes) {
  // An empty string in a column means that the part must be absent, which the checks below read
  // from the string's first character.
  struct Case {
    const char* mode;
    const char* name_placeholder;  // "" = no name input
    const char* search_placeholder;
    const char* ok;                // "" = no footer
    const char* hint;
  };
  const Case cases[] = {
      {"chat", "", "Имя, @ссылка или ID", "", "Найдите человека по имени, @ссылке или числовому ID."},
      {"group", "Название группы", "Поиск", "Создать группу", "Отметьте участников. Добавить людей можно и позже."},
      {"channel", "Название канала", "Поиск", "Создать канал", "Подписчиков можно отметить сразу или пригласить позже."},
      {"add", "", "Поиск", "Добавить", "Отметьте, кого добавить в группу."},
      {"members", "", "Поиск", "", ""},
      {"forward", "", "Поиск", "", ""},
      {"msgsearch", "", "Поиск", "", "Введите хотя бы 2 символа — найдём сообщения в этом чате."},
      {"scheduled", "", "Поиск", "", "Нажмите на сообщение, чтобы отправить сейчас или удалить."},
      {"blocked", "", "Поиск", "", "Нажмите на человека, чтобы разблокировать."},
      {"privacy", "", "Поиск", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    DialogFixture f;
    // The hint and the button text are given by the test, as the dialog only shows them; the two
    // placeholders are not given, so they show what the dialog itself picks for the mode.
    open_picker(f, QString::fromUtf8(c.mode), QString::fromUtf8(c.ok), QString::fromUtf8(c.hint));
    f.rows.set_rows(numbered_rows(2));
    ASSERT_TRUE(f.load("PickerDialog", {1000, 700}));
    // find is used where a part may be missing, since it then gives null; item is used for parts
    // the mode must have.
    QQuickItem* name = f.find("picker_name_input");
    EXPECT_EQ(name != nullptr, *c.name_placeholder != 0);
    if (name) { EXPECT_EQ(name->property("placeholderText").toString(), QString::fromUtf8(c.name_placeholder)); }
    EXPECT_EQ(DialogFixture::text_of(f.find("picker_search_placeholder")), QString::fromUtf8(c.search_placeholder));
    EXPECT_EQ(f.find("picker_footer") != nullptr, *c.ok != 0);
    // In a mode without a footer the button is null and the expected text is empty, so text_of has
    // to go on accepting a null item for this check to work.
    EXPECT_EQ(DialogFixture::text_of(f.find("picker_confirm")), QString::fromUtf8(c.ok));
    EXPECT_EQ(DialogFixture::text_of(f.find("picker_hint")), QString::fromUtf8(c.hint));
    // Two rows give two marks in the modes that open_picker makes multiple choice ("group",
    // "channel", "add") and none in the others.
    EXPECT_EQ(f.count("picker_row_mark"), f.app.chats()->picker_multi() ? 2 : 0);
    QAccessibleInterface* list = DialogFixture::accessible(f.item("picker_list"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    // The list is named after the picker's title, so a screen reader says what is being chosen
    // from. The title is the same in each mode here because open_picker sets a fixed one.
    EXPECT_EQ(list->text(QAccessible::Name), "Новая группа");
  }
}

// The status line under the list: rows × hint × busy × mode.
TEST(Picker, Status) {
  struct Case {
    bool rows;
    bool hint;
    bool busy;
    const char* mode;
    const char* status;  // "" = no status line
  };
  // The order of precedence: rows hide the status whatever else is set; with no rows, busy wins
  // and shows the search text even over a hint; then a hint hides it; only then does the mode
  // choose the words. So no rows, a hint and busy gives "Поиск…", and the same without busy gives
  // nothing.
  const Case cases[] = {
      {false, false, false, "chat", "Введите хотя бы 2 символа"},
      {false, false, false, "members", "Ничего не найдено"},
      {false, false, true, "chat", "Поиск…"},
      {false, true, true, "group", "Поиск…"},
      {false, true, false, "chat", ""},
      {true, false, false, "chat", ""},
      {true, true, true, "add", ""},
      {true, false, true, "forward", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.rows ? " rows" : "") + (c.hint ? " hint" : "") + (c.busy ? " busy" : ""));
    DialogFixture f;
    open_picker(f, QString::fromUtf8(c.mode), QString(), c.hint ? QStringLiteral("Найдено: 0") : QString());
    f.app.chats()->set_picker_busy(c.busy);
    if (c.rows) f.rows.set_rows(numbered_rows(1));
    ASSERT_TRUE(f.load("PickerDialog", {1000, 700}));
    EXPECT_EQ(DialogFixture::text_of(f.find("picker_status")), QString::fromUtf8(c.status));
  }
}

// The first row is flagged and the second is not. "group" shows the flag as a mark, while
// "forward" draws no marks but must still report the flag to assistive technology.
TEST(Picker, MarksFollowTheFlagInBothThemes) {
  for (const char* theme : {"light", "dark"}) {
    SCOPED_TRACE(theme);
    DialogFixture f;
    ui::ThemeColors::instance()->applyTheme(QString::fromLatin1(theme));
    ui::ThemeColors* colours = ui::ThemeColors::instance();
    for (const char* mode : {"group", "forward"}) {
      SCOPED_TRACE(mode);
      // The same fixture is loaded again for the second mode, so the rows and marks are collected
      // afresh after each load and no item pointer is carried over.
      open_picker(f, QString::fromLatin1(mode));
      f.rows.set_rows({avatar_row("a", "Анна", QString(), true), avatar_row("b", "Борис", "@boris", false)});
      ASSERT_TRUE(f.load("PickerDialog", {1000, 700}));
      std::vector<QQuickItem*> rows, marks;
      for (const ItemInfo& i : f.h->walk()) {
        if (i.object_name == "picker_row" && i.visible) rows.push_back(i.item);
        if (i.object_name == "picker_row_mark" && i.visible) marks.push_back(i.item);
      }
      ASSERT_EQ(rows.size(), 2u);
      const bool multi = QByteArray(mode) == "group";
      ASSERT_EQ(marks.size(), multi ? 2u : 0u);
      // The accessible checked state follows the flag in every mode.
      for (int k = 0; k < 2; ++k) {
        QAccessibleInterface* a = DialogFixture::accessible(rows[k]);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::ListItem);
        EXPECT_EQ(a->state().checkable, 1u);
        EXPECT_EQ(a->state().checked, k == 0 ? 1u : 0u);
        // The name is the title, then a comma and the subtitle. "Анна" has an empty subtitle, so
        // no comma may trail after it.
        EXPECT_EQ(a->text(QAccessible::Name), k == 0 ? QStringLiteral("Анна") : QStringLiteral("Борис, @boris"));
      }
      if (!multi) continue;
      EXPECT_EQ(marks[0]->property("color").value<QColor>(), colours->accent());
      // A rectangle's border is an object of its own in QML, so its colour and width are read
      // through that object and not from the mark.
      EXPECT_EQ(marks[0]->property("border").value<QObject*>()->property("color").value<QColor>(), colours->accent());
      // An unticked mark is hollow: its fill is fully transparent and only the 2 px outline is
      // seen.
      EXPECT_EQ(marks[1]->property("color").value<QColor>().alpha(), 0);
      EXPECT_EQ(marks[1]->property("border").value<QObject*>()->property("color").value<QColor>(),
                colours->textMuted());
      EXPECT_EQ(marks[1]->property("border").value<QObject*>()->property("width").toReal(), 2);
      EXPECT_EQ(f.count("picker_row_check"), 1);
      QQuickItem* check = f.find("picker_row_check");
      EXPECT_EQ(check->property("color").value<QColor>(), colours->onAccent());
      // The count says there is one tick; this says it sits in the flagged row's mark and not in
      // the other one.
      EXPECT_TRUE(marks[0]->isAncestorOf(check));
    }
  }
}

// WCAG's contrast ratio of two opaque colours (1 to 21).
double contrast(const QColor& a, const QColor& b) {
  // Relative luminance: each sRGB channel is made linear, then weighted by how bright the eye
  // finds it, the weights adding up to 1. Alpha is ignored, so a transparent colour would be
  // measured as if it were opaque.
  const auto luminance = [](const QColor& c) {
    // Near black the curve is a straight line, above that a power: 0.5 becomes about 0.214.
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  // The lighter colour goes on top, so the order of the arguments does not matter. White on black
  // gives 1.05 / 0.05 = 21, and two equal colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A row's mark is all that says it can be ticked: hollow or filled, it stands out from the
// card by at least 3:1 (what a control's outline needs) in every theme.
TEST(Picker, MarksStandOutFromTheCardInEveryTheme) {
  // Runs over the theme table itself, so a theme added there is held to the same contrast without
  // a change here.
  for (const model::ThemeDefinition& theme : model::theme_table()) {
    // The length is passed along with the pointer, so the id does not have to end in a zero byte.
    const QString id = QString::fromUtf8(theme.id.data(), qsizetype(theme.id.size()));
    SCOPED_TRACE(id.toStdString());
    DialogFixture f;
    ui::ThemeColors::instance()->applyTheme(id);
    open_picker(f, QStringLiteral("group"));
    f.rows.set_rows({avatar_row("a", "Анна", QString(), true), avatar_row("b", "Борис", "@boris", false)});
    ASSERT_TRUE(f.load("PickerDialog", {1000, 700}));
    std::vector<QQuickItem*> marks;
    for (const ItemInfo& i : f.h->walk())
      if (i.object_name == "picker_row_mark" && i.visible) marks.push_back(i.item);
    ASSERT_EQ(marks.size(), 2u);
    QQuickItem* card = f.find("picker_card");
    ASSERT_NE(card, nullptr);
    const QColor behind = card->property("color").value<QColor>();
    const QColor filled = marks[0]->property("color").value<QColor>();
    // The fill is taken from the ticked mark and the outline from the unticked one, as the outline
    // is all that can be seen of a hollow mark.
    const QColor outline = marks[1]->property("border").value<QObject*>()->property("color").value<QColor>();
    EXPECT_GE(contrast(filled, behind), 3.0) << filled.name().toStdString() << " on " << behind.name().toStdString();
    EXPECT_GE(contrast(outline, behind), 3.0) << outline.name().toStdString() << " on " << behind.name().toStdString();
  }
  // The theme colours are one shared instance that outlives the fixtures, so the table's last
  // theme would otherwise stay on for the tests that run after this one.
  ui::ThemeColors::instance()->applyTheme(QStringLiteral("light"));
}

// Follows the search text both ways: typing must reach the chats feature as one event per edit,
// carrying the whole text, and a text set by the feature must show in the input without coming
// back as an edit.
TEST(Picker, TypingSearchesAndWritesBack) {
  DialogFixture f;
  open_picker(f, "chat");
  ASSERT_TRUE(f.load("PickerDialog", {1000, 700}));
  QQuickItem* input = f.item("picker_search_input");
  f.click(input);
  // take_raised empties the log as it reads it, so whatever the click raised is dropped and later
  // checks see only the typing.
  f.take_raised();
  QTest::keyClick(f.h->window(), Qt::Key_A);
  f.settle();
  EXPECT_EQ(f.find("picker_search_placeholder"), nullptr);
  QTest::keyClick(f.h->window(), Qt::Key_B);
  f.settle();
  EXPECT_EQ(f.take_raised(), QStringList({"on_picker_search_edited a", "on_picker_search_edited ab"}));
  EXPECT_EQ(f.app.chats()->picker_search(), "ab");
  QTest::keyClick(f.h->window(), Qt::Key_Backspace);
  QTest::keyClick(f.h->window(), Qt::Key_Backspace);
  f.settle();
  // Clearing the last character is an edit too: its event carries an empty text, hence the space
  // at the end of the second string.
  EXPECT_EQ(f.take_raised(), QStringList({"on_picker_search_edited a", "on_picker_search_edited "}));
  EXPECT_NE(f.find("picker_search_placeholder"), nullptr);
  // A screen reader setting the value is an edit too; a program write is not.
  QAccessibleInterface* a = DialogFixture::accessible(input);
  ASSERT_NE(a, nullptr);
  // The spoken name stays "Поиск" even in the chat mode, whose visible placeholder is a different
  // text.
  EXPECT_EQ(a->text(QAccessible::Name), "Поиск");
  a->setText(QAccessible::Value, QStringLiteral("Анна"));
  f.settle();
  EXPECT_EQ(f.take_raised(), QStringList({"on_picker_search_edited Анна"}));
  f.app.chats()->set_picker_search(QStringLiteral("Борис"));
  f.settle();
  EXPECT_EQ(input->property("text").toString(), "Борис");
  // If the program's own write came back as an edit, the feature would take its own text for
  // something the user typed.
  EXPECT_TRUE(f.take_raised().isEmpty());
  // Enter in the search confirms nothing; Escape closes the picker as "Отмена" does (the
  // picker holds the keyboard while it is open).
  f.key(Qt::Key_Return);
  EXPECT_TRUE(f.take_raised().isEmpty());
  f.key(Qt::Key_Escape);
  EXPECT_EQ(f.take_raised(), QStringList({"on_picker_close"}));
}

// The picker's keys. It opens with the focus in its search. Escape closes it as "Отмена"
// does, busy or not; Ctrl+Enter confirms as the footer's confirm button does, so only while
// that button is shown (a picker without one, the plain chat picker, confirms nothing) and
// not busy, also while the close button has the focus; plain Enter in the search confirms
// nothing, and on the close button presses it.
TEST(Picker, Keys) {
  struct Case {
    const char* what;
    const char* mode;
    const char* ok;
    bool busy;
    bool on_close_button;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QStringList raised;
  };
  // An empty list in the last column means that the key must raise nothing. The keypad's Enter is
  // a key code of its own with a modifier of its own, so it has a row apart from Return.
  const Case cases[] = {
      {"escape", "group", "Создать группу", false, false, Qt::Key_Escape, Qt::NoModifier, {"on_picker_close"}},
      {"escape busy", "group", "Создать группу", true, false, Qt::Key_Escape, Qt::NoModifier, {"on_picker_close"}},
      {"ctrl+enter", "group", "Создать группу", false, false, Qt::Key_Return, Qt::ControlModifier,
       {"on_create_chat_submit"}},
      {"ctrl+keypad enter", "add", "Добавить", false, false, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier,
       {"on_create_chat_submit"}},
      {"ctrl+enter busy", "group", "Создать группу", true, false, Qt::Key_Return, Qt::ControlModifier, {}},
      {"ctrl+enter without a confirm button", "chat", "", false, false, Qt::Key_Return, Qt::ControlModifier, {}},
      {"enter", "group", "Создать группу", false, false, Qt::Key_Return, Qt::NoModifier, {}},
      {"ctrl+enter on the close button", "group", "Создать группу", false, true, Qt::Key_Return, Qt::ControlModifier,
       {"on_create_chat_submit"}},
      {"enter on the close button", "group", "Создать группу", false, true, Qt::Key_Return, Qt::NoModifier,
       {"on_picker_close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DialogFixture f;
    open_picker(f, c.mode, QString::fromUtf8(c.ok));
    f.rows.set_rows(numbered_rows(3));
    f.app.chats()->set_picker_busy(c.busy);
    ASSERT_TRUE(f.load("PickerDialog", {1000, 700}));
    EXPECT_EQ(f.find("picker_confirm") != nullptr, *c.ok != 0);
    QQuickItem* search = f.item("picker_search_input");
    // The focus may arrive after load has returned, so the test waits for it; a key sent earlier
    // could miss the search field.
    EXPECT_TRUE(QmlHarness::wait_until([&] { return search->hasActiveFocus(); }));
    if (c.on_close_button) {
      QQuickItem* close = f.item("picker_close");
      // Moves the focus off the search to show that Ctrl+Enter belongs to the whole picker, while
      // plain Enter goes to the button that holds the focus.
      close->forceActiveFocus();
      ASSERT_TRUE(close->hasActiveFocus());
    }
    f.take_raised();
    QTest::keyClick(f.h->window(), c.key, c.modifiers);
    f.settle();
    EXPECT_EQ(f.take_raised(), c.raised);
  }
}

TEST(Picker, NameFieldWritesBack) {
  DialogFixture f;
  open_picker(f, "group", QStringLiteral("Создать группу"));
  ASSERT_TRUE(f.load("PickerDialog", {1000, 700}));
  QQuickItem* field = f.item("picker_name_input");
  f.click(field);
  f.take_raised();
  // Cyrillic letters have no key code the test could click by name, so each is sent as an unknown
  // key that carries its character as text.
  for (QChar ch : QStringLiteral("Дача")) QTest::sendKeyEvent(QTest::KeyAction::Click, f.h->window(), Qt::Key_unknown, ch, Qt::NoModifier);
  f.settle();
  // Each edit is told to the chats feature, which keeps the name.
  EXPECT_EQ(f.take_raised(), QStringList({"on_picker_name_edited Д", "on_picker_name_edited Да",
                                          "on_picker_name_edited Дач", "on_picker_name_edited Дача"}));
  EXPECT_EQ(f.app.chats()->picker_name(), "Дача");
  // The feature clearing the name must empty the field without raising an edit, the same rule as
  // for the search.
  f.app.chats()->set_picker_name(QString());
  f.settle();
  EXPECT_EQ(field->property("text").toString(), "");
  EXPECT_TRUE(f.take_raised().isEmpty());
}

// Busy blocks only the confirm button; the backdrop, the close button and the cancel button go on
// closing the picker.
TEST(Picker, Clicks) {
  struct Case {
    const char* what;
    bool busy;
    // A function and not a point, because most places are read from live items and so can only be
    // worked out once the dialog is loaded.
    std::function<QPointF(DialogFixture&)> where;
    QStringList raised;
  };
  // In a 1000 by 700 window the card covers x 280 to 720 and y 50 to 650, so both backdrop points
  // lie outside it. The free area is the point 480, 58, in the 20 px strip above the header; a
  // click there, on the title or on the waiting confirm button must not fall through to the
  // backdrop and close the picker.
  const Case cases[] = {
      {"backdrop", false, [](DialogFixture&) { return QPointF(5, 5); }, {"on_picker_close"}},
      {"backdrop busy", true, [](DialogFixture&) { return QPointF(5, 690); }, {"on_picker_close"}},
      {"close", true, [](DialogFixture& f) { return DialogFixture::rect(f.item("picker_close")).center(); }, {"on_picker_close"}},
      {"cancel busy", true, [](DialogFixture& f) { return DialogFixture::rect(f.item("picker_cancel")).center(); }, {"on_picker_close"}},
      {"confirm", false, [](DialogFixture& f) { return DialogFixture::rect(f.item("picker_confirm")).center(); }, {"on_create_chat_submit"}},
      {"confirm busy", true, [](DialogFixture& f) { return DialogFixture::rect(f.item("picker_confirm")).center(); }, {}},
      {"card free area", false, [](DialogFixture& f) { return DialogFixture::rect(f.item("picker_card")).topLeft() + QPointF(200, 8); }, {}},
      {"title", false, [](DialogFixture& f) { return DialogFixture::rect(f.item("picker_title")).center(); }, {}},
      {"row avatar", false, [](DialogFixture& f) { return DialogFixture::rect(f.item("picker_row_avatar")).center(); }, {"on_picker_item_activated u0"}},
      {"row mark", false, [](DialogFixture& f) { return DialogFixture::rect(f.item("picker_row_mark")).center(); }, {"on_picker_item_activated u0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DialogFixture f;
    open_picker(f, "group", QStringLiteral("Создать группу"));
    f.rows.set_rows(numbered_rows(3));
    f.app.chats()->set_picker_busy(c.busy);
    ASSERT_TRUE(f.load("PickerDialog", {1000, 700}));
    f.take_raised();
    f.click_at(c.where(f));
    EXPECT_EQ(f.take_raised(), c.raised);
  }
}

TEST(Picker, AccessibleActions) {
  DialogFixture f;
  open_picker(f, "group", QStringLiteral("Создать группу"));
  f.rows.set_rows(numbered_rows(3));
  f.app.chats()->set_picker_busy(true);
  ASSERT_TRUE(f.load("PickerDialog", {1000, 700}));
  f.take_raised();
  // True here tells only that the press could be requested: the button is disabled while busy, and
  // the empty log on the next line shows that nothing came of it.
  EXPECT_TRUE(DialogFixture::press_accessibly(f.item("picker_confirm")));
  EXPECT_TRUE(f.take_raised().isEmpty());
  QAccessibleInterface* confirm = DialogFixture::accessible(f.item("picker_confirm"));
  EXPECT_EQ(confirm->state().disabled, 1u);
  // Rows can still be activated while the picker is busy, and the action reaches the first row,
  // u0, just as a mouse click does.
  EXPECT_TRUE(DialogFixture::press_accessibly(f.item("picker_row")));
  EXPECT_EQ(f.take_raised(), QStringList({"on_picker_item_activated u0"}));
  EXPECT_TRUE(DialogFixture::press_accessibly(f.item("picker_close")));
  EXPECT_EQ(f.take_raised(), QStringList({"on_picker_close"}));
}

// A long list makes only the rows in view; a changed row keeps the others and the scroll.
TEST(Picker, LongListIsVirtual) {
  DialogFixture f;
  open_picker(f, "group", QStringLiteral("Создать группу"));
  f.rows.set_rows(numbered_rows(10000), QStringLiteral("id"));
  ASSERT_TRUE(f.load("PickerDialog", {1000, 700}));
  QQuickItem* list = f.item("picker_list");
  // The card is at most 600 px high, which is under eleven rows of 56, so 30 leaves room for rows
  // kept ready outside the view and still fails if the list builds all 10000.
  EXPECT_LT(f.count("picker_row"), 30);
  // The scroll range covers every row though few exist: 56 * 10000 = 560000.
  EXPECT_DOUBLE_EQ(list->property("contentHeight").toReal(), 56.0 * 10000);
  // Puts row 5000 at the top of the view, so row 5001, changed below, is the second one shown and
  // its item is among those that must survive.
  list->setProperty("contentY", 56.0 * 5000);
  f.settle();
  std::vector<QQuickItem*> before;
  for (const ItemInfo& i : f.h->walk())
    if (i.object_name == "picker_row" && i.visible) before.push_back(i.item);
  QVector<QVariantMap> rows = numbered_rows(10000);
  rows[5001]["marked"] = true;
  // The whole list is handed over again with "id" as the key, though one row differs. The rows
  // already shown must be matched to the new data and updated in place.
  f.rows.set_rows(rows, QStringLiteral("id"));
  f.settle();
  EXPECT_DOUBLE_EQ(list->property("contentY").toReal(), 56.0 * 5000);
  std::vector<QQuickItem*> after;
  for (const ItemInfo& i : f.h->walk())
    if (i.object_name == "picker_row" && i.visible) after.push_back(i.item);
  // The rows shown before are the same items after (the list may add rows of its cache margin
  // once it has settled, but it builds none of the shown ones again).
  for (QQuickItem* item : before) EXPECT_NE(std::find(after.begin(), after.end(), item), after.end());
  EXPECT_LT(after.size(), 30u);
  // The only tick in the list belongs to row 5001, so the change did reach an item that was kept
  // and not rebuilt.
  EXPECT_EQ(f.count("picker_row_check"), 1);
}

}  // namespace
}  // namespace zz::test
