// The chat view's components in the real window: the jump-to-latest pill against a real
// scrolled list, the pinned bar, the call and schedule buttons, the composer bars, the
// placeholder, the typing line, the older-messages loader and the composer hint.

#include <QFontInfo>
#include <cmath>

#include "chat_view/chat_view_fixture.h"
#include "foundation/glyphs.h"
#include "support/accessible_nodes.h"

namespace zz::test {
namespace {

// The pill as a table over detached × new-message count × distance from the newest message,
// plus a list shorter than its view: whether it exists, its width, badge, label and click.
TEST(JumpToLatest, PresenceWidthLabelAndClick) {
  // One window serves the whole table. That works because each case sets the rows, the detached
  // flag and the count anew, and sets the scroll position too when the list can scroll.
  ChatWindow win;
  ASSERT_NE(win.w, nullptr);
  // One row of the table. `detached` goes to the window's has_new_below. `distance` is used only
  // when the rows are higher than the list.
  struct Case {
    bool detached;
    int count;
    int rows;      // of 50 px
    qreal distance;
  };
  // The long list gives 2 × 3 × 4 = 24 cases over 40 × 50 = 2000 px of rows. Distances 240 and 241
  // stand on the two sides of the pill's threshold, and a count of -1 must look the same as 0.
  std::vector<Case> cases;
  for (bool detached : {false, true})
    for (int count : {-1, 0, 3})
      for (qreal d : {0.0, 240.0, 241.0, 1000.0}) cases.push_back({detached, count, 40, d});
  // 4 rows make 200 px, shorter than the view, so there is nowhere to scroll: only the detached
  // flag can bring the pill.
  for (bool detached : {false, true})
    for (int count : {0, 3}) cases.push_back({detached, count, 4, 0});

  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "detached " << c.detached << " count " << c.count << " rows " << c.rows
                                    << " distance " << c.distance);
    win.messages.set_rows(uniform_rows(c.rows, 50), QStringLiteral("id"));
    win.w->messages()->set_has_new_below(c.detached);
    win.w->messages()->set_new_message_count(c.count);
    win.settle();
    // With a list that fits, the content height less the view height is negative, so a distance
    // from the end means nothing and the scrolling is left out.
    const bool fits = c.rows * 50 <= win.list()->height();
    if (!fits) {
      win.scroll_to_distance(c.distance);
      // Checks that the list really stands at the asked distance. Without this, a list that moved
      // back by itself would have the pill judged for another position.
      ASSERT_NEAR(win.distance_from_end(), c.distance, 0.5);
    }
    QQuickItem* pill = win.slot_item("slot_jump_to_latest_button");
    // The count plays no part in whether the pill exists. Attached at 240 px there is none, at 241
    // px there is one, and a detached list shows it even at distance 0.
    const bool expected = c.detached || (!fits && c.distance > 240);
    ASSERT_EQ(pill != nullptr, expected);
    // Drops whatever the set-up and the scrolling raised, so that the check after the click sees
    // the click's callbacks alone.
    win.take_raised();
    if (!pill) continue;

