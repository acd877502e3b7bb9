// The side lists' rows as users see them, over fixture rows in the real window: marks, pill,
// colours, labels and geometry of chat, contact and call rows, the folder chips, the search
// box and the header buttons, in the light and the dark theme.

#include <functional>

#include "main_window/account_part.h"
#include "side_fixture.h"

namespace zz::test {
namespace {

// Each test puts fixture rows into the window's models, finds the drawn items by object name and
// compares their properties, scene rectangles and accessible names with what a user should get.
// Expected colours come from the current theme, so one set of checks serves both light and dark.
// Tests that replace rows inside a loop look the items up again after each replacement, since the
// earlier pointers belong to the earlier rows. Positions are taken relative to the row, panel or
// column, so they don't depend on where that stands in the window.
class SideRows : public SideWindow {};

// The kind decides the mark, mute decides the muted mark and the pill's fill, and the unread count
// decides whether there is a pill and what the label says. Mute is not spoken: a muted group with
// nothing unread is still "Команда. ок". The label keeps its ". " when the preview is empty.
TEST_F(SideRows, ChatRowShowsMarksPillColoursAndLabelByKindMuteAndUnread) {
  struct Case {
    const char* kind;
    bool muted;
    int unread;
    const char* preview;
    bool channel_mark, group_mark;
    const char* label;
  };
  // Counts 1 and 9 stay within the one-digit pill and 1234 must widen it. The capitalised
  // "Channel" gets no mark, so kinds are matched exactly and an unknown kind looks like a private
  // chat.
  const Case cases[] = {
      {"private", false, 0, "ок", false, false, "Команда. ок"},
      {"bot", false, 1, "ок", false, false, "Команда, непрочитанных: 1. ок"},
      {"group", false, 9, "ок", false, true, "Команда, непрочитанных: 9. ок"},
      {"channel", false, 1234, "ок", true, false, "Команда, непрочитанных: 1234. ок"},
      {"Channel", false, 3, "ок", false, false, "Команда, непрочитанных: 3. ок"},
      {"group", true, 0, "ок", false, true, "Команда. ок"},
      {"channel", true, 1, "ок", true, false, "Команда, непрочитанных: 1. ок"},
      {"private", true, 1234, "", false, false, "Команда, непрочитанных: 1234. "},
      {"private", false, 0, "", false, false, "Команда. "},
  };
  for (bool dark : {false, true}) {
    set_dark(dark);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.kind) + " muted " + std::to_string(c.muted) + " unread " + std::to_string(c.unread) +
                   (dark ? " dark" : " light"));
      // Every case reuses the id c1, so a mark, pill or colour left from the case before would
      // fail the checks of this one.
      set_chats({{QStringLiteral("c1"), QString::fromUtf8(c.kind), QStringLiteral("Команда"), QString::fromUtf8(c.preview),
                  QStringLiteral("12:30"), c.unread, c.muted}});
      const auto list = rows(QStringLiteral("chat_row"));
      ASSERT_EQ(list.size(), 1u);
      QQuickItem* row = list[0];
      EXPECT_EQ(child_named(row, "chat_row_channel_mark")->isVisible(), c.channel_mark);
      EXPECT_EQ(child_named(row, "chat_row_group_mark")->isVisible(), c.group_mark);
      EXPECT_EQ(child_named(row, "chat_row_muted_mark")->isVisible(), c.muted);
      QQuickItem* badge = child_named(row, "chat_row_unread_badge");
      EXPECT_EQ(badge->isVisible(), c.unread > 0);
      if (c.unread > 0) {
        QQuickItem* number = child_named(badge, "chat_row_unread_number");
        EXPECT_EQ(number->property("text").toString(), QString::number(c.unread));
        EXPECT_DOUBLE_EQ(badge->height(), 20);
        // One digit gives a 20 by 20 circle. From two digits on, the pill is the number's own
        // width plus 12 px, so a number 28 px wide makes a pill of 40. The width is read from the
        // item because it depends on the font.
        const double expected = c.unread < 10 ? 20 : number->implicitWidth() + 12;
        EXPECT_DOUBLE_EQ(badge->width(), expected);
        // The formula alone would also hold if the number reported no width, giving a 12 px pill.
        // This makes sure that four digits really widen it.
        if (c.unread >= 1000) {
          EXPECT_GT(badge->width(), 20);
        }
        // Mute changes only the pill's fill; the number keeps the same colour on either one.
        EXPECT_EQ(colour(badge), c.muted ? theme().textMuted() : theme().accent());
        EXPECT_EQ(colour(number), theme().onAccent());
        // The pill sits at the right end of the second line; the preview gives up the width.
        QQuickItem* preview = child_named(row, "chat_row_preview");
        EXPECT_NEAR(scene_rect(badge).right(), scene_rect(row).right() - 10, 1.0);
        EXPECT_LE(scene_rect(preview).right() + 6, scene_rect(badge).left() + 1.0);
      }
      EXPECT_EQ(colour(child_named(row, "chat_row_title")), theme().text());
      EXPECT_EQ(colour(child_named(row, "chat_row_preview")), theme().textSecondary());
      EXPECT_EQ(colour(child_named(row, "chat_row_time")), theme().textMuted());
      if (c.channel_mark) {
        EXPECT_EQ(colour(child_named(row, "chat_row_channel_mark")), theme().textSecondary());
      }
      if (c.muted) {
        EXPECT_EQ(colour(child_named(row, "chat_row_muted_mark")), theme().textMuted());
      }
      // The count is part of the label only when it is above zero, between the title and the
      // preview.
      EXPECT_EQ(acc_name(row), QString::fromUtf8(c.label));
      EXPECT_EQ(acc(row)->role(), QAccessible::ListItem);
      // A kind mark comes before the title; without one the title starts the column.
      QQuickItem* title = child_named(row, "chat_row_title");
      // The text column starts 70 px into the row: 10 px of padding, the 48 px avatar and a 12 px
      // gap. A mark is 16.1 px wide with 6 px after it, which moves the title to 92.1.
      const double column_x = scene_rect(row).left() + 70;
      if (c.channel_mark || c.group_mark)
        EXPECT_NEAR(scene_rect(title).left(), column_x + 16.1 + 6, 1.0);
      else
        EXPECT_NEAR(scene_rect(title).left(), column_x, 1.0);
    }
  }
}

