// The profile panel in the program's window: which children each kind of profile shows and in
// what order, their texts and accessibility, the card's geometry, the clicks it takes and the
// scrolling of a card taller than the window.

#include "profile/profile_cases.h"
#include "profile/profile_fixture.h"

namespace zz::test {
namespace {

const QStringList kColumn = {
    "profile_avatar_slot", "profile_title", "profile_panel_text_a", "profile_panel_text_b",
    "profile_separator", "profile_username_row", "profile_id_row", "profile_about_row",
    "profile_birthday_row", "group_description_row", "group_invite_link_row", "profile_action_bar",
    "copy_invite_link_button", "group_edit_buttons", "remove_from_group_button", "profile_bottom_row"};
const QStringList kButtons = {
    "edit_profile_button", "change_photo_button", "members_button", "add_members_button",
    "contact_toggle_button", "copy_invite_link_pill", "edit_group_info_button", "change_group_photo_button",
    "remove_from_group_pill", "write_message_button", "profile_close_button"};

const QStringList kHeader = {"profile_avatar_slot", "profile_title"};

QStringList with_header(QStringList middle) {
  QStringList out = kHeader;
  out += middle;
  out << "profile_bottom_row";
  return out;
}

struct PanelCase {
  const char* what;
  Profile profile;
  QStringList column;    // present children of the card's column, top to bottom
  QString title;
  QStringList buttons;   // labels, in reading order
};

std::vector<PanelCase> panel_cases() {
  Profile plain_member;
  plain_member.name = "Соседи";
  plain_member.status = "группа · 12 участников";
  plain_member.group = true;
  plain_member.add = true;
  Profile subscriber;
  subscriber.name = "Новости";
  subscriber.status = "канал · 120 подписчиков";
  subscriber.group = true;
  Profile channel_admin = subscriber;
  channel_admin.add = true;
  channel_admin.manage = true;
  channel_admin.description = "Только важное.";
  Profile member = other_user(false);
  member.remove = true;
  Profile loading;
  loading.loading = true;
  loading.other = true;
  Profile failed;
  failed.error = "Нет соединения с сервером";
  failed.other = true;

  const QStringList user_rows = {"profile_separator", "profile_username_row", "profile_id_row",
                                 "profile_about_row", "profile_birthday_row"};
  return {
      {"own profile", own_profile(),
       with_header({"profile_panel_text_a", "profile_separator", "profile_username_row", "profile_id_row",
                    "profile_about_row", "profile_action_bar"}),
       "Демо Пользователь", {"Изменить профиль", "Сменить фото", "Закрыть"}},
      {"another user, not a contact", other_user(false),
       with_header(QStringList{"profile_panel_text_a"} + user_rows + QStringList{"profile_action_bar"}),
       "Анна Петрова", {"В контакты", "Написать", "Закрыть"}},
      {"another user, a contact", other_user(true),
       with_header(QStringList{"profile_panel_text_a"} + user_rows + QStringList{"profile_action_bar"}),
       "Анна Петрова", {"Убрать из контактов", "Написать", "Закрыть"}},
      {"group, plain member", plain_member,
       with_header({"profile_panel_text_a", "profile_separator", "profile_action_bar"}), "Соседи",
       {"Участники", "Добавить", "Закрыть"}},
      {"group owner with a link", group_owner(),
       with_header({"profile_panel_text_a", "profile_separator", "group_description_row", "group_invite_link_row",
                    "profile_action_bar", "copy_invite_link_button", "group_edit_buttons"}),
       "Команда",
       {"Участники", "Добавить", "Копировать ссылку-приглашение", "Изменить название и описание", "Сменить фото",
        "Закрыть"}},
      {"channel subscriber", subscriber,
       with_header({"profile_panel_text_a", "profile_separator", "profile_action_bar"}), "Новости",
       {"Участники", "Закрыть"}},
      {"channel admin", channel_admin,
       with_header({"profile_panel_text_a", "profile_separator", "group_description_row", "profile_action_bar",
                    "group_edit_buttons"}),
       "Новости", {"Участники", "Добавить", "Изменить название и описание", "Сменить фото", "Закрыть"}},
      {"member opened from a members list", member,
       with_header(QStringList{"profile_panel_text_a"} + user_rows +
                   QStringList{"profile_action_bar", "remove_from_group_button"}),
       "Анна Петрова", {"В контакты", "Удалить из группы", "Написать", "Закрыть"}},
      {"loading", loading, with_header({"profile_separator", "profile_action_bar"}), "Загрузка профиля…",
       {"В контакты", "Закрыть"}},
      {"failed", failed, with_header({"profile_panel_text_b", "profile_separator", "profile_action_bar"}),
       "Анна Петрова", {"В контакты", "Закрыть"}},
  };
}

QStringList labels(ProfileWindow& win) {
  QStringList out;
  for (const QString& name : win.present(kButtons)) out << text_of(win.h.find(name));
  return out;
}

// Texts of the rows and lines by name, as shown: values unchanged, outside text never markup.
void expect_texts(ProfileWindow& win, const Profile& p) {
  struct Row {
    const char* name;
    QString value;
    QString caption;
  };
  const Row rows[] = {{"profile_username_row", p.handle, "Имя пользователя"},
                      {"profile_id_row", p.numeric_id, "Числовой ID"},
                      {"profile_about_row", p.about, "О себе"},
                      {"profile_birthday_row", p.birthday, "День рождения"},
                      {"group_description_row", p.description, "Описание"},
                      {"group_invite_link_row", p.invite_link, "Ссылка-приглашение"}};
  for (const Row& r : rows) {
    QQuickItem* row = win.h.find(r.name);
    if (!row) continue;
    EXPECT_EQ(row->property("value").toString(), r.value) << r.name;
    EXPECT_EQ(row->property("caption").toString(), r.caption) << r.name;
    QQuickItem* value = row->findChild<QQuickItem*>("info_value");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->property("textFormat").toInt(), int(Qt::PlainText)) << r.name;
  }
  if (QQuickItem* status = win.h.find("profile_panel_text_a")) {
    EXPECT_EQ(text_of(status), p.status);
  }
  if (QQuickItem* error = win.h.find("profile_panel_text_b")) {
    EXPECT_EQ(text_of(error), p.error);
  }
}

}  // namespace