    // The pill is wide when it has words to show: detached with any count, or attached with new
    // messages. Attached with a count of 0 or -1 leaves the bare arrow.
    const bool wide = c.detached || c.count >= 1;
    QQuickItem* badge = ChatWindow::descendant(pill, QStringLiteral("new_messages_badge"));
    QQuickItem* content = ChatWindow::descendant(pill, QStringLiteral("jump_content"));
    // The badge is looked up in both forms: in the narrow pill it still exists and is merely not
    // visible.
    ASSERT_TRUE(badge && content);
    if (wide) {
      // The row's preferred width (14 + badge + 6 + arrow + 14) plus 28, the extra split
      // evenly: 28 px each side of the badge and the arrow.
      QQuickItem* arrow = ChatWindow::descendant(pill, QStringLiteral("jump_arrow"));
      ASSERT_NE(arrow, nullptr);
      const qreal row = 14 + badge->implicitWidth() + 6 + arrow->implicitWidth() + 14;
      EXPECT_EQ(pill->width(), row + 28);
      EXPECT_EQ(badge->mapToItem(pill, QPointF(0, 0)).x(), 28);
      EXPECT_EQ(pill->width() - arrow->mapToItem(pill, QPointF(arrow->width(), 0)).x(), 28);
      EXPECT_GT(pill->width(), 44);
      // An exact width can be given only for the fixed words; with new messages the text, and so
      // the width, depends on the number.
      if (c.count <= 0) {
        EXPECT_NEAR(pill->width(), 152, 0.5) << "\"К последним ↓\" in the bundled font";
      }
      EXPECT_TRUE(badge->isVisible());
      // The words follow the count, not the detached flag: 3 gives "Новые: 3" in either state,
      // while a detached pill with 0 or -1 falls back to "К последним".
      EXPECT_EQ(badge->property("text").toString(),
                c.count > 0 ? QStringLiteral("Новые: %1").arg(c.count) : QStringLiteral("К последним"));
    } else {
      EXPECT_EQ(pill->width(), 44);
      EXPECT_FALSE(badge->isVisible());
    }
    EXPECT_EQ(pill->height(), 44);
    // The spoken name is longer than the text on the badge, and the narrow pill, which shows no
    // words at all, has one too.
    EXPECT_EQ(ChatWindow::accessible_name(pill),
              c.count > 0 ? QStringLiteral("Новых сообщений: %1. К последним").arg(c.count)
                          : QStringLiteral("К последним сообщениям"));
    EXPECT_EQ(ChatWindow::accessible_role(pill), QAccessible::Button);
    // The arrow is read as the text it shows, one of the pill's accessible children.
    std::vector<QAccessibleInterface*> nodes;
    // Collects the nodes under the pill as a screen reader would meet them, since the pill's own
    // name does not mention the arrow.
    zz::test::accessible_nodes(QAccessible::queryAccessibleInterface(pill), nodes);
    QStringList texts;
    for (QAccessibleInterface* a : nodes)
      if (a->role() == QAccessible::StaticText) texts << a->text(QAccessible::Name);
    EXPECT_TRUE(texts.contains(QStringLiteral("↓"))) << texts.join(", ").toStdString();
    // 18 px from the chat column's right edge, 14 px above the list's bottom.
    const QRectF r = win.scene_rect(pill);
    const QRectF column = win.scene_rect(win.item("chat_column"));
    const QRectF list = win.scene_rect(win.list());
    EXPECT_EQ(r.right(), column.right() - 18);
    EXPECT_EQ(r.bottom(), list.bottom() - 14);

    win.click(pill);
    // The click has two meanings. Detached, the newest messages are not in the list, so the
    // window's owner is asked for them and the list stays put. Attached, the list scrolls down by
    // itself and the owner hears nothing.
    if (c.detached) {
      EXPECT_EQ(win.take_raised(), QStringList{"on_jump_to_latest"});
      // When the rows fit, the case never set a distance, so there is no position to compare with.
      if (!fits) {
        EXPECT_NEAR(win.distance_from_end(), c.distance, 0.5);
      }
    } else {
      EXPECT_TRUE(win.take_raised().isEmpty());
      EXPECT_NEAR(win.distance_from_end(), 0, 0.5);
      // At the end of an attached list the condition for the pill no longer holds, so it leaves
      // its slot. The count is the owner's value, and the click must not reset it.
      EXPECT_EQ(win.slot_item("slot_jump_to_latest_button"), nullptr);
      EXPECT_EQ(win.w->messages()->new_message_count(), c.count);
    }
  }
}