// Being open wins over being hovered: the open row keeps its own background with the pointer on
// it. An open id that matches no row, such as "elsewhere", selects nothing, and the hovered row
// still gets its tint.
TEST_F(SideRows, ChatRowLooksSelectedOnlyForTheOpenChatAndHoverTintsTheOthers) {
  fill_chats(3);
  const auto list = rows(QStringLiteral("chat_row"));
  ASSERT_EQ(list.size(), 3u);
  struct Case {
    const char* open;
    int hovered;
    QColor expected[3];
  };
  const QColor none(Qt::transparent);
  // The colours are copied into the table here, so the theme must not change before the loop ends.
  const Case cases[] = {
      {"", -1, {none, none, none}},
      {"chat-1", -1, {none, theme().controlBackground(), none}},
      {"chat-1", 1, {none, theme().controlBackground(), none}},
      {"chat-1", 0, {theme().hover(), theme().controlBackground(), none}},
      {"elsewhere", 2, {none, none, theme().hover()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.open) + " hovered " + std::to_string(c.hovered));
    // Only the open id and the pointer change between cases, never the rows, so the three items
    // found above serve the whole loop.
    w->messages()->set_open_chat_id(QString::fromUtf8(c.open));
    if (c.hovered >= 0)
      hover(list[c.hovered]);
    else
      hover(nullptr);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(colour(list[i]), c.expected[i]) << "row " << i;
      // The selected state told to a reader follows the open chat alone. Hovering a row must not
      // make it selected.
      EXPECT_EQ(acc(list[i])->state().selected, QString::fromUtf8(c.open) == QStringLiteral("chat-%1").arg(i))
          << "row " << i;
    }
  }
}

