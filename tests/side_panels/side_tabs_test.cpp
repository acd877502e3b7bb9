// The side column per tab with the side components loaded, and real input on them: which
// panels and placeholders exist, the placeholders' texts, row and chip clicks, the new-chat
// menu, the search box and the refresh button, each checked by the callbacks it raises.

#include "side_fixture.h"

namespace zz::test {
namespace {

// Drives the side column by setting models and properties on the window, switching tabs and
// sending mouse, keyboard and accessibility input, then finds items by object name and reads their
// state back. Callbacks the interface raises are gathered as records of a name and its arguments,
// and take_raised hands over what has gathered since the last call. A test that checks callbacks
// therefore calls it once to drop what the setup raised and again after the input, comparing the
// whole sequence, so an extra or missing callback fails too. Changes that take time to appear are
// followed by settle or a bounded wait before the state is read.
class SideTabs : public SideWindow {};

// One window goes through the whole table, so each round sets the rows and both loading flags
// again before it switches the tab; nothing may carry over from the case before.
TEST_F(SideTabs, EachTabHasItsPanelsAndPlaceholdersByLoadingAndRowCount) {
  struct Case {
    int tab;
    int rows;      // rows in the tab's model
    bool loading;  // the tab's loading flag
    // nullptr means that none of the three list panels may exist, as on tab 3.
    const char* panel;
    const char* placeholder;  // nullptr: none
  };
  // The loading flag matters only while the list is empty: tab 1 with 0 rows and loading shows
  // "Загрузка…", but with 2 rows and loading it shows no placeholder. The chats tab has none even
  // with 0 rows.
  const Case cases[] = {
      {0, 0, false, "chats_panel", nullptr},
      {0, 3, false, "chats_panel", nullptr},
      {1, 0, true, "contacts_panel", "Загрузка…"},
      {1, 0, false, "contacts_panel", "Контактов пока нет"},
      {1, 2, true, "contacts_panel", nullptr},
      {2, 0, true, "calls_panel", "Загрузка…"},
      {2, 0, false, "calls_panel", "Звонков пока не было"},
      {2, 2, true, "calls_panel", nullptr},
      {3, 0, false, nullptr, nullptr},
  };
  const char* panels[] = {"chats_panel", "contacts_panel", "calls_panel"};
  for (const Case& c : cases) {
    // The expectations in the loop do not stop it, so this trace tells which case a failure
    // belongs to. The flag prints as 0 or 1.
    SCOPED_TRACE("tab " + std::to_string(c.tab) + " rows " + std::to_string(c.rows) + " loading " +
                 std::to_string(c.loading));
    QVector<QVariantMap> contacts, calls;
    for (int i = 0; i < c.rows; ++i) {
      contacts.push_back(contact_row(QString::number(i), "Имя", "в сети", true));
      calls.push_back(call_row(QString::number(i), "Имя", "Входящий", false, false, false));
    }
    // Contacts and calls get the case's rows whichever tab is shown, while chats get theirs only
    // on tab 0.
    fill_chats(c.tab == 0 ? c.rows : 0);
    set_rows(w->chats()->contact_model(), contacts);
    set_rows(w->chats()->call_log_model(), calls);
    w->chats()->set_contacts_loading(c.loading);
    w->chats()->set_call_log_loading(c.loading);
    tab(c.tab);
    // c.panel is tested first because it may be null; on tab 3 the expected value is then false
    // for all three names. On tab 1 the expected values are false, true, false.
    for (const char* p : panels) EXPECT_EQ(present(QString::fromUtf8(p)), c.panel && QString::fromUtf8(p) == QString::fromUtf8(c.panel)) << p;
    const bool contacts_hint = present(QStringLiteral("contacts_placeholder"));
    const bool calls_hint = present(QStringLiteral("calls_placeholder"));
    // With 0 rows both models are empty, so on tab 1 the calls placeholder must be absent because
    // of the tab, not because its list has rows.
    EXPECT_EQ(contacts_hint, c.placeholder && c.tab == 1);
    EXPECT_EQ(calls_hint, c.placeholder && c.tab == 2);
    if (c.placeholder) {
      QQuickItem* hint = item(c.tab == 1 ? QStringLiteral("contacts_placeholder") : QStringLiteral("calls_placeholder"));
      EXPECT_EQ(hint->property("text").toString(), QString::fromUtf8(c.placeholder));
      EXPECT_EQ(colour(hint), theme().textMuted());
      EXPECT_DOUBLE_EQ(hint->width(), 340);
      // The line sits 10 px under the (empty) list, which keeps the rest of the height.
      QQuickItem* panel = item(QString::fromUtf8(c.panel));
      EXPECT_NEAR(scene_rect(hint).top(), scene_rect(panel).bottom() + 10, 0.5);
      EXPECT_EQ(acc_name(hint), QString::fromUtf8(c.placeholder));
    }
    if (c.panel) {
      QQuickItem* panel = item(QString::fromUtf8(c.panel));
      EXPECT_DOUBLE_EQ(panel->width(), 340);
      EXPECT_GE(panel->height(), 50);
    }
  }
}

// Here the flag changes while the tab is already on screen, whereas the table test sets it before
// switching. This catches a text that is read once when the tab is built and not updated
// afterwards.
TEST_F(SideTabs, PlaceholderTextFollowsTheLoadingFlagAtOnce) {
  tab(1);
  w->chats()->set_contacts_loading(true);
  settle();
  EXPECT_EQ(item(QStringLiteral("contacts_placeholder"))->property("text").toString(), QStringLiteral("Загрузка…"));
  w->chats()->set_contacts_loading(false);
  settle();
  EXPECT_EQ(item(QStringLiteral("contacts_placeholder"))->property("text").toString(), QStringLiteral("Контактов пока нет"));
  // The flag stays false here, so it is the new row alone that removes the placeholder.
  set_rows(w->chats()->contact_model(), {contact_row("u1", "Анна", "в сети", true)});
  EXPECT_FALSE(present(QStringLiteral("contacts_placeholder")));
}

TEST_F(SideTabs, ListKeepsAtLeastFiftyPixelsInTheSmallestWindow) {
  h.window()->resize(760, 480);
  // The program's own update banner, offering a version, takes its cell under the list.
  w->updater()->set_update_version(QStringLiteral("0.8.0"));
  w->updater()->set_update_banner_visible(true);
  // Two folders are enough for the folder bar to appear, which takes further height from the list
  // on the chats tab, on top of the banner.
  set_rows(w->chats()->folder_model(), {folder_row("all", "Все"), folder_row("unread", "Непрочитанные")});
  fill_chats(30);
  for (int t : {0, 1, 2}) {
    tab(t);
    const char* names[] = {"chats_panel", "contacts_panel", "calls_panel"};
    QQuickItem* panel = item(QString::fromUtf8(names[t]));
    EXPECT_GE(panel->height(), 50) << t;
    // The banner sits under the list at its full height, the status line under both.
    QQuickItem* shown_banner = item(QStringLiteral("update_banner"));
    // An ASSERT, because the lines below dereference the banner.
    ASSERT_NE(shown_banner, nullptr) << t;
    EXPECT_DOUBLE_EQ(shown_banner->height(), 56) << t;
    EXPECT_LE(scene_rect(panel).bottom(), scene_rect(shown_banner).top()) << t;
    EXPECT_LE(scene_rect(shown_banner).bottom(), scene_rect(item(QStringLiteral("status_text"))).top()) << t;
  }
  w->updater()->set_update_banner_visible(false);
}

// A click only reports the row's id; the row's look changes when the open chat id is set on the
// window. Ids count from zero, so list[2] is "chat-2".
TEST_F(SideTabs, RowClickRaisesExactlyItsIdAndTheLookFollowsOnlyTheOpenChat) {
  fill_chats(4);
  const auto list = rows(QStringLiteral("chat_row"));
  // The rows are indexed up to 3 below, so the test must stop here if fewer exist.
  ASSERT_EQ(list.size(), 4u);
  take_raised();
  click(list[2]);
  EXPECT_EQ(take_raised(), (std::vector<Raised>{{"on_open_chat", {"chat-2"}}}));
  // Moves the pointer off the row, so that the colour read next is not a hover tint. It is still
  // transparent because nothing has set the open chat yet.
  hover(nullptr);
  EXPECT_EQ(colour(list[2]), QColor(Qt::transparent));
  w->messages()->set_open_chat_id(QStringLiteral("chat-2"));
  settle();
  EXPECT_EQ(colour(list[2]), theme().controlBackground());
  // The assistive default action is the same click.
  press_action(list[3]);
  EXPECT_EQ(take_raised(), (std::vector<Raised>{{"on_open_chat", {"chat-3"}}}));
}

TEST_F(SideTabs, ContactAndCallClicksRaiseTheirRowIds) {
  tab(1);
  set_rows(w->chats()->contact_model(),
           {contact_row("u1", "Анна", "в сети", true), contact_row("u2", "Борис", "был(а) недавно", false)});
  take_raised();
  // The second row is used before the first, so the expected order u2, u1 shows that each id comes
  // from the row acted on.
  click(rows(QStringLiteral("contact_row")).at(1));
  press_action(rows(QStringLiteral("contact_row")).at(0));
  EXPECT_EQ(take_raised(), (std::vector<Raised>{{"on_contact_clicked", {"u2"}}, {"on_contact_clicked", {"u1"}}}));
  tab(2);
  set_rows(w->chats()->call_log_model(), {call_row("k1", "Олег", "Входящий", false, false, false),
                                          call_row("k2", "Ира", "Пропущенный", true, false, true)});
  take_raised();
  // The click lands on the avatar inside the row and must still raise the row's own id.
  click(child_named(rows(QStringLiteral("call_log_row")).at(1), "call_log_row_avatar"));
  press_action(rows(QStringLiteral("call_log_row")).at(0));
  EXPECT_EQ(take_raised(), (std::vector<Raised>{{"on_call_log_clicked", {"k2"}}, {"on_call_log_clicked", {"k1"}}}));
}

// The chip raises the folder; its owner (here the recorder, as the chats feature) selects it.
TEST_F(SideTabs, ChipClickSelectsTheFolderThroughItsOwnerAlsoOnTheSelectedChip) {
  set_rows(w->chats()->folder_model(),
           {folder_row("all", "Все"), folder_row("groups", "Группы"), folder_row("channels", "Каналы")});
  // No folder has index -1, so this value would remain if the slot below did not run. The slot
  // reads the selection while the signal is being delivered; finding 2 there shows that the
  // recorder had already selected the folder by then.
  int selected_when_raised = -1;
  QObject::connect(w->chats(), &zz::ui::ChatsPart::on_folder_selected, w,
                   [this, &selected_when_raised](int) { selected_when_raised = w->chats()->selected_folder(); });
  take_raised();
  click(item(QStringLiteral("folder_chip_2")));
  EXPECT_EQ(w->chats()->selected_folder(), 2);
  EXPECT_EQ(selected_when_raised, 2);
  EXPECT_EQ(colour(item(QStringLiteral("folder_chip_2"))), theme().accent());
  // The chip is already selected, yet the click must raise the callback again, hence two entries
  // with "2" below. The argument is the chip's index as text, not the folder's id "channels".
  click(item(QStringLiteral("folder_chip_2")));
  press_action(item(QStringLiteral("folder_chip_0")));
  EXPECT_EQ(take_raised(), (std::vector<Raised>{{"on_folder_selected", {"2"}},
                                                {"on_folder_selected", {"2"}},
                                                {"on_folder_selected", {"0"}}}));
  EXPECT_EQ(w->chats()->selected_folder(), 0);
}

TEST_F(SideTabs, FolderBarExistsOnlyOnTheChatsTabWithTwoOrMoreFolders) {
  set_rows(w->chats()->folder_model(), {folder_row("all", "Все")});
  EXPECT_FALSE(present(QStringLiteral("folder_bar")));
  // Without the bar the chat list sits right under the search box.
  EXPECT_NEAR(scene_rect(item(QStringLiteral("chats_panel"))).top(),
              scene_rect(item(QStringLiteral("side_search_box"))).bottom() + 10, 0.5);
  set_rows(w->chats()->folder_model(), {folder_row("all", "Все"), folder_row("unread", "Непрочитанные")});
  EXPECT_TRUE(present(QStringLiteral("folder_bar")));
  // With the bar present, the 10 px gap above the list is measured from the bar instead of the
  // search box.
  EXPECT_NEAR(scene_rect(item(QStringLiteral("chats_panel"))).top(),
              scene_rect(item(QStringLiteral("folder_bar"))).bottom() + 10, 0.5);
  // The model still holds two folders, so the bar's absence now comes from the tab alone.
  tab(1);
  EXPECT_FALSE(present(QStringLiteral("folder_bar")));
}

TEST_F(SideTabs, NewChatMenuIsOneAtATimeClosesOnAnyClickAndRowsRaiseTheirKind) {
  QQuickItem* plus = item(QStringLiteral("new_chat_button"));
  take_raised();
  // Counts visible menus over the whole object tree, because looking up one item by name would not
  // reveal a second menu open at the same time. A hidden menu object that still exists is not
  // counted.
  auto menus = [this] {
    int n = 0;
    for (QObject* o : w->findChildren<QObject*>())
      if (o->objectName() == QLatin1String("new_chat_menu") && o->property("visible").toBool()) ++n;
    return n;
  };
  // A second click on the button while the menu is open lies outside the menu: it only
  // closes it; the third opens one menu again.
  click(plus);
  QmlHarness::wait_until([&] { return menus() == 1; }, 20000);
  click(plus);
  QmlHarness::wait_until([&] { return menus() == 0; }, 20000);
  // The wait's result is not checked, so this expectation is what reports a menu that failed to
  // close in time.
  EXPECT_EQ(menus(), 0);
  click(plus);
  QmlHarness::wait_until([&] { return menus() == 1; }, 20000);
  EXPECT_EQ(menus(), 1);
  EXPECT_TRUE(take_raised().empty());
  // Its place and size.
  QQuickItem* frame = item(QStringLiteral("new_chat_menu_frame"));
  EXPECT_EQ(scene_rect(frame), QRectF(158, 50, 240, 124));
  EXPECT_DOUBLE_EQ(frame->property("radius").toDouble(), 14);
  QQuickItem* first = item(QStringLiteral("new_chat_menu_chat"));
  // The first row is inset 6 px from the frame: 158 + 6 = 164, 50 + 6 = 56, and its width is 240 -
  // 2 * 6 = 228.
  EXPECT_EQ(scene_rect(first), QRectF(164, 56, 228, 36));
  // A click outside closes it and raises nothing.
  click_at(QPointF(700, 400));
  // The frame covers x from 158 to 398 and y from 50 to 174, so the point (700, 400) is well
  // outside it.
  QmlHarness::wait_until([&] { return menus() == 0; }, 20000);
  EXPECT_EQ(menus(), 0);
  EXPECT_TRUE(take_raised().empty());

  const std::pair<const char*, const char*> entries[] = {
      {"new_chat_menu_chat", "chat"}, {"new_chat_menu_group", "group"}, {"new_chat_menu_channel", "channel"}};
  for (const auto& entry_and_kind : entries) {
    const char* name = entry_and_kind.first;
    const char* kind = entry_and_kind.second;
    SCOPED_TRACE(name);
    click(item(QStringLiteral("new_chat_button")));
    // Waits for the row itself, since it has to be there before it can be looked up and clicked.
    QmlHarness::wait_until([&] { return find(QString::fromUtf8(name)) != nullptr; }, 20000);
    QQuickItem* entry = item(QString::fromUtf8(name));
    EXPECT_EQ(acc(entry)->role(), QAccessible::MenuItem);
    click(entry);
    QmlHarness::wait_until([&] { return menus() == 0; }, 20000);
    EXPECT_EQ(menus(), 0);
    // Opening the menu raises nothing, so the chosen row's callback must be the only record of the
    // round.
    EXPECT_EQ(take_raised(), (std::vector<Raised>{{"on_new_chat_menu", {QString::fromUtf8(kind)}}}));
  }
  // The button's assistive default action opens the menu like a click.
  press_action(item(QStringLiteral("new_chat_button")));
  QmlHarness::wait_until([&] { return menus() == 1; }, 20000);
  EXPECT_EQ(menus(), 1);
  EXPECT_TRUE(take_raised().empty());
}

TEST_F(SideTabs, SearchBoxRaisesEveryEditWithTheWholeTextAndNothingOnEnter) {
  QQuickItem* input = item(QStringLiteral("side_search_input"));
  click(input);
  // The click gives the field the focus that the key events need; whatever it raised is dropped
  // here.
  take_raised();
  QTest::keyClick(h.window(), Qt::Key_A);
  QTest::keyClick(h.window(), Qt::Key_B);
  settle();
  EXPECT_FALSE(present(QStringLiteral("side_search_placeholder")));
  EXPECT_EQ(w->chats()->side_search_text(), QStringLiteral("ab"));
  // Return and the keypad's Enter are separate keys in Qt, so both are tried. Neither adds a
  // record to the list below.
  QTest::keyClick(h.window(), Qt::Key_Return);
  QTest::keyClick(h.window(), Qt::Key_Enter);
  QTest::keyClick(h.window(), Qt::Key_Backspace);
  QTest::keyClick(h.window(), Qt::Key_Backspace);
  settle();
  // Four edits give four records: typing gives "a" and "ab", then the two Backspaces give "a" and
  // the empty text.
  EXPECT_EQ(take_raised(), (std::vector<Raised>{{"on_side_search_edited", {"a"}},
                                                {"on_side_search_edited", {"ab"}},
                                                {"on_side_search_edited", {"a"}},
                                                {"on_side_search_edited", {""}}}));
  EXPECT_TRUE(present(QStringLiteral("side_search_placeholder")));
  // An assistive set-value is an edit like typing.
  QAccessibleInterface* a = acc(input);
  ASSERT_NE(a, nullptr);
  // The value is replaced as a whole, so four letters raise one callback, not four.
  a->setText(QAccessible::Value, QStringLiteral("Анна"));
  settle();
  EXPECT_EQ(take_raised(), (std::vector<Raised>{{"on_side_search_edited", {"Анна"}}}));
  EXPECT_EQ(w->chats()->side_search_text(), QStringLiteral("Анна"));
  // The program's clearing (a tab switch) comes back through the property and raises nothing.
  w->chats()->set_side_search_text(QString());
  settle();
  // Qt treats a null and an empty QString as equal, so this accepts either.
  EXPECT_EQ(input->property("text").toString(), QString());
  EXPECT_TRUE(present(QStringLiteral("side_search_placeholder")));
  EXPECT_TRUE(take_raised().empty());
}

TEST_F(SideTabs, SearchTextSurvivesOnlyAsLongAsTheWindowHoldsIt) {
  w->chats()->set_side_search_text(QStringLiteral("abc"));
  tab(2);
  EXPECT_FALSE(present(QStringLiteral("side_search_box")));
  // Cleared while the search box does not exist. The box on tab 1 must therefore take its text
  // from the window's property and not bring back "abc".
  w->chats()->set_side_search_text(QString());
  tab(1);
  EXPECT_EQ(item(QStringLiteral("side_search_input"))->property("text").toString(), QString());
  EXPECT_TRUE(present(QStringLiteral("side_search_placeholder")));
  w->chats()->set_side_search_text(QStringLiteral("xyz"));
  // Nothing clears the text during this switch, so the box on the chats tab must show "xyz".
  tab(0);
  EXPECT_EQ(item(QStringLiteral("side_search_input"))->property("text").toString(), QStringLiteral("xyz"));
}

TEST_F(SideTabs, RefreshButtonRaisesTheReloadOnTheListTabs) {
  for (int t : {0, 1, 2}) {
    SCOPED_TRACE(t);
    tab(t);
    take_raised();
    click(item(QStringLiteral("refresh_button")));
    press_action(item(QStringLiteral("refresh_button")));
    // One record comes from the click and one from the assistive action. Neither carries an
    // argument, so the callback itself does not say which tab is to be reloaded.
    EXPECT_EQ(take_raised(), (std::vector<Raised>{{"on_reload_side_list", {}}, {"on_reload_side_list", {}}}));
  }
}

TEST_F(SideTabs, HoverTintsTheHeaderButtonAndClearsOnLeaving) {
  QQuickItem* refresh = item(QStringLiteral("refresh_button"));
  EXPECT_EQ(colour(refresh), QColor(Qt::transparent));
  hover(refresh);
  EXPECT_EQ(colour(refresh), theme().hover());
  // Moves the pointer off the button; the tint must go without any click.
  hover(nullptr);
  EXPECT_EQ(colour(refresh), QColor(Qt::transparent));
}

}  // namespace
}  // namespace zz::test