// Follows the bar through its life: absent without a pinned message, present once an id is set,
// retitled as the count changes, and gone again when the id is cleared.
TEST(PinnedBar, TitlePreviewAndClicks) {
  ChatWindow win;
  ASSERT_NE(win.w, nullptr);
  EXPECT_EQ(win.slot_item("slot_pinned_messages_bar"), nullptr);
  win.w->messages()->set_pinned_message_id(QStringLiteral("p7"));
  // Long on purpose: a short preview would fit on the line and the check for cut text below would
  // prove nothing.
  win.w->messages()->set_pinned_preview(
      QStringLiteral("Встреча в пятницу в 10:00, в переговорной на третьем этаже, "
                     "возьмите ноутбуки и распечатки отчёта за квартал, "
                     "а также список вопросов к руководству"));
  win.settle();
  QQuickItem* bar = win.slot_item("slot_pinned_messages_bar");
  ASSERT_NE(bar, nullptr);
  EXPECT_NE(win.slot_item("slot_chat_view_separator"), nullptr);
  EXPECT_EQ(bar->height(), 46);
  EXPECT_EQ(win.slot_item("slot_chat_view_separator")->height(), 1);

  // The plural with a number starts at 2. A count of 0 together with a set id still reads as one
  // message, since the id alone brings the bar.
  const struct {
    int count;
    const char* title;
  } titles[] = {{0, "Закреплённое сообщение"},
                {1, "Закреплённое сообщение"},
                {2, "Закреплённые сообщения · 2"},
                {12, "Закреплённые сообщения · 12"}};
  // Looked up once before the loop: a changed count must change the text of this same item, not
  // replace the bar.
  QQuickItem* title = ChatWindow::descendant(bar, QStringLiteral("pinned_title"));
  ASSERT_NE(title, nullptr);
  for (const auto& t : titles) {
    win.w->messages()->set_pinned_count(t.count);
    win.settle();
    EXPECT_EQ(title->property("text").toString(), QString::fromUtf8(t.title)) << t.count;
  }
  // The preview is cut on one line; the title is never cut.
  QQuickItem* preview = ChatWindow::descendant(bar, QStringLiteral("pinned_preview"));
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(preview->property("truncated").toBool());
  EXPECT_EQ(preview->property("lineCount").toInt(), 1);
  EXPECT_FALSE(title->property("truncated").toBool());
  // The count is 12 by now, yet the spoken name keeps the singular and carries the whole preview,
  // including the part cut off on screen.
  EXPECT_EQ(ChatWindow::accessible_name(bar),
            QStringLiteral("Закреплённое сообщение: ") + win.w->messages()->pinned_preview());

  // Accent line at (16, 8), unpin button 32 px at (W − 40, 7).
  QQuickItem* line = ChatWindow::descendant(bar, QStringLiteral("pinned_accent_line"));
  QQuickItem* unpin = ChatWindow::descendant(bar, QStringLiteral("unpin_button"));
  ASSERT_TRUE(line && unpin);
  EXPECT_EQ(line->mapToItem(bar, QPointF(0, 0)), QPointF(16, 8));
  // A 32 px button at W − 40 leaves 8 px to the right edge, and y 7 centres it in the bar: (46 −
  // 32) / 2 = 7.
  EXPECT_EQ(unpin->mapToItem(bar, QPointF(0, 0)), QPointF(bar->width() - 40, 7));
  EXPECT_EQ(ChatWindow::accessible_name(unpin), QStringLiteral("Открепить у меня"));

  win.take_raised();
  win.click(unpin);
  // The button lies inside the clickable bar. Comparing the whole list of callbacks shows that its
  // click does not also count as a jump to the message.
  EXPECT_EQ(win.take_raised(), QStringList{"on_unpin_message p7"});
  win.click(preview);
  EXPECT_EQ(win.take_raised(), QStringList{"on_jump_to_message p7"});

  // Only the id is cleared; the count of 12 and the preview stay set. The bar and its separator
  // must go all the same.
  win.w->messages()->set_pinned_message_id(QString());
  win.settle();
  EXPECT_EQ(win.slot_item("slot_pinned_messages_bar"), nullptr);
  EXPECT_EQ(win.slot_item("slot_chat_view_separator"), nullptr);
}

// Both call buttons hang on one flag and raise one callback, told apart by its argument.
TEST(CallButtons, ShownForCallableChatsAndPassTheKind) {
  ChatWindow win;
  ASSERT_NE(win.w, nullptr);
  // The second false checks that the buttons also leave their slots, not only that they appear.
  for (bool callable : {false, true, false}) {
    win.w->messages()->set_can_call(callable);
    win.settle();
    EXPECT_EQ(win.slot_item("slot_audio_call_button") != nullptr, callable);
    EXPECT_EQ(win.slot_item("slot_video_call_button") != nullptr, callable);
  }
  // The loop ended with the flag off, so it is set again, and the buttons are looked up
  // afterwards, when the slots hold items again.
  win.w->messages()->set_can_call(true);
  win.settle();
  QQuickItem* audio = win.slot_item("slot_audio_call_button");
  QQuickItem* video = win.slot_item("slot_video_call_button");
  ASSERT_TRUE(audio && video);
  EXPECT_EQ(ChatWindow::accessible_name(audio), QStringLiteral("Аудиозвонок"));
  EXPECT_EQ(ChatWindow::accessible_name(video), QStringLiteral("Видеозвонок"));
  // Centred in the 64 px header.
  EXPECT_EQ(audio->mapToItem(win.item("chat_header"), QPointF(0, 0)).y(), 12);
  win.take_raised();
  win.click(audio);
  win.click(video);
  // The argument is the kind of call: false for audio, true for video.
  EXPECT_EQ(win.take_raised(), (QStringList{"on_call_start false", "on_call_start true"}));
}