TEST(ProfilePanel, ChildrenByKindOfProfile) {
  ProfileWindow win;
  ASSERT_NE(win.w, nullptr);
  ASSERT_TRUE(win.show());
  for (const PanelCase& c : panel_cases()) {
    SCOPED_TRACE(c.what);
    c.profile.apply(win.w);
    ASSERT_NE(win.item("profile_card"), nullptr);
    EXPECT_EQ(win.present(kColumn), c.column);
    EXPECT_EQ(text_of(win.h.find("profile_title")), c.title);
    EXPECT_EQ(labels(win), c.buttons);
    expect_texts(win, c.profile);
    // Every button reads as a button named by its label; texts read as static text.
    for (const QString& name : win.present(kButtons)) {
      const auto infos = QmlHarness::walk(win.h.find(name)->parentItem());
      for (const ItemInfo& i : infos)
        if (i.object_name == name) {
          EXPECT_EQ(i.role, int(QAccessible::Button)) << name.toStdString();
          EXPECT_EQ(i.accessible_name, text_of(i.item)) << name.toStdString();
        }
    }
    for (const char* name : {"profile_title", "profile_panel_text_a", "profile_panel_text_b"}) {
      for (const ItemInfo& i : win.h.walk())
        if (i.object_name == QLatin1String(name) && i.visible) {
          EXPECT_EQ(i.role, int(QAccessible::StaticText)) << name;
          EXPECT_EQ(i.accessible_name, text_of(i.item)) << name;
        }
    }
    // The avatar shows the letter, and never an online dot.
    QQuickItem* avatar = win.h.find("profile_avatar");
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->property("initials").toString(), c.profile.letter);
    EXPECT_FALSE(avatar->property("online").toBool());
    win.w->chats()->set_profile_panel_open(false);
    win.settle();
    EXPECT_FALSE(win.has("profile_card"));
  }
}