// A modal overlay dims the window behind it, and what it dims answers no pointer: a row of the
// chat list lights up under the pointer while nothing covers it, and not while an overlay is
// open over it, for each of them.
TEST_F(SideRows, NoRowLightsUnderTheDimmedAreaOfAnOpenOverlay) {
  fill_chats(3);
  const auto list = rows(QStringLiteral("chat_row"));
  ASSERT_EQ(list.size(), 3u);
  QQuickItem* const row = list[1];
  struct Overlay {
    const char* name;
    const char* dimmed_area;  // the overlay's item over the whole window, under its card
    const char* card;
    // Each overlay is opened through a different object or setter, so the table carries a function
    // that both opens (true) and closes (false) it.
    std::function<void(bool)> open;
  };
  const Overlay overlays[] = {
      {"confirmation", "confirm_backdrop_touch", "confirm_card",
       [&](bool on) { w->shell()->set_confirm_dialog_open(on); }},
      {"picker", "picker_backdrop_touch", "picker_card", [&](bool on) { w->chats()->set_picker_open(on); }},
      {"edit form", "edit_form_backdrop_touch", "edit_form_card",
       [&](bool on) { w->account()->set_edit_form_open(on); }},
      {"photo viewer", "viewer_backdrop_touch", nullptr, [&](bool on) { w->shell()->set_media_viewer_open(on); }},
      {"profile panel", "profile_backdrop_touch", "profile_card",
       [&](bool on) { w->chats()->set_profile_panel_open(on); }},
      {"update notice", "info_backdrop_touch", "info_card", [&](bool on) { w->updater()->set_info_dialog_open(on); }},
      {"two-step code", "two_factor_backdrop_touch", "two_factor_card",
       [&](bool on) { w->account()->set_two_factor_dialog_open(on); }},
  };
  // Near the row's left end: clear of every overlay's card, which stands in the window's middle.
  const auto pointer_on_row = [&] {
    // The pointer goes to a neighbouring pixel first, so the second move is a real change of
    // position even if it already stood on the target. The point is returned so that the caller
    // can compare it with the overlay's card.
    const QPoint at = row->mapToScene(QPointF(24, row->height() / 2)).toPoint();
    QTest::mouseMove(h.window(), at + QPoint(1, 1));
    settle();
    QTest::mouseMove(h.window(), at);
    settle();
    return at;
  };
  for (const Overlay& o : overlays) {
    SCOPED_TRACE(o.name);
    pointer_on_row();
    // Without this check, a row that never lights up would pass the covered check below. Being
    // repeated for each overlay, it also shows that the one closed before no longer blocks the
    // list.
    EXPECT_TRUE(row->property("hovered").toBool()) << "uncovered, the row lights up";
    // The pointer leaves the row before the overlay opens, so the next move onto it is a fresh
    // entry made with the overlay in place.
    hover(nullptr);
    o.open(true);
    settle();
    QQuickItem* dimmed = find(QString::fromLatin1(o.dimmed_area));
    ASSERT_NE(dimmed, nullptr);
    // An overlay may not be shown at once. Moving the pointer before its dimmed area is visible
    // and has a width could still reach the row beneath.
    ASSERT_TRUE(QmlHarness::wait_until([&] { return dimmed->isVisible() && dimmed->width() > 0; }));
    const QPoint at = pointer_on_row();
    // The pointer is over the dimmed area there, not over the overlay's card.
    if (o.card) {
      // If the card lay under the pointer, the card and not the dimmed area would be what is
      // tested, so the test stops here. The photo viewer has no card listed and skips this.
      ASSERT_FALSE(scene_rect(item(QString::fromLatin1(o.card))).contains(at));
    }
    // This goes with the next check: the row stays unlit because the dimmed area took the pointer,
    // not because the move missed both.
    EXPECT_TRUE(dimmed->property("containsMouse").toBool()) << "the dimmed area has the pointer";
    EXPECT_FALSE(row->property("hovered").toBool());
    // The next pass starts by expecting an uncovered row, so each overlay has to be closed before
    // the loop goes on.
    o.open(false);
    settle();
  }
}