// Goes through text × editing for the button's presence, then checks that a click opens the
// schedule menu and does nothing more.
TEST(ScheduleButton, FollowsComposerTextAndEditing) {
  ChatWindow win;
  ASSERT_NE(win.w, nullptr);
  for (const char* text : {"", " ", "a"})
    for (bool editing : {false, true}) {
      win.w->messages()->set_editing_message(editing);
      win.w->messages()->set_composer_text(QString::fromUtf8(text));
      win.settle();
      // Any text counts, even a single space, while an edit in progress hides the button whatever
      // the text: "a" shows it, "a" while editing does not.
      EXPECT_EQ(win.slot_item("slot_schedule_send_button") != nullptr, std::string(text) != "" && !editing)
          << "'" << text << "' editing " << editing;
    }
  // The last pass of the loop left editing on, which would keep the button away.
  win.w->messages()->set_editing_message(false);
  win.w->messages()->set_composer_text(QStringLiteral("завтра"));
  win.settle();
  QQuickItem* button = win.slot_item("slot_schedule_send_button");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(ChatWindow::accessible_name(button), QStringLiteral("Отправить позже"));
  // A 40 px button centred in the 62 px row stands at y 11.
  EXPECT_EQ(button->mapToItem(win.item("composer_row"), QPointF(0, 0)).y(), (62 - 40) / 2);
  win.take_raised();
  win.click(button);
  // The menu function is the fixture's recorder on the window. The click sends nothing by itself:
  // no callback is raised and the text stays in the composer.
  EXPECT_EQ(win.w->property("schedule_menus").toInt(), 1);
  EXPECT_TRUE(win.take_raised().isEmpty());
  EXPECT_EQ(win.w->messages()->composer_text(), QStringLiteral("завтра"));
}

// One bar serves both replying and editing. The table sets the author and the editing flag, and
// expects the title, the glyph and the places that follow from them.
TEST(ReplyEditBar, ModesTextsAndCancel) {
  ChatWindow win;
  ASSERT_NE(win.w, nullptr);
  // Editing wins when both states are set: the title and the glyph are then those of the edit, not
  // of the author. In the last row the preview is still set, which alone must not bring the bar.
  const struct {
    const char* what;
    const char* author;
    bool editing;
    bool shown;
    const char* title;
    const char* set;
    uint glyph;
  } cases[] = {
      {"reply", "Анна", false, true, "Анна", "rounded", 0xF51F},
      {"edit", "", true, true, "Редактирование", "light", 0xE928},
      {"edit while a reply author is set", "Анна", true, true, "Редактирование", "light", 0xE928},
      {"none", "", false, false, "", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    win.w->messages()->set_reply_author(QString::fromUtf8(c.author));
    win.w->messages()->set_reply_preview(QStringLiteral("Привет! Как дела?"));
    win.w->messages()->set_editing_message(c.editing);
    win.settle();
    QQuickItem* bar = win.slot_item("slot_reply_edit_bar");
    ASSERT_EQ(bar != nullptr, c.shown);
    if (!bar) continue;
    EXPECT_EQ(bar->height(), 50);
    QQuickItem* title = ChatWindow::descendant(bar, QStringLiteral("reply_title"));
    QQuickItem* quote = ChatWindow::descendant(bar, QStringLiteral("reply_quote"));
    QQuickItem* mode = ChatWindow::descendant(bar, QStringLiteral("reply_mode_glyph"));
    // Both glyph items exist in the bar in either mode, and one of them is hidden. So the expected
    // one must be visible and the other must be there but not visible.
    QQuickItem* glyph = ChatWindow::descendant(bar, QLatin1String(c.editing ? "edit_glyph" : "reply_glyph"));
    QQuickItem* other = ChatWindow::descendant(bar, QLatin1String(c.editing ? "reply_glyph" : "edit_glyph"));
    QQuickItem* cancel = ChatWindow::descendant(bar, QStringLiteral("reply_cancel_button"));
    ASSERT_TRUE(title && quote && mode && glyph && other && cancel);
    EXPECT_TRUE(glyph->isVisible());
    EXPECT_FALSE(other->isVisible());
    EXPECT_EQ(title->property("text").toString(), QString::fromUtf8(c.title));
    EXPECT_EQ(quote->property("text").toString(), QStringLiteral("Привет! Как дела?"));
    // The glyph table is searched by set name and upper-case hex text, so 0xF51F is looked up as
    // "F51F". The entry found gives the character and the font family that the item must use.
    const ui::GlyphEntry* entry = ui::find_glyph(QString::fromLatin1(c.set), QString::number(c.glyph, 16).toUpper());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(glyph->property("text").toString(), QString::fromUcs4(&entry->code, 1));
    EXPECT_EQ(glyph->property("font").value<QFont>().family(), entry->family);
    // Glyph at x 16, text column at 61 with width W − 115, cancel at (W − 44, 8).
    EXPECT_EQ(glyph->mapToItem(bar, QPointF(0, 0)).x(), 16);
    EXPECT_EQ(glyph->width(), 23);
    QQuickItem* column = ChatWindow::descendant(bar, QStringLiteral("reply_text_column"));
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->mapToItem(bar, QPointF(0, 0)).x(), 61);
    // The column ends at 61 + (W − 115) = W − 54, which leaves 10 px before the cancel button at W
    // − 44.
    EXPECT_EQ(column->width(), bar->width() - 115);
    EXPECT_EQ(cancel->mapToItem(bar, QPointF(0, 0)), QPointF(bar->width() - 44, 8));
    win.take_raised();
    win.click(cancel);
    // Reply and edit are cancelled by the same callback; the owner knows which of the two is in
    // progress.
    EXPECT_EQ(win.take_raised(), QStringList{"on_composer_escape"});
  }
}

