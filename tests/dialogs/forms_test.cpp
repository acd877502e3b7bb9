// The edit form, the action confirmation and the photo viewer loaded alone: card sizes from
// the window and the content, the texts of each form kind, the buttons' order and looks,
// clicks that close, answer or do nothing, and long content that scrolls while the buttons
// stay inside the window.

#include <QColor>
#include <QImage>

#include "dialogs/dialog_fixture.h"
#include "foundation/image_store.h"

namespace zz::test {
namespace {

QRectF in_window(DialogFixture& f, const char* name) { return DialogFixture::rect(f.item(name)); }

// The expected widths follow from the window: the card takes the window less 32 up to 420, the
// inner rows take the card less 22 on each side, and a field does not go below 160. For a window
// of 400 that gives 368 and 324; for 200 it gives 168 and 124, while the fields stay at 160.
TEST(EditForm, Widths) {
  struct Case {
    int window;
    qreal card, inner, field;
  };
  const Case cases[] = {{1000, 420, 376, 376}, {400, 368, 324, 324}, {200, 168, 124, 160}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    DialogFixture f;
    // The error must be set before the load, because the loop below measures its row, and the form
    // has that row when there is an error text.
    f.app.account()->set_edit_form_error(QStringLiteral("Имя — хотя бы 2 символа"));
    ASSERT_TRUE(f.load("EditFormDialog", {c.window, 700}));
    QQuickItem* card = f.item("edit_form_card");
    EXPECT_DOUBLE_EQ(card->width(), c.card);
    // Equal space on both sides: (1000 - 420) / 2 = 290 for the wide window, 16 for the two narrow
    // ones.
    EXPECT_DOUBLE_EQ(DialogFixture::rect(card).left(), (c.window - c.card) / 2);
    for (const char* name : {"edit_form_username_label", "edit_form_error", "edit_form_title"}) {
      SCOPED_TRACE(name);
      // Measured relative to the card, so the 22 px inset is the same number in every window.
      const QRectF r = DialogFixture::rect_in(f.item(name), card);
      EXPECT_DOUBLE_EQ(r.left(), 22);
      EXPECT_DOUBLE_EQ(r.width(), c.inner);
    }
    // The fields are checked apart from the labels since their width parts from the inner width
    // once that falls under 160.
    for (const char* name : {"edit_form_username_field", "edit_form_name_field", "edit_form_about_field"}) {
      SCOPED_TRACE(name);
      const QRectF r = DialogFixture::rect_in(f.item(name), card);
      EXPECT_DOUBLE_EQ(r.left(), 22);
      EXPECT_DOUBLE_EQ(r.width(), c.field);
    }
  }
}

// The card hugs its rows: 22 + rows + 10 between them + 22, centred; the error adds its row.
TEST(EditForm, HeightFollowsTheRows) {
  DialogFixture f;
  ASSERT_TRUE(f.load("EditFormDialog", {1000, 700}));
  QQuickItem* card = f.item("edit_form_card");
  qreal rows = 0;
  int n = 0;
  // The rows' own heights are read from the items, so the test fixes the spacing and not the font
  // metrics. No error is set yet, so its row is left out of the list.
  for (const char* name : {"edit_form_title", "edit_form_name_label", "edit_form_name_field", "edit_form_username_label",
                           "edit_form_username_field", "edit_form_about_label", "edit_form_about_field"}) {
    rows += f.item(name)->height();
    ++n;
  }
  // One more row is counted at a fixed height of 38, since no item is measured for it. That makes
  // n 8, so the card is the rows plus 7 gaps of 10 and two paddings of 22, or rows + 114.
  rows += 38;
  ++n;
  EXPECT_DOUBLE_EQ(card->height(), 22 + rows + 10 * (n - 1) + 22);
  EXPECT_DOUBLE_EQ(DialogFixture::rect(card).top(), (700 - card->height()) / 2);
  // Kept as a plain number before the error appears; the card item itself resizes, so reading it
  // later would give the new height.
  const qreal without = card->height();
  f.app.account()->set_edit_form_error(QStringLiteral("Ссылка: 3–32 символа, латиница, цифры и _"));
  // The layout has to settle before the error item is looked up and the card measured again.
  f.settle();
  QQuickItem* error = f.item("edit_form_error");
  // A row brings its own height and one gap, nothing else.
  EXPECT_DOUBLE_EQ(card->height(), without + error->height() + 10);
  const QRectF e = DialogFixture::rect_in(error, card), save = DialogFixture::rect_in(f.item("edit_form_save"), card);
  // The error sits directly above the buttons, and the buttons keep their 22 px from the bottom
  // edge, so the card grew above them.
  EXPECT_DOUBLE_EQ(save.top() - e.bottom(), 10);
  EXPECT_DOUBLE_EQ(save.bottom(), card->height() - 22);
  // Clearing the text has to give back exactly the former height, with no gap left behind for the
  // vanished row.
  f.app.account()->set_edit_form_error(QString());
  f.settle();
  EXPECT_DOUBLE_EQ(card->height(), without);
}

TEST(EditForm, TextsByKind) {
  struct Case {
    const char* kind;
    bool group;
  };
  // The kind is matched whole and by case: "Group" and "groups" get the profile form just as an
  // empty kind does.
  const Case cases[] = {{"group", true}, {"Group", false}, {"", false}, {"groups", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    DialogFixture f;
    f.app.account()->set_edit_form_kind(QString::fromUtf8(c.kind));
    ASSERT_TRUE(f.load("EditFormDialog", {1000, 700}));
    EXPECT_EQ(DialogFixture::text_of(f.find("edit_form_title")), c.group ? "Название и описание" : "Мой профиль");
    EXPECT_EQ(DialogFixture::text_of(f.find("edit_form_name_label")), c.group ? "Название" : "Имя");
    EXPECT_EQ(f.item("edit_form_name_field")->property("placeholderText").toString(), c.group ? "Название" : "Как вас зовут");
    EXPECT_EQ(DialogFixture::text_of(f.find("edit_form_about_label")), c.group ? "Описание" : "О себе");
    EXPECT_EQ(f.item("edit_form_about_field")->property("placeholderText").toString(),
              c.group ? "О чём эта группа" : "Пара слов о себе");
    // find() serves here because a missing item is an expected result: the group form has no
    // username label or field at all, and a null pointer is what shows it.
    EXPECT_EQ(f.find("edit_form_username_label") != nullptr, !c.group);
    EXPECT_EQ(f.find("edit_form_username_field") != nullptr, !c.group);
    if (!c.group) {
      EXPECT_EQ(DialogFixture::text_of(f.find("edit_form_username_label")), "Имя пользователя (@ссылка)");
      EXPECT_EQ(f.find("edit_form_username_field")->property("placeholderText").toString(), "латиница, цифры и _");
      // The label stands directly above the field, and both between the two fields.
      EXPECT_LT(in_window(f, "edit_form_name_field").bottom(), in_window(f, "edit_form_username_label").top());
      EXPECT_LT(in_window(f, "edit_form_username_label").bottom(), in_window(f, "edit_form_username_field").top());
      EXPECT_LT(in_window(f, "edit_form_username_field").bottom(), in_window(f, "edit_form_about_label").top());
    }
  }
}

TEST(EditForm, FieldsWriteBackAndButtons) {
  DialogFixture f;
  f.app.account()->set_edit_form_name(QStringLiteral("Анна"));
  ASSERT_TRUE(f.load("EditFormDialog", {1000, 700}));
  QQuickItem* name = f.item("edit_form_name_field");
  EXPECT_EQ(name->property("text").toString(), "Анна");
  // Each edit is told to the account, which keeps the field's text.
  struct Field {
    const char* item;
    const char* callback;
    std::function<QString(const ui::AppWindowBase&)> read;
  };
  const Field fields[] = {
      {"edit_form_name_field", "on_edit_form_name_edited",
       [](const ui::AppWindowBase& a) { return a.account()->edit_form_name(); }},
      {"edit_form_username_field", "on_edit_form_username_edited",
       [](const ui::AppWindowBase& a) { return a.account()->edit_form_username(); }},
      {"edit_form_about_field", "on_edit_form_bio_edited",
       [](const ui::AppWindowBase& a) { return a.account()->edit_form_bio(); }},
  };
  for (const Field& field : fields) {
    SCOPED_TRACE(field.item);
    QQuickItem* item = f.item(field.item);
    // The click gives the field the keyboard, but it also puts the cursor wherever it lands in the
    // text. End moves it behind the last letter, so the keys below append: "Анна" becomes "Аннаx"
    // and not a word split in the middle.
    f.click(item);
    QTest::keyClick(f.h->window(), Qt::Key_End);
    // Read after the click, as the fields start from different texts: the name holds "Анна"
    // already.
    const QString start = field.read(f.app);
    // take_raised() hands over what was raised since the last call and starts afresh, so the list
    // checked below holds the two keystrokes alone.
    f.take_raised();
    QTest::keyClick(f.h->window(), Qt::Key_X);
    f.settle();
    EXPECT_EQ(field.read(f.app), start + "x");
    QTest::keyClick(f.h->window(), Qt::Key_Y);
    f.settle();
    EXPECT_EQ(field.read(f.app), start + "xy");
    const QString cb = QString::fromLatin1(field.callback) + " ";
    // A callback is recorded as its name, a space and its argument. Two keys give two entries,
    // each with the whole text so far: "Аннаx", then "Аннаxy" for the name.
    EXPECT_EQ(f.take_raised(), QStringList({cb + start + "x", cb + start + "xy"}));
  }
  // A program write shows in the field.
  f.app.account()->set_edit_form_username(QStringLiteral("anna_k"));
  f.settle();
  EXPECT_EQ(f.item("edit_form_username_field")->property("text").toString(), "anna_k");
  // Enter in a field neither saves nor closes; the buttons are no Tab stops, so Ctrl+Enter
  // saves as "Сохранить" does, and Escape closes as "Отмена" does.
  f.key(Qt::Key_Return);
  EXPECT_TRUE(f.take_raised().isEmpty());
  QTest::keyClick(f.h->window(), Qt::Key_Return, Qt::ControlModifier);
  f.settle();
  EXPECT_EQ(f.take_raised(), QStringList({"on_save_edit_form"}));
  f.key(Qt::Key_Escape);
  // The form reports the wish to close and stays loaded here, which is why the test can go on
  // clicking in it.
  EXPECT_EQ(f.take_raised(), QStringList({"on_edit_form_close"}));

  f.click(f.item("edit_form_save"));
  EXPECT_EQ(f.take_raised(), QStringList({"on_save_edit_form"}));
  // Busy changes the button's text and silences saving, while closing still works, as the last
  // clicks of this test show.
  f.app.account()->set_edit_form_busy(true);
  f.settle();
  QQuickItem* save = f.item("edit_form_save");
  EXPECT_EQ(DialogFixture::text_of(save), "Сохранение…");
  f.click(save);
  // The accessible press returns true although the form is busy; that nothing was saved is shown
  // by the empty list below, which covers the click, this press and Ctrl+Enter together.
  EXPECT_TRUE(DialogFixture::press_accessibly(save));
  // Busy, the keys save no more than the button does.
  QTest::keyClick(f.h->window(), Qt::Key_Return, Qt::ControlModifier);
  f.settle();
  EXPECT_TRUE(f.take_raised().isEmpty());
  // Clicks on the title and on the bare padding, 8 px below the card's top edge, must stop at the
  // card. If they fell through to the backdrop, each would raise a close.
  f.click(f.item("edit_form_title"));
  f.click_at(DialogFixture::rect(f.item("edit_form_card")).topLeft() + QPointF(300, 8));
  EXPECT_TRUE(f.take_raised().isEmpty());
  f.click(f.item("edit_form_cancel"));
  // The card starts at x = 290 in this window, so this point is on the backdrop. It closes as the
  // cancel button does, which gives the second entry.
  f.click_at({4, 4});
  EXPECT_EQ(f.take_raised(), QStringList({"on_edit_form_close", "on_edit_form_close"}));
}

TEST(Confirm, GeometryAndButtons) {
  struct Case {
    QSize window;
    const char* extra;
    QStringList order;
  };
  // The narrow window makes the card follow the window: min(300 - 32, 380) = 268, against 380 for
  // the wide ones. The third case has a text for the extra button, which puts that button between
  // the other two.
  const Case cases[] = {
      {{1000, 700}, "", {"confirm_cancel", "confirm_ok"}},
      {{300, 700}, "", {"confirm_cancel", "confirm_ok"}},
      {{1000, 700}, "Удалить", {"confirm_cancel", "confirm_extra", "confirm_ok"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window.width());
    SCOPED_TRACE(c.extra);
    DialogFixture f;
    f.app.shell()->set_confirm_text(QStringLiteral("Удалить чат из списка? Историю нельзя будет вернуть."));
    f.app.shell()->set_confirm_ok_text(QStringLiteral("Удалить"));
    f.app.shell()->set_confirm_extra_text(QString::fromUtf8(c.extra));
    ASSERT_TRUE(f.load("ActionConfirmDialog", c.window));
    QQuickItem* card = f.item("confirm_card");
    const qreal wc = std::min<qreal>(c.window.width() - 32, 380);
    EXPECT_DOUBLE_EQ(card->width(), wc);
    QQuickItem* question = f.item("confirm_question");
    // The question's height is the one part that varies; the padding, the gap and the buttons add
    // up to 98 with two buttons and with three.
    EXPECT_DOUBLE_EQ(card->height(), question->height() + 98);
    EXPECT_DOUBLE_EQ(DialogFixture::rect(card).top(), (c.window.height() - card->height()) / 2);
    EXPECT_EQ(DialogFixture::rect_in(question, card).topLeft(), QPointF(22, 22));
    EXPECT_DOUBLE_EQ(question->width(), wc - 44);
    // Right-aligned, 8 px apart, in order.
    qreal right = wc - 22;
    // Goes from the last button to the first, since the row is anchored at the right. With a 380
    // px card the last one must end at 358, and each earlier one 8 px before the left edge of its
    // neighbour. The index is signed, so the loop can end below zero.
    for (qsizetype k = c.order.size() - 1; k >= 0; --k) {
      QQuickItem* b = f.item(c.order[k].toLatin1().constData());
      // Stops the test before a missing button is measured.
      ASSERT_NE(b, nullptr);
      const QRectF r = DialogFixture::rect_in(b, card);
      // Half a pixel of slack is allowed across, while the bottom edge must match exactly.
      EXPECT_NEAR(r.right(), right, 0.5) << c.order[k].toStdString();
      EXPECT_DOUBLE_EQ(r.bottom(), card->height() - 22);
      right = r.left() - 8;
    }
    // Looks: the warning look on the confirm button alone, or on the middle one.
    ui::ThemeColors* colours = ui::ThemeColors::instance();
    // True when the extra text has a first character, that is, in the three-button case.
    const bool three = *c.extra != 0;
    // The warning look marks one button: with an extra button it moves there and the confirm
    // button takes the accent colour.
    EXPECT_EQ(f.item("confirm_ok")->property("color").value<QColor>(), three ? colours->accent() : colours->danger());
    EXPECT_EQ(f.item("confirm_cancel")->property("color").value<QColor>(), colours->controlBackground());
    if (three) { EXPECT_EQ(f.item("confirm_extra")->property("color").value<QColor>(), colours->danger()); }
  }
}

// What the desktop sends while a key held down before goes on being held: presses marked as
// repeats, or (`unmarked`) a release and a press of one time each, as the toolkit leaves them
// when the window is busy; then the release.
void held_from_before(DialogFixture& f, Qt::Key key, bool unmarked = false) {
  // The text a key event of this kind carries; both Return and the keypad's Enter give a carriage
  // return.
  const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
  for (int i = 0; i < 4; ++i) {
    // Four presses 40 ms apart, from 2'000'000 to 2'000'120. The times are set by hand because an
    // event built here would not carry the desktop's own.
    const quint64 stamp = 2'000'000 + 40 * quint64(i);
    // The release takes the same stamp as the press after it. That shared time is the sign left to
    // tell a repeat from a fresh press, as the press is not marked.
    if (unmarked) {
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
      release.setTimestamp(stamp);
      QCoreApplication::sendEvent(f.h->window(), &release);
    }
    // The last argument is the auto-repeat flag, set just when the presses are to be marked.
    // sendEvent() delivers at once and does not take ownership, so events on the stack will do.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text, !unmarked);
    press.setTimestamp(stamp);
    QCoreApplication::sendEvent(f.h->window(), &press);
    f.settle();
  }
  // The real end of the hold: unmarked, and 40 ms after the last press, so it shares its time with
  // no press.
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  release.setTimestamp(2'000'000 + 40 * 4);
  QCoreApplication::sendEvent(f.h->window(), &release);
  f.settle();
}

TEST(Confirm, Answers) {
  // An action on the loaded question and the callbacks it must raise, in order; an empty list
  // means the action goes unanswered.
  struct Case {
    const char* what;
    std::function<void(DialogFixture&)> act;
    QStringList raised;
  };
  const Case cases[] = {
      {"cancel", [](DialogFixture& f) { f.click(f.item("confirm_cancel")); }, {"on_confirm_dialog_result false"}},
      {"backdrop",
       [](DialogFixture& f) {
         f.click_at({3, 3});
       },
       {"on_confirm_dialog_result false"}},
      {"ok", [](DialogFixture& f) { f.click(f.item("confirm_ok")); }, {"on_confirm_dialog_result true"}},
      {"extra", [](DialogFixture& f) { f.click(f.item("confirm_extra")); }, {"on_scheduled_action"}},
      {"ok accessibly",
       [](DialogFixture& f) { DialogFixture::press_accessibly(f.item("confirm_ok")); },
       {"on_confirm_dialog_result true"}},
      {"question", [](DialogFixture& f) { f.click(f.item("confirm_question")); }, {}},
      // The buttons are no Tab stops: Enter answers as the confirm button does, Escape as
      // "Отмена" does.
      {"enter", [](DialogFixture& f) { f.key(Qt::Key_Return); }, {"on_confirm_dialog_result true"}},
      {"keypad enter", [](DialogFixture& f) { f.key(Qt::Key_Enter); }, {"on_confirm_dialog_result true"}},
      {"escape", [](DialogFixture& f) { f.key(Qt::Key_Escape); }, {"on_confirm_dialog_result false"}},
      {"other keys",
       [](DialogFixture& f) {
         f.key(Qt::Key_Space);
         f.key(Qt::Key_A);
       },
       {}},
      // A key held down before the question showed (on the menu entry that asked it) repeats
      // unheard, and so does its release; the next fresh press answers.
      {"enter held from before", [](DialogFixture& f) { held_from_before(f, Qt::Key_Return); }, {}},
      {"keypad enter held from before", [](DialogFixture& f) { held_from_before(f, Qt::Key_Enter); }, {}},
      {"enter held from before, its repeats unmarked",
       [](DialogFixture& f) { held_from_before(f, Qt::Key_Return, true); },
       {}},
      {"enter held from before, then a fresh one",
       [](DialogFixture& f) {
         // Exactly one answer is expected, so the hold must raise nothing and also must not leave
         // the dialog deaf to the press that follows.
         held_from_before(f, Qt::Key_Return);
         f.key(Qt::Key_Return);
       },
       {"on_confirm_dialog_result true"}},
      {"space held from before on the confirm button",
       [](DialogFixture& f) {
         // Three Tabs bring the active focus to the confirm button, as the check below makes sure.
         // Otherwise the held Space would reach no button and the empty list would prove nothing.
         f.key(Qt::Key_Tab);
         f.key(Qt::Key_Tab);
         f.key(Qt::Key_Tab);
         EXPECT_EQ(f.h->window()->activeFocusItem(), f.item("confirm_ok"));
         held_from_before(f, Qt::Key_Space);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DialogFixture f;
    f.app.shell()->set_confirm_text(QStringLiteral("Отложенное сообщение: «Привет»"));
    f.app.shell()->set_confirm_ok_text(QStringLiteral("Отправить сейчас"));
    // The extra text is set for all the cases, so that the one clicking the extra button finds it.
    f.app.shell()->set_confirm_extra_text(QStringLiteral("Удалить"));
    ASSERT_TRUE(f.load("ActionConfirmDialog", {1000, 700}));
    // Drops whatever the loading raised, so that the list below belongs to the action.
    f.take_raised();
    c.act(f);
    EXPECT_EQ(f.take_raised(), c.raised);
  }
}

// A 2 000-character question and a many-line form error in the smallest window: the card
// stays inside, the buttons with it, and the text scrolls.
TEST(LongContent, ButtonsStayInTheWindow) {
  // The sentence has 43 characters with its trailing space, so 47 copies make 2021, cut to 2000.
  const QString long_text = QString(QStringLiteral("Очень длинный текст отложенного сообщения. ")).repeated(47).left(2000);
  // What differs between the two dialogs: how to fill them with long text and which items to
  // measure. The last button in the list is also the one watched while the text scrolls.
  struct Case {
    const char* component;
    std::function<void(ui::AppWindowBase&)> fill;
    const char* card;
    const char* scroller;
    std::vector<const char*> buttons;
  };
  const Case cases[] = {
      {"ActionConfirmDialog",
       [&](ui::AppWindowBase& a) {
         a.shell()->set_confirm_text(QStringLiteral("Отложенное сообщение: «%1»").arg(long_text));
         a.shell()->set_confirm_ok_text(QStringLiteral("Отправить сейчас"));
         a.shell()->set_confirm_extra_text(QStringLiteral("Удалить"));
       },
       "confirm_card",
       "confirm_scroller",
       {"confirm_cancel", "confirm_extra", "confirm_ok"}},
      {"EditFormDialog",
       [&](ui::AppWindowBase& a) { a.account()->set_edit_form_error(long_text.left(900)); },
       "edit_form_card",
       "edit_form_scroller",
       {"edit_form_cancel", "edit_form_save"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.component);
    DialogFixture f;
    c.fill(f.app);
    ASSERT_TRUE(f.load(c.component, {760, 480}));
    const QRectF card = DialogFixture::rect(f.item(c.card));
    // The card fills the height but for 16 px above and below: 480 - 32 = 448. Left and width are
    // taken from the card itself, so this line checks the vertical extent alone.
    EXPECT_EQ(card, QRectF(card.left(), 16, card.width(), 480 - 32));
    for (const char* b : c.buttons) EXPECT_TRUE(card.contains(DialogFixture::rect(f.item(b)))) << b;
    QQuickItem* scroller = f.item(c.scroller);
    // Without content taller than its view there would be nothing to scroll, and the wheel check
    // below would wait in vain.
    EXPECT_GT(scroller->property("contentHeight").toReal(), scroller->height());
    // The wheel scrolls the text and not the buttons.
    const QRectF before = DialogFixture::rect(f.item(c.buttons.back()));
    // An angle of -360 is three notches of 120 downwards. The pixel delta stays empty, as with an
    // ordinary mouse wheel.
    QWheelEvent wheel(DialogFixture::rect(scroller).center(), f.h->window()->mapToGlobal(DialogFixture::rect(scroller).center()),
                      QPoint(), QPoint(0, -360), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Flickables pace wheel scrolling by the events' times.
    wheel.setTimestamp(1000);
    QCoreApplication::sendEvent(f.h->window(), &wheel);
    // The content may move some time after the event, so this waits for the first movement, up to
    // 20 seconds.
    EXPECT_TRUE(QmlHarness::wait_until([&] { return scroller->property("contentY").toReal() > 0; }, 20000));
    f.settle();
    // An unchanged rectangle shows that the button lies outside the scrolled content.
    EXPECT_EQ(DialogFixture::rect(f.item(c.buttons.back())), before);
  }
}

TEST(Viewer, GeometryLoadingAndPicture) {
  DialogFixture f;
  f.app.shell()->set_viewer_loading(true);
  ASSERT_TRUE(f.load("MediaViewer", {800, 600}));
  QQuickItem* loading = f.item("viewer_loading");
  EXPECT_EQ(DialogFixture::text_of(loading), "Загрузка…");
  EXPECT_EQ(DialogFixture::rect(loading).center(), QPointF(400, 300));
  // While the picture loads there is no image item at all; further down the same holds for the
  // loading text once loading is over.
  EXPECT_EQ(f.find("viewer_image"), nullptr);
  QQuickItem* row = f.item("viewer_buttons");
  const QRectF r = DialogFixture::rect(row);
  EXPECT_DOUBLE_EQ(r.right(), 800 - 16);
  EXPECT_DOUBLE_EQ(r.top(), 12);
  QQuickItem* open = f.item("viewer_open_externally");
  QQuickItem* close = f.item("viewer_close");
  // Also fixes the order: the button that opens the photo elsewhere stands to the left of the
  // close button.
  EXPECT_DOUBLE_EQ(DialogFixture::rect(close).left() - DialogFixture::rect(open).right(), 8);
  EXPECT_EQ(DialogFixture::rect(close).size(), QSizeF(40, 40));
  EXPECT_EQ(DialogFixture::accessible(close)->text(QAccessible::Name), "Закрыть");

  // Twice as wide as high, unlike the box it is shown in, so fitting, stretching and cropping
  // would each colour different pixels.
  QImage picture(100, 50, QImage::Format_ARGB32);
  picture.fill(QColor("#2E8B57"));
  // The viewer is given a key and not the picture, so the picture is put in the store under that
  // key first. The store is one shared instance, and the click test below puts its own picture
  // under the same key.
  zz::ui::ImageStore::instance().put("Full:test-photo", picture);
  f.app.shell()->set_viewer_image("Full:test-photo");
  f.app.shell()->set_viewer_loading(false);
  f.settle();
  EXPECT_EQ(f.find("viewer_loading"), nullptr);
  QQuickItem* image = f.item("viewer_image");
  // The box leaves 24 px at the left, right and bottom and 64 at the top: 800 - 48 = 752 wide and
  // 600 - 64 - 24 = 512 high.
  EXPECT_EQ(DialogFixture::rect(image), QRectF(24, 64, 752, 512));
  // Fitted: 752 × 376, centred in the box.
  const QImage shot = f.h->window()->grabWindow();
  // The box is 512 high and the fitted picture 376, which leaves 68 above it, so the picture
  // covers y from 132 to 508. The centre at y = 320 must have its colour.
  EXPECT_EQ(shot.pixelColor(400, 64 + 256), QColor("#2E8B57"));
  // y = 114 lies in the box but above the picture's top at 132. A picture stretched or cropped to
  // fill the box would colour it.
  EXPECT_NE(shot.pixelColor(400, 64 + 50), QColor("#2E8B57"));
  // x = 30 is 6 px inside the box's left edge, so the picture reaches the full width; at its own
  // 100 px it would start at x = 350.
  EXPECT_EQ(shot.pixelColor(30, 64 + 256), QColor("#2E8B57"));
}

TEST(Viewer, Clicks) {
  struct Case {
    const char* what;
    // A function and not a point, because the buttons' places are known only after the viewer has
    // loaded.
    std::function<QPointF(DialogFixture&)> where;
    QStringList raised;
  };
  // A click on the picture closes just as one on the backdrop does. The backdrop point (5, 590) is
  // outside the picture's box, which starts at x = 24 and ends at y = 576.
  const Case cases[] = {
      {"picture", [](DialogFixture&) { return QPointF(400, 300); }, {"on_media_viewer_close"}},
      {"backdrop", [](DialogFixture&) { return QPointF(5, 590); }, {"on_media_viewer_close"}},
      {"close", [](DialogFixture& f) { return DialogFixture::rect(f.item("viewer_close")).center(); }, {"on_media_viewer_close"}},
      {"open", [](DialogFixture& f) { return DialogFixture::rect(f.item("viewer_open_externally")).center(); },
       {"on_photo_open_externally"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DialogFixture f;
    QImage picture(40, 40, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    zz::ui::ImageStore::instance().put("Full:test-photo", picture);
    f.app.shell()->set_viewer_image("Full:test-photo");
    ASSERT_TRUE(f.load("MediaViewer", {800, 600}));
    f.take_raised();
    f.click_at(c.where(f));
    EXPECT_EQ(f.take_raised(), c.raised);
    // The click left the keyboard with the viewer: Escape closes it as its close button does.
    f.key(Qt::Key_Escape);
    // The viewer stays loaded after it has raised a close, so Escape raises one more of its own,
    // also after the click that opens the photo elsewhere.
    EXPECT_EQ(f.take_raised(), QStringList({"on_media_viewer_close"}));
  }
}

}  // namespace
}  // namespace zz::test