TEST_F(SideRows, ChatRowGeometryAndLongTextsElideWhileTheTimeStaysWhole) {
  // The first row has everything that competes for width at once: a kind mark, a mute mark, a
  // four-digit pill and two texts far too long. The second is short and leaves the time, count and
  // mute at the fixture's defaults.
  set_chats({{QStringLiteral("a"), QStringLiteral("channel"), QString(60, QChar(u'Ж')), QString(80, QChar(u'ы')),
              QStringLiteral("вчера"), 1234, true},
             {QStringLiteral("b"), QStringLiteral("private"), QStringLiteral("Коротко"), QStringLiteral("ок")}});
  const auto list = rows(QStringLiteral("chat_row"));
  ASSERT_EQ(list.size(), 2u);
  QQuickItem* panel = item(QStringLiteral("chats_panel"));
  const QRectF p = scene_rect(panel);
  for (int i = 0; i < 2; ++i) {
    const QRectF r = scene_rect(list[i]);
    EXPECT_DOUBLE_EQ(r.width(), 328);
    EXPECT_DOUBLE_EQ(r.height(), 68);
    EXPECT_DOUBLE_EQ(r.left() - p.left(), 6);
    // Rows follow each other without a gap: the second starts exactly 68 px below the panel's top.
    EXPECT_DOUBLE_EQ(r.top() - p.top(), 68.0 * i);
    const QRectF a = scene_rect(child_named(list[i], "chat_row_avatar"));
    // With 10 px above and below, the 48 px avatar fills the 68 px height.
    EXPECT_EQ(a, QRectF(r.left() + 10, r.top() + 10, 48, 48));
  }
  QQuickItem* title = child_named(list[0], "chat_row_title");
  QQuickItem* time = child_named(list[0], "chat_row_time");
  QQuickItem* preview = child_named(list[0], "chat_row_preview");
  EXPECT_TRUE(title->property("truncated").toBool());
  EXPECT_TRUE(preview->property("truncated").toBool());
  // Layouts place cells on whole pixels.
  EXPECT_NEAR(time->width(), time->implicitWidth(), 1.0);
  // However long the title is, the time still ends at the row's 10 px right padding.
  EXPECT_NEAR(scene_rect(time).right(), scene_rect(list[0]).right() - 10, 1.0);
  // The mute mark follows the title, the time follows the mark.
  QQuickItem* mute = child_named(list[0], "chat_row_muted_mark");
  EXPECT_NEAR(scene_rect(mute).left(), scene_rect(title).right() + 6, 1.0);
  EXPECT_NEAR(scene_rect(time).left(), scene_rect(mute).right() + 6, 1.0);
  // The two lines are centred as a block in the 68 px.
  QQuickItem* first = child_named(list[1], "chat_row_first_line");
  QQuickItem* second = child_named(list[1], "chat_row_second_line");
  const QRectF r = scene_rect(list[1]);
  // Comparing the two margins tests the centring without knowing the font. Lines of 20 and 17 px
  // with the 3 px gap make 40 px, for example, which leaves 14 px above and 14 below.
  const double top = scene_rect(first).top() - r.top();
  const double bottom = r.bottom() - scene_rect(second).bottom();
  EXPECT_NEAR(top, bottom, 1.0);
  EXPECT_NEAR(scene_rect(second).top() - scene_rect(first).bottom(), 3, 1.0);
}

// The online flag decides both the dot and the status colour; the status text itself is free, such
// as "в сети" or "был(а) недавно".
TEST_F(SideRows, ContactRowsShowPresenceInDotAndStatusColour) {
  tab(1);
  for (bool dark : {false, true}) {
    set_dark(dark);
    set_rows(w->chats()->contact_model(), {contact_row("u1", "Анна", "в сети", true),
                                           contact_row("u2", QString(70, QChar(u'Б')), "был(а) недавно", false)});
    const auto list = rows(QStringLiteral("contact_row"));
    ASSERT_EQ(list.size(), 2u);
    struct Expect {
      bool dot;
      QColor status;
      const char* label;
    };
    // The table is built inside the theme loop because it holds copies of colours, which have to
    // come from the theme just set. The long name has no expected label, so its label check is
    // skipped.
    const Expect expect[] = {{true, theme().accent(), "Анна, в сети"},
                             {false, theme().textMuted(), nullptr}};
    QQuickItem* panel = item(QStringLiteral("contacts_panel"));
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const QRectF r = scene_rect(list[i]);
      EXPECT_EQ(r.size(), QSizeF(328, 62));
      EXPECT_DOUBLE_EQ(r.left() - scene_rect(panel).left(), 6);
      EXPECT_DOUBLE_EQ(r.top() - scene_rect(panel).top(), 62.0 * i);
      QQuickItem* avatar = child_named(list[i], "contact_row_avatar");
      // Contact rows are 62 px high: the 44 px avatar with 9 px above and below. The name then
      // starts at 66, which is 10 px of padding, 44 of avatar and a 12 px gap.
      EXPECT_EQ(scene_rect(avatar), QRectF(r.left() + 10, r.top() + 9, 44, 44));
      EXPECT_EQ(child_named(avatar, "onlineDot")->isVisible(), expect[i].dot);
      EXPECT_EQ(colour(child_named(list[i], "contact_row_status")), expect[i].status);
      EXPECT_EQ(colour(child_named(list[i], "contact_row_name")), theme().text());
      EXPECT_EQ(scene_rect(child_named(list[i], "contact_row_name")).left(), r.left() + 66);
      EXPECT_EQ(acc(list[i])->role(), QAccessible::ListItem);
      if (expect[i].label) {
        EXPECT_EQ(acc_name(list[i]), QString::fromUtf8(expect[i].label));
      }
    }
    EXPECT_TRUE(child_named(list[1], "contact_row_name")->property("truncated").toBool());
  }
}