// Checks the bar's layout, then how the level fill follows its value, and last that the bar keeps
// clicks from the composer under it while its own two buttons work.
TEST(VoiceRecordingBar, GeometryLevelAndClicks) {
  ChatWindow win;
  ASSERT_NE(win.w, nullptr);
  win.w->messages()->set_voice_elapsed(QStringLiteral("0:07"));
  win.w->messages()->set_voice_recording(true);
  win.settle();
  QQuickItem* bar = win.slot_item("slot_voice_recording_bar");
  ASSERT_NE(bar, nullptr);
  // Fatal when it fails, because the places below hold for a height of 62 and would otherwise fail
  // one after another.
  ASSERT_EQ(bar->height(), 62);
  auto part = [&](const char* name) { return ChatWindow::descendant(bar, QString::fromLatin1(name)); };
  auto y_of = [&](const char* name) { return part(name)->mapToItem(bar, QPointF(0, 0)).y(); };
  // The recording bar's layout at height 62: the cancel button, the dot and the level track
  // centred in the bar, the elapsed time, caption and send button filling its inner 42 px.
  EXPECT_EQ(y_of("voice_cancel_button"), 11);
  EXPECT_EQ(y_of("voice_dot"), 25);
  EXPECT_EQ(y_of("voice_level_track"), 28);
  EXPECT_EQ(y_of("voice_elapsed"), 10);
  EXPECT_EQ(part("voice_elapsed")->height(), 42);
  EXPECT_EQ(y_of("voice_caption"), 10);
  EXPECT_EQ(part("voice_caption")->height(), 42);
  EXPECT_EQ(y_of("voice_send_button"), 10);
  EXPECT_EQ(part("voice_cancel_button")->mapToItem(bar, QPointF(0, 0)).x(), 10);
  EXPECT_EQ(part("voice_dot")->mapToItem(bar, QPointF(0, 0)).x(), 62);
  EXPECT_EQ(part("voice_send_button")->mapToItem(bar, QPointF(0, 0)).x(), bar->width() - 52);
  EXPECT_EQ(part("voice_elapsed")->property("text").toString(), QStringLiteral("0:07"));

  // The fill's share of the track, after its 80 ms move.
  QQuickItem* track = part("voice_level_track");
  QQuickItem* fill = part("voice_level_fill");
  // The share is the level kept between 0.03 and 1: 0.02 is raised to 0.03, 0.5 stays, 2 becomes
  // 1. A level that is not a number takes the lower limit, so the fill never gets an undefined
  // width.
  const struct {
    double level, share;
  } levels[] = {{-1, 0.03}, {0, 0.03}, {0.02, 0.03}, {0.5, 0.5}, {2, 1}, {std::nan(""), 0.03}};
  for (const auto& l : levels) {
    win.w->messages()->set_voice_level(l.level);
    // The fill moves to its new width over time, so the test waits for it to arrive. The limit is
    // long for slow machines; a fill already in place, as from level -1 to 0, ends the wait at
    // once.
    EXPECT_TRUE(QmlHarness::wait_until([&] { return std::abs(fill->width() - track->width() * l.share) < 0.01; }, 20000))
        << "level " << l.level << ": fill " << fill->width() << " of " << track->width();
  }
  // The move is animated, not a jump.
  win.w->messages()->set_voice_level(0.2);
  // Lets the fill settle at 0.2 first, so that the move to 0.8 starts from a known width.
  QmlHarness::wait_until([&] { return std::abs(fill->width() - track->width() * 0.2) < 0.01; }, 1000);
  win.w->messages()->set_voice_level(0.8);
  bool between = false;
  // Looks at the width every 5 ms, for about 200 ms at the least if the fill does not arrive
  // sooner. A width more than 1 px away from both ends proves a step in between; a jump would
  // never give one.
  for (int i = 0; i < 40 && std::abs(fill->width() - track->width() * 0.8) > 0.01; ++i) {
    QTest::qWait(5);
    if (fill->width() > track->width() * 0.2 + 1 && fill->width() < track->width() * 0.8 - 1) between = true;
  }
  EXPECT_TRUE(between);
  EXPECT_NEAR(fill->width(), track->width() * 0.8, 0.01);

  // Clicks on the bar's background, texts and meter reach nothing under it: not the emoji or
  // attach button, not the composer input. In an open chat the keyboard rests in the composer
  // while nothing else holds it, so another stop holds the focus first: no click moves it.
  win.take_raised();
  const QRectF b = win.scene_rect(bar);
  QQuickItem* emoji_button = win.item("emoji_button");
  QQuickItem* input = win.item("composer_input");
  QQuickItem* search_button = win.item("chat_search_button");
  search_button->forceActiveFocus();
  ASSERT_TRUE(search_button->hasActiveFocus());
  // The first two points are the centres of controls that lie under the bar, so a click let
  // through would open the emoji panel or move the focus. The others are the bar's own parts and a
  // spot 3 px in from its corner.
  for (QPointF p : {win.scene_rect(emoji_button).center(), win.scene_rect(input).center(),
                    win.scene_rect(track).center(), win.scene_rect(part("voice_caption")).center(),
                    win.scene_rect(part("voice_elapsed")).center(), QPointF(b.left() + 3, b.top() + 3)}) {
    win.click_at(p);
    win.click_at(p, Qt::RightButton);
  }
  EXPECT_TRUE(win.take_raised().isEmpty());
  EXPECT_FALSE(win.w->shell()->emoji_panel_open());
  EXPECT_FALSE(input->hasActiveFocus());
  // The focus must still be where the test put it: a click that took it away, even to an item that
  // raises no callback, fails here.
  EXPECT_TRUE(search_button->hasActiveFocus());

  // Both buttons can be clicked in turn because the recording state belongs to the owner. The
  // callbacks are merely recorded here, so the bar stays after the first click.
  win.click(part("voice_send_button"));
  win.click(part("voice_cancel_button"));
  EXPECT_EQ(win.take_raised(), (QStringList{"on_voice_record_stop", "on_voice_record_cancel"}));
  EXPECT_EQ(ChatWindow::accessible_name(part("voice_send_button")), QStringLiteral("Отправить голосовое"));
  EXPECT_EQ(ChatWindow::accessible_name(part("voice_cancel_button")), QStringLiteral("Отменить запись"));
}