// The contact button follows the flag in place (the same item) and the bar re-centres for the
// longer label.
TEST(ProfilePanel, ContactLabelSwapsInPlaceAndRecentres) {
  ProfileWindow win;
  ASSERT_TRUE(win.show());
  other_user(false).apply(win.w);
  QQuickItem* button = win.item("contact_toggle_button");
  QQuickItem* bar = win.item("profile_action_bar");
  ASSERT_NE(button, nullptr);
  ASSERT_NE(bar, nullptr);
  const qreal narrow = button->width();
  for (bool contact : {true, false, true}) {
    win.w->chats()->set_profile_in_contacts(contact);
    win.settle();
    EXPECT_EQ(win.item("contact_toggle_button"), button);
    EXPECT_EQ(text_of(button), contact ? "Убрать из контактов" : "В контакты");
    if (contact) {
      EXPECT_GT(button->width(), narrow);
    }
    // The row lays out again after the label's width has changed.
    const auto offset = [&] {
      const QRectF b = scene_rect(button), row = scene_rect(bar);
      return (b.x() - row.x()) - (row.width() - b.width()) / 2;
    };
    EXPECT_TRUE(QmlHarness::wait_until([&] { return std::abs(offset()) < 0.5; }, 20000)) << offset();
  }
}

// With every conditional child absent the card holds the avatar, the title, the separator and
// "Закрыть", 24 px from its top and bottom and 14 px apart.
TEST(ProfilePanel, BareCard) {
  ProfileWindow win;
  ASSERT_TRUE(win.show());
  Profile bare;
  bare.apply(win.w);
  QQuickItem* card = win.item("profile_card");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(win.present(kColumn),
            (QStringList{"profile_avatar_slot", "profile_title", "profile_separator", "profile_bottom_row"}));
  EXPECT_EQ(labels(win), QStringList{"Закрыть"});
  const QRectF c = scene_rect(card);
  const QRectF avatar = scene_rect(win.h.find("profile_avatar_slot"));
  const QRectF title = scene_rect(win.h.find("profile_title"));
  const QRectF separator = scene_rect(win.h.find("profile_separator"));
  const QRectF bottom = scene_rect(win.h.find("profile_bottom_row"));
  EXPECT_DOUBLE_EQ(avatar.top(), c.top() + 24);
  EXPECT_DOUBLE_EQ(avatar.height(), 104);
  EXPECT_DOUBLE_EQ(title.top(), avatar.bottom() + 14);
  EXPECT_DOUBLE_EQ(separator.top(), title.bottom() + 14);
  EXPECT_DOUBLE_EQ(separator.height(), 1);
  EXPECT_DOUBLE_EQ(bottom.top(), separator.bottom() + 14);
  EXPECT_DOUBLE_EQ(bottom.height(), 38);
  EXPECT_DOUBLE_EQ(bottom.bottom(), c.bottom() - 24);
  EXPECT_NEAR(c.top(), (700 - c.height()) / 2, 0.5);
  // The theme's colours: the card in the surface colour over the dimmed backdrop.
  auto* theme = ui::ThemeColors::instance();
  EXPECT_EQ(card->property("color").value<QColor>(), theme->surface());
  EXPECT_EQ(win.h.find("profile_backdrop")->property("color").value<QColor>(), theme->overlay());
}