TEST_F(SideRows, CallRowsShowDirectionKindColoursAndLabel) {
  tab(2);
  struct Case {
    const char* status;
    bool missed, outgoing, video;
    const char* direction;
    bool direction_rounded;
    const char* kind;
  };
  // Missed wins over the direction: an outgoing call without an answer has the same direction
  // glyph as a missed incoming one. The rounded glyph set is used only for incoming calls that
  // were not missed. The kind glyph depends on video alone.
  const Case cases[] = {
      {"Пропущенный", true, false, false, "\ue91c", false, "\ue91b"},
      {"Без ответа", true, true, false, "\ue91c", false, "\ue91b"},
      {"Входящий · 02:15", false, false, false, "\uf5b7", true, "\ue91b"},
      {"Исходящий", false, true, false, "\ue91b", false, "\ue91b"},
      {"Исходящий · 1:02:03", false, true, true, "\ue91b", false, "\ue95c"},
      {"Входящий", false, false, true, "\uf5b7", true, "\ue95c"},
  };
  for (bool dark : {false, true}) {
    set_dark(dark);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.status) + (dark ? " dark" : " light"));
      set_rows(w->chats()->call_log_model(),
               {call_row("k1", "Олег", QString::fromUtf8(c.status), c.missed, c.outgoing, c.video)});
      const auto list = rows(QStringLiteral("call_log_row"));
      ASSERT_EQ(list.size(), 1u);
      QQuickItem* row = list[0];
      // Collecting all items of this name shows that the row has exactly one direction mark, which
      // asking for a single child could not.
      const auto directions = all_named(row, QStringLiteral("call_log_row_direction"));
      ASSERT_EQ(directions.size(), 1u);
      QQuickItem* direction = directions[0];
      EXPECT_EQ(direction->property("glyph").toString(), QString::fromUtf8(c.direction));
      EXPECT_EQ(direction->property("roundedSet").toBool(), c.direction_rounded);
      EXPECT_EQ(colour(direction), c.missed ? theme().danger() : theme().textMuted());
      // A missed call colours the name and the direction mark, while the status text stays muted.
      EXPECT_EQ(colour(child_named(row, "call_log_row_name")), c.missed ? theme().danger() : theme().text());
      EXPECT_EQ(colour(child_named(row, "call_log_row_status")), theme().textMuted());
      QQuickItem* kind = child_named(row, "call_log_row_kind");
      EXPECT_EQ(kind->property("glyph").toString(), QString::fromUtf8(c.kind));
      EXPECT_EQ(colour(kind), theme().accent());
      // The label joins name, status and time. 09:15 is the time the fixture gives a call row when
      // none is passed.
      EXPECT_EQ(acc_name(row), QStringLiteral("Олег, %1, 09:15").arg(QString::fromUtf8(c.status)));
      // Cells: avatar at 10, column at 66, then the time and the 20.7 px kind glyph up to
      // the right padding; the spare width is shared by the column and the time.
      const QRectF r = scene_rect(row);
      EXPECT_EQ(r.size(), QSizeF(328, 62));
      EXPECT_EQ(scene_rect(child_named(row, "call_log_row_avatar")), QRectF(r.left() + 10, r.top() + 9, 44, 44));
      QQuickItem* column = child_named(row, "call_log_row_text_column");
      QQuickItem* time = child_named(row, "call_log_row_time");
      EXPECT_DOUBLE_EQ(scene_rect(column).left(), r.left() + 66);
      EXPECT_NEAR(scene_rect(kind).right(), r.right() - 10, 0.01);
      EXPECT_NEAR(kind->width(), 20.7, 0.01);
      // What each cell gets beyond its preferred width must be equal: 40 px to spare would give
      // the column 20 and the time 20.
      const double column_extra = column->width() - row->property("columnPreferred").toDouble();
      const double time_extra = time->width() - time->implicitWidth();
      // Without some spare width, both extras could be zero and the equality below would prove
      // nothing.
      EXPECT_GT(time_extra, 0);
      EXPECT_NEAR(column_extra, time_extra, 0.01);
    }
  }
}