// The recording bar by keys: recording started from the record button puts the focus on the
// bar; Tab goes round the bar's own buttons and never to the composer's controls hidden under
// it; once the recording is cancelled the focus is back on the record button.
TEST(VoiceRecordingBar, KeyboardStopsAndFocusBack) {
  ChatWindow win;
  ASSERT_NE(win.w, nullptr);
  QQuickWindow* window = win.h.window();
  // The record button is the item named send_button. It gets the focus by hand, so that the place
  // the focus should come back to at the end is known.
  QQuickItem* record = win.item("send_button");
  record->forceActiveFocus();
  ASSERT_TRUE(record->hasActiveFocus());
  win.w->messages()->set_voice_recording(true);
  win.settle();
  QQuickItem* bar = win.slot_item("slot_voice_recording_bar");
  ASSERT_NE(bar, nullptr);
  // The focus has to be on something inside the bar: isAncestorOf is false for the bar itself. The
  // first test covers a window in which no item has the focus.
  auto in_bar = [&] { return window->activeFocusItem() && bar->isAncestorOf(window->activeFocusItem()); };
  EXPECT_TRUE(QmlHarness::wait_until(in_bar, 2000))
      << (window->activeFocusItem() ? window->activeFocusItem()->objectName().toStdString() : "<none>");

  const char* hidden[] = {"attach_button", "emoji_button", "composer_input", "send_button"};
  QStringList stops;
  // Each step checks that the focus is on none of the covered controls, and notes the stops found
  // inside the bar once each, however many rounds Tab makes.
  for (int i = 0; i < 40; ++i) {
    QTest::keyClick(window, Qt::Key_Tab);
    win.settle();
    QQuickItem* f = window->activeFocusItem();
    const QString name = f ? f->objectName() : QStringLiteral("<none>");
    for (const char* h : hidden) EXPECT_NE(name, QLatin1String(h)) << "Tab " << i;
    if (f && bar->isAncestorOf(f) && !stops.contains(name)) stops << name;
  }
  // Sorted, so that the result does not depend on which button Tab reached first.
  stops.sort();
  EXPECT_EQ(stops, (QStringList{"voice_cancel_button", "voice_send_button"}));

  QQuickItem* cancel = ChatWindow::descendant(bar, QStringLiteral("voice_cancel_button"));
  cancel->forceActiveFocus();
  win.take_raised();
  // Return on the focused button must do what a click on it does.
  QTest::keyClick(window, Qt::Key_Return);
  EXPECT_EQ(win.take_raised(), QStringList{"on_voice_record_cancel"});
  // The recorded callback changes nothing, so the test plays the owner and ends the recording. The
  // bar goes away with the focused button in it, and the focus has to return to the record button.
  win.w->messages()->set_voice_recording(false);
  win.settle();
  EXPECT_TRUE(QmlHarness::wait_until([&] { return record->hasActiveFocus(); }, 2000))
      << (window->activeFocusItem() ? window->activeFocusItem()->objectName().toStdString() : "<none>");
}