// Card, content and row widths, the avatar's and the bottom row's places, and the button rows
// that fit (centred) or overflow (from x 0, 8 px apart, past the right edge).
TEST(ProfilePanel, GeometryByWindowWidth) {
  struct Case {
    int width;
    qreal card;
  };
  ProfileWindow win;
  ASSERT_TRUE(win.show());
  for (const Case c : {Case{300, 268}, Case{431, 399}, Case{432, 400}, Case{1000, 400}}) {
    SCOPED_TRACE(c.width);
    win.resize({c.width, 700});
    Profile p = own_profile();
    p.apply(win.w);
    QQuickItem* card = win.item("profile_card");
    ASSERT_NE(card, nullptr);
    const QRectF k = scene_rect(card);
    const qreal cw = c.card - 48;
    EXPECT_DOUBLE_EQ(k.width(), c.card);
    EXPECT_DOUBLE_EQ(k.x(), (c.width - c.card) / 2);
    const QRectF row = scene_rect(win.item("profile_username_row"));
    EXPECT_DOUBLE_EQ(row.x() - k.x(), 24);
    EXPECT_DOUBLE_EQ(row.width(), cw);
    if (c.width == 1000) {
      EXPECT_DOUBLE_EQ(row.width(), 352);
    }
    if (c.width == 300) {
      EXPECT_DOUBLE_EQ(row.width(), 220);
    }
    EXPECT_DOUBLE_EQ(scene_rect(win.h.find("profile_avatar")).x() - k.x(), 24 + std::max(0.0, (cw - 104) / 2));
    // "Закрыть" ends at the content's right edge.
    EXPECT_NEAR(scene_rect(win.h.find("profile_close_button")).right(), k.x() + 24 + cw, 0.5);

    // The own profile's two buttons, then a group's long edit buttons.
    for (const QStringList& names : {QStringList{"edit_profile_button", "change_photo_button"},
                                     QStringList{"edit_group_info_button", "change_group_photo_button"}}) {
      if (names.first() == "edit_group_info_button") {
        group_owner().apply(win.w);
        win.settle();
      }
      QQuickItem* first = win.item(names[0].toLatin1().constData());
      QQuickItem* second = win.item(names[1].toLatin1().constData());
      ASSERT_NE(first, nullptr);
      ASSERT_NE(second, nullptr);
      const QRectF a = scene_rect(first), b = scene_rect(second);
      const qreal total = a.width() + 8 + b.width();
      EXPECT_DOUBLE_EQ(a.height(), 38);
      const qreal start = a.x() - (k.x() + 24);
      if (total <= cw) {
        EXPECT_DOUBLE_EQ(b.x() - a.right(), 8);
        EXPECT_DOUBLE_EQ(b.y(), a.y());
        EXPECT_NEAR(start, (cw - total) / 2, 0.5);
      } else {
        // They go one under the other, 8 px apart, each centred in the content.
        EXPECT_DOUBLE_EQ(b.y() - a.bottom(), 8);
        EXPECT_NEAR(start, (cw - a.width()) / 2, 0.5);
        EXPECT_NEAR(b.x() - (k.x() + 24), (cw - b.width()) / 2, 0.5);
      }
      // Nothing leaves the card's content; a label that fits the content is whole.
      for (QQuickItem* button : {first, second}) {
        const QRectF r = scene_rect(button);
        EXPECT_GE(r.x(), k.x() + 24 - 0.5);
        EXPECT_LE(r.right(), k.x() + 24 + cw + 0.5);
        QQuickItem* label = button->findChild<QQuickItem*>("label");
        if (label->implicitWidth() + 32 <= cw) {
          EXPECT_GE(r.width(), label->implicitWidth() + 32);
          EXPECT_FALSE(label->property("truncated").toBool());
        }
      }
    }
    win.w->chats()->set_profile_panel_open(false);
  }
  // At 300 px the group's edit buttons stand one under the other inside the card.
  win.resize({300, 700});
  group_owner().apply(win.w);
  win.settle();
  const QRectF a = scene_rect(win.item("edit_group_info_button"));
  const QRectF b = scene_rect(win.item("change_group_photo_button"));
  EXPECT_GE(b.y(), a.bottom() + 8);
  EXPECT_LE(a.right(), 16 + 268 - 24 + 0.5);
  EXPECT_LE(b.right(), 16 + 268 - 24 + 0.5);
}

// Each button raises its one callback, by click and by the screen reader's default action.
TEST(ProfilePanel, ButtonsRaiseTheirCallbacks) {
  struct Case {
    Profile profile;
    const char* button;
    const char* raised;
  };
  Profile member = other_user(false);
  member.remove = true;
  const std::vector<Case> cases = {
      {own_profile(), "edit_profile_button", "on_edit_profile"},
      {own_profile(), "change_photo_button", "on_pick_photo"},
      {group_owner(), "members_button", "on_open_members"},
      {group_owner(), "add_members_button", "on_open_add_members"},
      {other_user(false), "contact_toggle_button", "on_toggle_contact"},
      {group_owner(), "copy_invite_link_pill", "on_copy_invite_link"},
      {group_owner(), "edit_group_info_button", "on_edit_group_info"},
      {group_owner(), "change_group_photo_button", "on_pick_photo"},
      {member, "remove_from_group_pill", "on_remove_member"},
      {member, "write_message_button", "on_start_private_chat"},
      {own_profile(), "profile_close_button", "on_profile_panel_close"},
  };
  ProfileWindow win;
  ASSERT_TRUE(win.show());
  for (const Case& c : cases) {
    for (bool accessibly : {false, true}) {
      SCOPED_TRACE(std::string(c.button) + (accessibly ? " (screen reader)" : " (click)"));
      c.profile.apply(win.w);
      QQuickItem* b = win.item(c.button);
      ASSERT_NE(b, nullptr);
      win.take_raised();
      if (accessibly)
        ASSERT_TRUE(press_accessibly(b));
      else
        win.click(b);
      EXPECT_EQ(win.take_raised(), QStringList{c.raised});
    }
  }
}