// Here nothing is left to share. The time keeps exactly its own width, the name is cut, and the
// kind glyph still ends at the right padding.
TEST_F(SideRows, CallRowWithLongNameGivesWidthFromTheColumnOnly) {
  tab(2);
  set_rows(w->chats()->call_log_model(), {call_row("k1", QString(80, QChar(u'Щ')), QStringLiteral("Входящий · 10:00"),
                                                   false, false, false, "31 дек")});
  QQuickItem* row = rows(QStringLiteral("call_log_row")).at(0);
  QQuickItem* time = child_named(row, "call_log_row_time");
  EXPECT_DOUBLE_EQ(time->width(), time->implicitWidth());
  EXPECT_TRUE(child_named(row, "call_log_row_name")->property("truncated").toBool());
  EXPECT_NEAR(scene_rect(child_named(row, "call_log_row_kind")).right(), scene_rect(row).right() - 10, 0.01);
}

TEST_F(SideRows, FolderChipsFillTheSelectedOneAndKeepTheirWidth) {
  set_rows(w->chats()->folder_model(),
           {folder_row("all", "Все"), folder_row("unread", "Непрочитанные"), folder_row("personal", "Личное")});
  w->chats()->set_selected_folder(1);
  for (bool dark : {false, true}) {
    set_dark(dark);
    QQuickItem* bar = item(QStringLiteral("folder_bar"));
    const QString names[] = {"Все", "Непрочитанные", "Личное"};
    // x runs along the bar as the expected left edge of the next chip, starting after a 12 px
    // margin.
    double x = scene_rect(bar).left() + 12;
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      QQuickItem* chip = item(QStringLiteral("folder_chip_%1").arg(i));
      QQuickItem* title = child_named(chip, "folder_chip_title");
      const bool selected = i == 1;
      EXPECT_EQ(colour(chip), selected ? theme().accent() : theme().surface());
      // The border is a grouped property, so it is read as an object of its own. The selected chip
      // has no border, which is why the border colour is checked only on the others.
      EXPECT_EQ(chip->property("border").value<QObject*>()->property("width").toDouble(), selected ? 0 : 1);
      if (!selected) {
        EXPECT_EQ(chip->property("border").value<QObject*>()->property("color").value<QColor>(), theme().border());
      }
      EXPECT_EQ(colour(title), selected ? theme().onAccent() : theme().textSecondary());
      // A chip is its title plus 24 px, so a title of 30 px makes a 54 px chip and the next one
      // starts 60 px further on.
      EXPECT_DOUBLE_EQ(chip->width(), title->implicitWidth() + 24);
      EXPECT_DOUBLE_EQ(chip->height(), 30);
      EXPECT_NEAR(scene_rect(chip).left(), x, 0.01);
      EXPECT_DOUBLE_EQ(scene_rect(chip).top() - scene_rect(bar).top(), 2);
      EXPECT_EQ(acc_name(chip), QStringLiteral("Папка ") + names[i]);
      EXPECT_EQ(acc(chip)->role(), QAccessible::PageTab);
      // This also adds a gap after the last chip, which the strip's width check below takes off
      // again.
      x += chip->width() + 6;
    }
    // Few chips: the strip is as wide as they are with 12 px on each side.
    EXPECT_NEAR(item(QStringLiteral("folder_strip"))->width(), x - 6 + 12 - scene_rect(bar).left(), 0.01);
  }
}