// The composer's keys step over whole characters as the fields' do: BackSpace after a family
// joined by zero-width joiners, or after a flag, takes the whole of it (the input's own key
// took its last code point), Left goes back over it whole, and each deletion is heard by the
// owner as an edit of the composer.
TEST(Composer, KeysStepOverWholeCharacters) {
  ChatWindow win;
  ASSERT_NE(win.w, nullptr);
  QQuickWindow* window = win.h.window();
  QQuickItem* input = win.item("composer_input");
  ASSERT_NE(input, nullptr);
  input->forceActiveFocus();
  ASSERT_TRUE(input->hasActiveFocus());
  // Each of these is one character to the reader but several units in a QString: the family takes
  // 2 + 1 + 2 + 1 + 2 = 8, the flag and the thumb with a skin tone 4 each. Moving by unit or by
  // code point would stop inside them.
  for (const char* joined : {"👨\u200d👩\u200d👧", "🇷🇺", "👍🏽"}) {
    SCOPED_TRACE(joined);
    const QString c = QString::fromUtf8(joined);
    win.w->messages()->set_composer_text(QStringLiteral("a") + c);
    win.settle();
    // The cursor goes behind the character, counted in QString units: for the family 1 + 8 = 9.
    // One press of Left must then bring it to 1, right after the "a".
    input->setProperty("cursorPosition", 1 + c.size());
    QTest::keyClick(window, Qt::Key_Left);
    EXPECT_EQ(input->property("cursorPosition").toInt(), 1);
    QTest::keyClick(window, Qt::Key_End);
    // Drops what was raised so far, so that the list below holds the deletion alone.
    win.take_raised();
    QTest::keyClick(window, Qt::Key_Backspace);
    win.settle();
    EXPECT_EQ(input->property("text").toString().toStdString(), "a");
    // One callback with the text that is left: the deletion reaches the owner as a single edit,
    // not as one for each code point removed.
    EXPECT_EQ(win.take_raised(), QStringList{"on_composer_edited a"});
  }
}