// The dimmed area closes the panel; a click inside the card outside its controls raises
// nothing. The panel holds the keyboard while it is open: Escape closes it as a press beside
// it does.
TEST(ProfilePanel, BackdropClosesCardSwallows) {
  ProfileWindow win;
  ASSERT_TRUE(win.show());
  own_profile().apply(win.w);
  QQuickItem* card = win.item("profile_card");
  ASSERT_NE(card, nullptr);
  win.take_raised();
  const QRectF k = scene_rect(card);
  win.click_at({k.x() + 8, k.y() + 8});                            // the card's corner
  win.click_at(scene_rect(win.h.find("profile_separator")).center());  // the separator line
  EXPECT_EQ(win.take_raised(), QStringList{});
  EXPECT_TRUE(win.w->chats()->profile_panel_open());
  QTest::keyClick(win.w, Qt::Key_Escape);
  EXPECT_EQ(win.take_raised(), QStringList{"on_profile_panel_close"});
  win.click_at({10, 10});
  EXPECT_EQ(win.take_raised(), QStringList{"on_profile_panel_close"});
}

// A long bio on a low window: the card is held to H − 32 at 16 px from the top, its column
// scrolls with the wheel, and "Закрыть" is reached and clicked. A card that fits shows no bar.
// In the smallest window (760 × 480) with the largest text size chosen, light and dark:
// every kind of profile keeps all it holds inside its card, at the top and scrolled to the
// end, and no text is cut.
TEST(ProfilePanel, SmallestWindowLargestTextNothingCutOrOutside) {
  ProfileWindow win({760, 480});
  ASSERT_TRUE(win.show());
  win.w->account()->set_message_font_size(20);
  struct Case {
    const char* what;
    Profile profile;
  };
  const Case cases[] = {{"own", own_profile()},
                        {"stranger", other_user(false)},
                        {"contact", other_user(true)},
                        {"group owner", group_owner()}};
  for (bool dark : {false, true}) {
    win.set_dark(dark);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (dark ? ", dark" : ", light"));
      c.profile.apply(win.w);
      QQuickItem* card = win.item("profile_card");
      ASSERT_NE(card, nullptr);
      const QRectF k = scene_rect(card);
      EXPECT_GE(k.left(), 0);
      EXPECT_LE(k.right(), 760);
      const QString shot = QStringLiteral("profile_smallest_largest_%1_%2_").arg(QString::fromLatin1(c.what).replace(' ', '_'),
                                                                                   dark ? "dark" : "light");
      EXPECT_EQ(cut_or_outside(card, k), QStringList()) << "at the top";
      win.shot(shot + "top");
      win.wheel(k.center(), 30);
      EXPECT_EQ(cut_or_outside(card, k), QStringList()) << "scrolled to the end";
      win.shot(shot + "end");
      win.w->chats()->set_profile_panel_open(false);
      win.settle();
    }
  }
}

TEST(ProfilePanel, TallCardScrollsInsideTheWindow) {
  ProfileWindow win({760, 700});
  ASSERT_TRUE(win.show());
  Profile p = other_user(false);
  p.apply(win.w);
  QQuickItem* card = win.item("profile_card");
  ASSERT_NE(card, nullptr);
  EXPECT_FALSE(win.has("profile_scroll_bar"));
  EXPECT_FALSE(card->findChild<QQuickItem*>("profile_card_view")->clip());
  EXPECT_GT(scene_rect(card).y(), 16);

  win.resize({760, 480});
  QString bio;
  for (int i = 0; i < 12; ++i) bio += "Абзац номер " + QString::number(i + 1) + ": длинный рассказ о себе.\n\n";
  win.w->chats()->set_profile_about(bio);
  win.settle();
  const QRectF k = scene_rect(card);
  EXPECT_DOUBLE_EQ(k.height(), 480 - 32);
  EXPECT_DOUBLE_EQ(k.y(), 16);
  EXPECT_TRUE(win.has("profile_scroll_bar"));
  QQuickItem* close = win.h.find("profile_close_button");
  ASSERT_NE(close, nullptr);
  EXPECT_GT(scene_rect(close).top(), k.bottom());  // out of reach before scrolling
  win.shot("profile_long_bio_top");
  win.wheel(k.center(), 30);
  const QRectF c = scene_rect(close);
  EXPECT_LE(c.bottom(), k.bottom());
  EXPECT_GE(c.top(), k.top());
  win.take_raised();
  win.click(close);
  EXPECT_EQ(win.take_raised(), QStringList{"on_profile_panel_close"});
}