TEST_F(SideRows, ManyFoldersScrollSidewaysWithinTheColumn) {
  QVector<QVariantMap> folders;
  // All ten folders share the id "f"; the chips are told apart by their place in the list, from 0
  // to 9.
  for (int i = 0; i < 10; ++i) folders.push_back(folder_row("f", QStringLiteral("Очень длинная папка %1").arg(i)));
  set_rows(w->chats()->folder_model(), folders);
  QQuickItem* strip = item(QStringLiteral("folder_strip"));
  // The strip stops growing at 340 px, and the wider content is what makes it scroll.
  EXPECT_DOUBLE_EQ(strip->width(), 340);
  EXPECT_GT(strip->property("contentWidth").toDouble(), 340);
  QQuickItem* last = item(QStringLiteral("folder_chip_9"));
  // The last chip ends 12 px before the content's right end.
  EXPECT_NEAR(item(QStringLiteral("folder_chips"))->x() + last->x() + last->width() + 12,
              strip->property("contentWidth").toDouble(), 0.01);
  // A selected folder past the last chip selects none.
  w->chats()->set_selected_folder(12);
  settle();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(colour(item(QStringLiteral("folder_chip_%1").arg(i))), theme().surface());
}

TEST_F(SideRows, SearchBoxAndHeaderButtonsSitWhereUsersSeeThem) {
  QQuickItem* column = item(QStringLiteral("side_column"));
  const double cx = scene_rect(column).left();
  // Tabs 0 to 2 share the refresh button at the same place. The new-chat button belongs to tab 0
  // alone and the search box to tabs 0 and 1.
  for (int t : {0, 1, 2}) {
    SCOPED_TRACE(t);
    tab(t);
    QQuickItem* refresh = item(QStringLiteral("refresh_button"));
    EXPECT_DOUBLE_EQ(scene_rect(refresh).left() - cx, 294);
    EXPECT_DOUBLE_EQ(scene_rect(refresh).right() - cx, 330);
    EXPECT_DOUBLE_EQ(scene_rect(refresh).top() - scene_rect(column).top(), 14);
    EXPECT_EQ(acc_name(refresh), QStringLiteral("Обновить"));
    EXPECT_EQ(present(QStringLiteral("new_chat_button")), t == 0);
    if (t == 0) {
      QQuickItem* plus = item(QStringLiteral("new_chat_button"));
      // Both buttons are 36 px wide with 6 px between them: 252 to 288, then 294 to 330.
      EXPECT_DOUBLE_EQ(scene_rect(plus).left() - cx, 252);
      EXPECT_DOUBLE_EQ(scene_rect(plus).right() - cx, 288);
      EXPECT_EQ(acc_name(plus), QStringLiteral("Новый чат, группа или канал"));
      EXPECT_EQ(acc(plus)->role(), QAccessible::Button);
    }
    EXPECT_EQ(present(QStringLiteral("side_search_box")), t < 2);
    if (t < 2) {
      QQuickItem* box = item(QStringLiteral("side_search_box"));
      // The box starts 60 px down: the 14 px above the buttons, 36 for their row and a 10 px gap.
      // Its radius of 20 is half its height, so the ends are fully round.
      EXPECT_EQ(scene_rect(box), QRectF(cx + 12, scene_rect(column).top() + 14 + 36 + 10, 316, 40));
      EXPECT_DOUBLE_EQ(box->property("radius").toDouble(), 20);
      EXPECT_EQ(colour(box), theme().surface());
      QQuickItem* hint = item(QStringLiteral("side_search_placeholder"));
      EXPECT_DOUBLE_EQ(scene_rect(hint).left() - scene_rect(box).left(), 45);
      EXPECT_NEAR(scene_rect(hint).center().y(), scene_rect(box).center().y(), 0.5);
      EXPECT_EQ(hint->property("text").toString(), QStringLiteral("Поиск"));
      QQuickItem* input = item(QStringLiteral("side_search_input"));
      EXPECT_NEAR(scene_rect(input).left() - scene_rect(box).left(), 41.55, 0.5);
      EXPECT_EQ(acc_name(input), QStringLiteral("Поиск"));
    }
  }
  // The fourth tab has neither header button, so both must go when it is opened.
  tab(3);
  EXPECT_FALSE(present(QStringLiteral("refresh_button")));
  EXPECT_FALSE(present(QStringLiteral("new_chat_button")));
}

}  // namespace
}  // namespace zz::test