// Placeholder, typing line, older-messages loader and composer hint: texts, colours and
// places, as the window's state changes.
TEST(ChatStatus, PlaceholderTypingLoaderAndHint) {
  // The one window in these tests opened without a chat, since the placeholder shows only then.
  // The test then opens a chat and adds one state after another in the same window.
  ChatWindow win({1100, 720}, false);
  ASSERT_NE(win.w, nullptr);
  QQuickItem* placeholder = win.slot_item("slot_chat_placeholder");
  ASSERT_NE(placeholder, nullptr);
  QQuickItem* hint = ChatWindow::descendant(placeholder, QStringLiteral("chat_placeholder_text"));
  QQuickItem* glyph = ChatWindow::descendant(placeholder, QStringLiteral("chat_placeholder_glyph"));
  ASSERT_TRUE(hint && glyph);
  EXPECT_EQ(hint->property("text").toString(), QStringLiteral("Выберите чат слева"));
  // The pair is centred in the column.
  const QRectF column = win.scene_rect(win.item("chat_column"));
  const QRectF g = win.scene_rect(glyph), t = win.scene_rect(hint);
  EXPECT_NEAR(g.center().x(), column.center().x(), 0.5);
  EXPECT_NEAR(t.center().x(), column.center().x(), 0.5);
  // The middle is taken from the glyph's top to the hint's bottom, so it is the pair that is
  // centred in the column; neither part stands in the middle by itself.
  EXPECT_NEAR((g.top() + t.bottom()) / 2, column.center().y(), 0.5);
  EXPECT_EQ(t.top() - g.bottom(), 10);

  win.w->messages()->set_open_chat_id(QStringLiteral("c1"));
  win.settle();
  EXPECT_EQ(win.slot_item("slot_chat_placeholder"), nullptr);

  // Typing line: only with a text; accent colour while someone types.
  EXPECT_EQ(win.slot_item("slot_typing_indicator"), nullptr);
  // The tags are there on purpose: a name that looks like markup must be shown as it is written,
  // which the plain text format checked below ensures.
  win.w->messages()->set_chat_subtitle(QStringLiteral("<b>Анна</b> печатает…"));
  win.w->messages()->set_chat_typing(true);
  win.settle();
  QQuickItem* typing = win.slot_item("slot_typing_indicator");
  ASSERT_NE(typing, nullptr);
  EXPECT_EQ(typing->property("color").value<QColor>(), ui::ThemeColors::instance()->accent());
  EXPECT_EQ(typing->property("textFormat").toInt(), Qt::PlainText);
  EXPECT_EQ(typing->property("font").value<QFont>().pixelSize(), 12);
  win.w->messages()->set_chat_typing(false);
  win.settle();
  // The same item is checked again: with the subtitle still set the line stays when typing ends,
  // and only its colour changes.
  EXPECT_EQ(typing->property("color").value<QColor>(), ui::ThemeColors::instance()->textMuted());

  // Older-messages loader: 50 px row, centred button, disabled while loading.
  win.w->messages()->set_has_older_messages(true);
  win.settle();
  QQuickItem* loader = win.slot_item("slot_older_messages_loader");
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->height(), 50);
  QQuickItem* button = ChatWindow::descendant(loader, QStringLiteral("older_messages_button"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->property("text").toString(), QStringLiteral("Показать более ранние сообщения"));
  EXPECT_EQ(button->y(), 6);
  EXPECT_NEAR(button->x() + button->width() / 2, loader->width() / 2, 0.5);
  win.take_raised();
  win.click(button);
  EXPECT_EQ(win.take_raised(), QStringList{"on_load_older_messages"});
  // While a page is loading the button stays in its place with another text, but a click raises
  // nothing, so a second request cannot be sent.
  win.w->messages()->set_loading_older(true);
  win.settle();
  EXPECT_EQ(button->property("text").toString(), QStringLiteral("Загрузка…"));
  EXPECT_FALSE(button->isEnabled());
  win.click(button);
  EXPECT_TRUE(win.take_raised().isEmpty());

  // Composer hint: over the empty input only; says when files are being sent; clicks pass.
  QQuickItem* status = win.slot_item("slot_file_sending_status");
  ASSERT_NE(status, nullptr);
  QQuickItem* text = ChatWindow::descendant(status, QStringLiteral("composer_hint"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->property("text").toString(), QStringLiteral("Сообщение"));
  EXPECT_EQ(text->mapToItem(win.item("composer_box"), QPointF(0, 0)).x(), 17);
  EXPECT_NEAR(text->mapToItem(win.item("composer_box"), QPointF(0, text->height() / 2)).y(), 21, 0.5);
  win.w->messages()->set_file_sending(true);
  win.settle();
  EXPECT_EQ(text->property("text").toString(), QStringLiteral("Отправка файла…"));
  // The hint lies over the input, so a click on it has to reach the input below and put the cursor
  // there.
  win.click(text);
  EXPECT_TRUE(win.item("composer_input")->hasActiveFocus());
  // Text in the composer removes the hint even though file sending is still on; otherwise the two
  // would be drawn over each other.
  win.w->messages()->set_composer_text(QStringLiteral("x"));
  win.settle();
  EXPECT_EQ(win.slot_item("slot_file_sending_status"), nullptr);
}

}  // namespace
}  // namespace zz::test