// A card taller than the window by keys alone: each control the focus moves onto, Tab by Tab
// down to «Закрыть» at the end and Shift+Tab by Shift+Tab back up (onto «Показать полностью»
// under the long description), is scrolled into the card's view, for a user's bio and a
// group's description.
TEST(ProfilePanel, TheFocusedControlIsScrolledIntoTheCardsView) {
  ProfileWindow win({760, 480});
  ASSERT_TRUE(win.show());
  QString long_text;
  for (int i = 0; i < 12; ++i) long_text += "Абзац номер " + QString::number(i + 1) + ": длинный рассказ.\n\n";
  struct Case {
    const char* what;
    Profile profile;
    const char* more;  // the «Показать полностью» under the long text
  };
  Profile user = other_user(true);
  user.about = long_text;
  Profile group = group_owner();
  group.description = long_text;
  const Case cases[] = {{"bio", user, "about_more_button"}, {"description", group, "description_more_button"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.profile.apply(win.w);
    win.w->chats()->set_profile_about_cut(c.profile.about == long_text);
    win.w->chats()->set_profile_description_cut(c.profile.description == long_text);
    win.settle();
    QQuickItem* card = win.item("profile_card");
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(win.has("profile_scroll_bar")) << "the card is taller than the window";
    QQuickItem* column = win.item("profile_column");
    ASSERT_NE(column, nullptr);
    const QRectF view = scene_rect(card);
    QStringList reached;
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
      for (int i = 0; i < 24; ++i) {
        QTest::keyClick(win.w, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        win.settle();
        QQuickItem* at = win.w->activeFocusItem();
        ASSERT_NE(at, nullptr);
        if (!column->isAncestorOf(at)) continue;
        const QRectF r = scene_rect(at);
        EXPECT_TRUE(view.adjusted(-0.5, -0.5, 0.5, 0.5).contains(r))
            << at->objectName().toStdString() << " at " << r.y() << ".." << r.bottom() << " outside the card's "
            << view.y() << ".." << view.bottom() << (key == Qt::Key_Tab ? " (Tab)" : " (Shift+Tab)");
        reached << at->objectName();
      }
    }
    EXPECT_TRUE(reached.contains(QLatin1String(c.more)));
    EXPECT_TRUE(reached.contains(QLatin1String("profile_close_button")));
    win.w->chats()->set_profile_panel_open(false);
    win.settle();
  }
}

// Each fact's icon stands in the middle of its row's height, for a one-line value and for
// one that wraps over several lines.
TEST(ProfilePanel, InfoIconsAreCentredInTheirRows) {
  ProfileWindow win;
  ASSERT_TRUE(win.show());
  for (bool long_description : {false, true}) {
    SCOPED_TRACE(long_description);
    Profile p = group_owner();
    if (long_description)
      p.description = "Рабочие вопросы команды: планы, сроки, встречи, отчёты и всё, что нужно обсудить вместе.";
    p.apply(win.w);
    win.settle();
    int icons = 0;
    for (const ItemInfo& i : win.h.walk()) {
      if (i.object_name != QLatin1String("info_icon") || !i.visible) continue;
      QQuickItem* row = i.item->parentItem();
      ASSERT_NE(row, nullptr);
      EXPECT_NEAR(i.item->y(), (row->height() - i.item->height()) / 2, 0.01) << row->objectName().toStdString();
      EXPECT_GT(row->height(), i.item->height()) << row->objectName().toStdString();
      ++icons;
    }
    EXPECT_GE(icons, 2);
    win.w->chats()->set_profile_panel_open(false);
  }
}

}  // namespace zz::test
