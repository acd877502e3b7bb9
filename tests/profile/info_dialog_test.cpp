// The info dialog in the program's window: its two modes, the update button while busy, the
// notes box, the do-not-show-again check box, and the clicks and keys it ignores.

#include "profile/profile_fixture.h"

namespace zz::test {
namespace {

void open_info(ProfileWindow& win, const QString& mode, const QString& notes = {}, bool busy = false) {
  win.w->updater()->set_app_version("0.7.0");
  win.w->updater()->set_update_version("0.8.0");
  win.w->updater()->set_update_notes(notes);
  win.w->updater()->set_update_busy(busy);
  win.w->updater()->set_info_dont_show_again(false);
  win.w->updater()->set_info_dialog_mode(mode);
  win.w->updater()->set_info_dialog_open(true);
  win.settle();
}

const QStringList kFooter = {"info_later_button", "info_update_button", "info_ok_button"};

}  // namespace

// Mode by exact comparison with "update": title, badge glyph, header line, check box, footer.
TEST(InfoDialog, Modes) {
  struct Case {
    const char* mode;
    bool offer;
  };
  ProfileWindow win;
  ASSERT_TRUE(win.show());
  for (const Case c : {Case{"update", true}, Case{"whats-new", false}, Case{"", false}, Case{"Update", false}}) {
    SCOPED_TRACE(c.mode);
    open_info(win, c.mode);
    ASSERT_NE(win.item("info_card"), nullptr);
    EXPECT_EQ(text_of(win.h.find("info_title")), c.offer ? "Доступна новая версия" : "Что нового");
    EXPECT_EQ(text_of(win.h.find("info_header_line")),
              c.offer ? "Zazadero Zazi 0.8.0 · у вас 0.7.0" : "Zazadero Zazi 0.7.0")
        << "the news names the running version, not an offer found since";
    EXPECT_EQ(win.h.find("info_badge_glyph")->property("glyph").toString(),
              QString(QChar(c.offer ? 0xE929 : 0xE951)));
    EXPECT_EQ(win.has("dont_show_again_check"), c.offer);
    QStringList footer;
    for (const QString& name : win.present(kFooter)) footer << text_of(win.h.find(name));
    EXPECT_EQ(footer, c.offer ? (QStringList{"Позже", "Обновить"}) : QStringList{"Понятно"});
    // The footer ends at the card's right content edge.
    const QRectF card = scene_rect(win.h.find("info_card"));
    EXPECT_NEAR(scene_rect(win.h.find(win.present(kFooter).last())).right(), card.right() - 24, 0.5);
    for (const char* name : {"info_title", "info_header_line", "info_notes"}) {
      for (const ItemInfo& i : win.h.walk())
        if (i.object_name == QLatin1String(name)) {
          EXPECT_EQ(i.role, int(QAccessible::StaticText)) << name;
          EXPECT_EQ(i.accessible_name, text_of(i.item)) << name;
        }
    }
    win.w->updater()->set_info_dialog_open(false);
  }
}

// The buttons' callbacks; while busy the update button reads "Загрузка…", is disabled and
// takes neither a click nor the default action, and "Позже" still closes.
TEST(InfoDialog, ButtonsAndBusy) {
  ProfileWindow win;
  ASSERT_TRUE(win.show());
  open_info(win, "update", {}, true);
  QQuickItem* update = win.item("info_update_button");
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(text_of(update), "Загрузка…");
  EXPECT_FALSE(update->isEnabled());
  win.take_raised();
  win.click(update);
  press_accessibly(update);
  EXPECT_EQ(win.take_raised(), QStringList{});
  win.click(win.item("info_later_button"));
  EXPECT_EQ(win.take_raised(), QStringList{"on_info_dialog_closed false"});

  win.w->updater()->set_update_busy(false);
  win.settle();
  EXPECT_EQ(win.item("info_update_button"), update);
  EXPECT_EQ(text_of(update), "Обновить");
  EXPECT_TRUE(update->isEnabled());
  win.click(update);
  ASSERT_TRUE(press_accessibly(update));
  EXPECT_EQ(win.take_raised(), (QStringList{"on_update_now", "on_update_now"}));

  // Ticked, "Позже" passes true; "Понятно" always passes false.
  win.click(win.item("dont_show_again_box"));
  win.click(win.item("info_later_button"));
  EXPECT_EQ(win.take_raised(), (QStringList{"on_info_dont_show_again_toggled true", "on_info_dialog_closed true"}));
  win.w->updater()->set_info_dialog_mode("whats-new");
  win.w->updater()->set_info_dont_show_again(true);
  win.click(win.item("info_ok_button"));
  ASSERT_TRUE(press_accessibly(win.item("info_ok_button")));
  EXPECT_EQ(win.take_raised(), (QStringList{"on_info_dialog_closed false", "on_info_dialog_closed false"}));
}

// The dimmed area and a click in the card leave the dialog open and raise nothing. The dialog
// holds the keyboard while it is open, its first button ("Позже" on an offer, "Понятно" on
// the news) having the focus: Enter and Space answer as that button does, and Escape as
// "Позже" (or "Понятно") does, an offer's "don't show again" choice included.
TEST(InfoDialog, IgnoresBackdropAndAnswersKeysAsItsButton) {
  ProfileWindow win;
  ASSERT_TRUE(win.show());
  open_info(win, "update");
  QQuickItem* card = win.item("info_card");
  ASSERT_NE(card, nullptr);
  win.take_raised();
  win.click_at({10, 10});
  win.click_at(scene_rect(card).topLeft() + QPointF(6, 6));
  EXPECT_EQ(win.take_raised(), QStringList{});
  EXPECT_TRUE(win.w->updater()->info_dialog_open());
  EXPECT_FALSE(win.w->updater()->info_dont_show_again());

  struct Case {
    const char* mode;
    bool dont_show_again;
    Qt::Key key;
    const char* focused;
    const char* raised;
  };
  const Case cases[] = {
      {"update", false, Qt::Key_Escape, "info_later_button", "on_info_dialog_closed false"},
      {"update", true, Qt::Key_Escape, "info_later_button", "on_info_dialog_closed true"},
      {"update", true, Qt::Key_Return, "info_later_button", "on_info_dialog_closed true"},
      {"update", false, Qt::Key_Enter, "info_later_button", "on_info_dialog_closed false"},
      {"update", true, Qt::Key_Space, "info_later_button", "on_info_dialog_closed true"},
      {"whats-new", true, Qt::Key_Escape, "info_ok_button", "on_info_dialog_closed false"},
      {"whats-new", true, Qt::Key_Return, "info_ok_button", "on_info_dialog_closed false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.dont_show_again ? " ticked " : " ") + std::to_string(int(c.key)));
    win.w->updater()->set_info_dialog_open(false);
    win.settle();
    open_info(win, c.mode);
    win.w->updater()->set_info_dont_show_again(c.dont_show_again);
    QQuickItem* focused = win.h.find(c.focused);
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(QmlHarness::wait_until([&] { return focused->hasActiveFocus(); }));
    win.take_raised();
    QTest::keyClick(win.w, c.key);
    win.settle();
    EXPECT_EQ(win.take_raised(), QStringList{c.raised});
  }
}

// Notes: the default line for empty notes, white space kept, the 50 px box, the scroll bar
// only for notes longer than the box; the news card is 212 px high.
TEST(InfoDialog, NotesBox) {
  ProfileWindow win;
  ASSERT_TRUE(win.show());
  struct Case {
    QString notes;
    QString shown;
    bool bar;
  };
  const QString long_notes = "• Быстрее открываются чаты.\n• Новые темы оформления.\n• Исправлены ошибки звонков.\n"
                             "• Меньше памяти при долгой работе.";
  for (const Case& c : {Case{"", "Исправления и улучшения.", false}, Case{"   ", "   ", false},
                        Case{"Одна строка.", "Одна строка.", false}, Case{long_notes, long_notes, true}}) {
    SCOPED_TRACE(c.notes.toStdString());
    open_info(win, "whats-new", c.notes);
    ASSERT_NE(win.item("info_card"), nullptr);
    EXPECT_EQ(text_of(win.h.find("info_notes")), c.shown);
    EXPECT_DOUBLE_EQ(scene_rect(win.h.find("info_notes_box")).height(), 50);
    EXPECT_EQ(win.has("info_notes_scroll_bar"), c.bar);
    EXPECT_DOUBLE_EQ(scene_rect(win.h.find("info_card")).height(), 212);
    win.w->updater()->set_info_dialog_open(false);
  }
  // The bar goes again when the notes shrink while the dialog is open.
  open_info(win, "update", long_notes);
  EXPECT_TRUE(win.has("info_notes_scroll_bar"));
  win.w->updater()->set_update_notes("Коротко.");
  EXPECT_FALSE(win.has("info_notes_scroll_bar"));
}

// The check box flips by the box and by the text, two clicks return, the screen reader reads
// its checked state and can flip it, and in a narrow dialog the text wraps and the row grows
// with the box centred beside it.
TEST(InfoDialog, DontShowAgainCheck) {
  ProfileWindow win;
  ASSERT_TRUE(win.show());
  open_info(win, "update");
  QQuickItem* check = win.item("dont_show_again_check");
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(text_of(win.h.find("dont_show_again_text")), "Больше не показывать это окно для версии 0.8.0");
  auto checked_read = [&] {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(check);
    EXPECT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::CheckBox);
    EXPECT_EQ(iface->text(QAccessible::Name), "Больше не показывать");
    return iface->state().checked;
  };
  struct Step {
    const char* target;
    bool after;
  };
  win.take_raised();
  for (const Step s : {Step{"dont_show_again_box", true}, Step{"dont_show_again_box", false},
                       Step{"dont_show_again_text", true}, Step{"dont_show_again_text", false}}) {
    SCOPED_TRACE(s.target);
    win.click(win.h.find(s.target));
    win.settle();
    EXPECT_EQ(win.take_raised(),
              QStringList{QStringLiteral("on_info_dont_show_again_toggled ") + (s.after ? "true" : "false")});
    EXPECT_EQ(win.w->updater()->info_dont_show_again(), s.after);
    EXPECT_EQ(checked_read(), s.after);
    EXPECT_EQ(win.has("dont_show_again_mark"), s.after);
  }
  ASSERT_TRUE(press_accessibly(check));
  EXPECT_TRUE(win.w->updater()->info_dont_show_again());
  EXPECT_TRUE(checked_read());
  // Flipping asks the updater to flip its flag, and nothing else.
  EXPECT_EQ(win.take_raised(), QStringList{"on_info_dont_show_again_toggled true"});

  const qreal wide_height = check->height();
  win.resize({300, 700});
  const QRectF row = scene_rect(check), box = scene_rect(win.h.find("dont_show_again_box"));
  EXPECT_GT(row.height(), wide_height);
  EXPECT_GT(row.height(), 22);
  EXPECT_NEAR(box.center().y(), row.center().y(), 0.5);
  EXPECT_DOUBLE_EQ(scene_rect(win.h.find("info_card")).width(), 300 - 32);
  EXPECT_LE(scene_rect(win.h.find("dont_show_again_text")).right(), row.right() + 0.5);
}

// The check box is a keyboard stop of its own: Shift+Tab from "Позже" reaches it, it wears
// the ring and says it is focusable, Space flips it (through the updater; the dialog stays),
// and Tab goes on to the buttons again.
TEST(InfoDialog, DontShowAgainByKeys) {
  ProfileWindow win;
  ASSERT_TRUE(win.show());
  open_info(win, "update");
  QQuickItem* later = win.h.find("info_later_button");
  QQuickItem* check = win.item("dont_show_again_check");
  ASSERT_NE(later, nullptr);
  ASSERT_NE(check, nullptr);
  ASSERT_TRUE(QmlHarness::wait_until([&] { return later->hasActiveFocus(); }));
  win.take_raised();
  QTest::keyClick(win.w, Qt::Key_Backtab, Qt::ShiftModifier);
  win.settle();
  ASSERT_TRUE(check->hasActiveFocus()) << (win.w->activeFocusItem() ? win.w->activeFocusItem()->objectName().toStdString() : "");
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(check)->state().focusable);
  bool ring = false;
  for (const ItemInfo& i : QmlHarness::walk(check))
    if (i.visible && i.object_name == "focusRing") ring = true;
  EXPECT_TRUE(ring);
  for (const bool after : {true, false, true}) {
    QTest::keyClick(win.w, Qt::Key_Space);
    win.settle();
    EXPECT_EQ(win.w->updater()->info_dont_show_again(), after);
    EXPECT_TRUE(check->hasActiveFocus());
  }
  EXPECT_EQ(win.take_raised(),
            (QStringList{"on_info_dont_show_again_toggled true", "on_info_dont_show_again_toggled false",
                         "on_info_dont_show_again_toggled true"}));
  EXPECT_TRUE(win.w->updater()->info_dialog_open());
  QTest::keyClick(win.w, Qt::Key_Tab);
  win.settle();
  EXPECT_TRUE(later->hasActiveFocus());
}

}  // namespace zz::test
