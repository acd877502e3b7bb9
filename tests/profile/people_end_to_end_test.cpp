// Other people's profiles and chat info in the running program against the service double's
// seeded people: a contact with odd data, a stranger added as a contact, the owned group's
// invite link and its info form, and the rights the panel shows in a channel and a group.

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QWheelEvent>

#include "support/running_program.h"

namespace {

using zz::test::RunningProgram;
using zz::test::ServiceDouble;

constexpr const char* kTestGroup = "6650b00000000000000000a1";
constexpr const char* kLevChat = "6650b00000000000000000d3";
constexpr const char* kLevId = "6650a0000000000000000012";

void seed_people(ServiceDouble& service) {
  const auto seeded = service.control("/__control/profiles/seed");
  ASSERT_EQ(seeded.status, 200) << seeded.error;
}

QString row_value(const RunningProgram& p, const char* row) {
  QQuickItem* item = p.find(row);
  return item ? item->property("value").toString() : QStringLiteral("<none>");
}

QString label(const RunningProgram& p, const char* name) {
  QQuickItem* item = p.find(name);
  return item ? item->property("text").toString() : QStringLiteral("<none>");
}

// Opens a chat from its row in the chat list, then its info panel from the header.
void open_chat_info(RunningProgram& p, const char* chat_id) {
  ASSERT_TRUE(p.wait([&] { return p.chat_row(chat_id) != nullptr; })) << chat_id;
  p.click(p.chat_row(chat_id));
  ASSERT_TRUE(p.wait([&] { return p.text("open_chat_id") == QLatin1String(chat_id); })) << chat_id;
  ASSERT_TRUE(p.wait([&] { return p.find("chat_info_button") != nullptr; }));
  p.click(p.find("chat_info_button"));
  ASSERT_TRUE(p.wait([&] { return p.find("profile_card") != nullptr; }));
}

// Clicks into a text field and types over what it holds, as a person does.
void retype(RunningProgram& p, const char* field, const QString& text) {
  QQuickItem* item = p.find(field);
  ASSERT_NE(item, nullptr) << field;
  p.click(item);
  QTest::keyClick(p.window(), Qt::Key_A, Qt::ControlModifier);
  for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, p.window(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Wheels over the card until the item lies wholly inside it, as a person scrolls a long card.
void scroll_into_card(RunningProgram& p, QQuickItem* item) {
  QQuickItem* card = p.find("profile_card");
  ASSERT_NE(card, nullptr);
  const QPointF centre = card->mapToScene(QPointF(card->width() / 2, card->height() / 2));
  const qreal card_bottom = card->mapToScene(QPointF(0, card->height())).y();
  ulong time = 0;
  auto bottom = [&] { return item->mapToScene(QPointF(0, item->height())).y(); };
  for (int i = 0; i < 40 && bottom() > card_bottom; ++i) {
    QWheelEvent event(centre, p.window()->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    event.setTimestamp(time += 1000);
    const qreal before = bottom();
    QGuiApplication::sendEvent(p.window(), &event);
    // Each step moves the card's content; a loaded machine takes its time to show it.
    if (!p.wait([&] { return bottom() != before; }, 20000)) break;
  }
  ASSERT_LE(item->mapToScene(QPointF(0, item->height())).y(), card_bottom);
}

int picture_hits(const RunningProgram& p) {
  return p.service->request("GET", "/__control/profiles/picture-hits").body.value("hits", -1);
}

}  // namespace

// A contact's row opens the panel in its loading state, then the service's data as it is:
// one "@" before the handle, the number id as digits, the bio entity-decoded once and shown
// as text (the tag is not loaded as a picture), the birthday as stored.
TEST(PeopleEndToEnd, ContactRowShowsOddDataAsText) {
  RunningProgram p;
  p.start("demo@zazi.test", [](ServiceDouble& s) {
    seed_people(s);
    // Long enough that even a loaded machine shows the loading state before the answer.
    s.control("/__control/account/profile-delay", {{"delayMs", 5000}});
  });
  ASSERT_FALSE(HasFatalFailure());
  p.click(p.find("tab_button_1"));
  ASSERT_TRUE(p.wait([&] { return p.find_with("contact_row", "title", "ann") != nullptr; }));
  p.click(p.find_with("contact_row", "title", "ann"));

  ASSERT_TRUE(p.wait([&] { return p.find("profile_card") != nullptr; }));
  EXPECT_EQ(label(p, "profile_title"), "Загрузка профиля…");
  ASSERT_TRUE(p.wait([&] { return p.find("profile_username_row") != nullptr; }));
  p.wait([&] { return label(p, "profile_title") == "ann" && row_value(p, "profile_birthday_row") == "1990-04-01"; });
  EXPECT_EQ(label(p, "profile_title"), "ann");
  EXPECT_EQ(row_value(p, "profile_username_row"), "@ann");
  EXPECT_EQ(row_value(p, "profile_id_row"), "1234567");
  EXPECT_EQ(row_value(p, "profile_about_row"), "<img src=\"/uploads/a.png\">&lt;b&gt;");
  EXPECT_EQ(row_value(p, "profile_birthday_row"), "1990-04-01");
  EXPECT_EQ(label(p, "contact_toggle_button"), "Убрать из контактов");
  EXPECT_NE(p.find("write_message_button"), nullptr);
  p.wait([] { return false; }, 1000);  // room for a picture request, if one were made
  EXPECT_EQ(picture_hits(p), 0);
}

// A stranger's "В контакты" adds them at the service and turns into "Убрать из контактов" on
// the same button; their long bio keeps the card inside the window.
TEST(PeopleEndToEnd, StrangerBecomesContact) {
  RunningProgram p;
  p.start("demo@zazi.test", seed_people);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NO_FATAL_FAILURE(open_chat_info(p, kLevChat));
  ASSERT_TRUE(p.wait([&] { return label(p, "contact_toggle_button") == "В контакты"; }));
  ASSERT_TRUE(p.wait([&] { return row_value(p, "profile_about_row").count(QStringLiteral("Абзац")) == 12; }));
  QQuickItem* card = p.find("profile_card");
  EXPECT_LE(card->height(), p.window()->height() - 32);
  EXPECT_GE(card->mapToScene(QPointF(0, 0)).y(), 16);

  QQuickItem* button = p.find("contact_toggle_button");
  ASSERT_NO_FATAL_FAILURE(scroll_into_card(p, button));
  p.click(button);
  ASSERT_TRUE(p.wait([&] { return label(p, "contact_toggle_button") == "Убрать из контактов"; }));
  EXPECT_EQ(p.find("contact_toggle_button"), button);
  EXPECT_TRUE(p.wait([&] { return p.text("toast_text") == "Добавлено в контакты"; }));
  const auto contacts = p.service->request("GET", "/api/contacts", nullptr, p.token);
  ASSERT_TRUE(contacts.body.is_array()) << contacts.body.dump();
  bool listed = false;
  for (const auto& c : contacts.body) listed = listed || c.value("_id", "") == kLevId;
  EXPECT_TRUE(listed) << contacts.body.dump();
}

// The owned group's info shows its link; the copy button puts exactly the link on the
// clipboard with one toast. Its info form saves the new description at the service and on the
// panel.
TEST(PeopleEndToEnd, OwnedGroupLinkAndInfoForm) {
  RunningProgram p;
  p.start("demo@zazi.test");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NO_FATAL_FAILURE(open_chat_info(p, kTestGroup));
  const QString link = QStringLiteral("https://zazi.test/j/test");
  ASSERT_TRUE(p.wait([&] { return row_value(p, "group_invite_link_row") == link; }));
  EXPECT_TRUE(p.wait([&] { return row_value(p, "group_description_row") == "Группа для проверки экранов клиента"; }));

  QGuiApplication::clipboard()->setText(QStringLiteral("прежнее"));
  QObject* shell = p.part("shell");
  const int toast_signal = shell->metaObject()->indexOfProperty("toast_text");
  ASSERT_GE(toast_signal, 0);
  QSignalSpy toasts(shell, shell->metaObject()->property(toast_signal).notifySignal());
  p.click(p.find("copy_invite_link_button"));
  ASSERT_TRUE(p.wait([&] { return QGuiApplication::clipboard()->text() == link; }));
  ASSERT_TRUE(p.wait([&] { return p.text("toast_text") == "Ссылка-приглашение скопирована"; }));
  p.wait([] { return false; }, 500);
  EXPECT_EQ(toasts.count(), 1);

  p.click(p.find("edit_group_info_button"));
  ASSERT_TRUE(p.wait([&] { return p.find("edit_form_card") != nullptr; }));
  EXPECT_EQ(label(p, "edit_form_name_field"), "Тестовая группа · Зази");
  EXPECT_EQ(label(p, "edit_form_about_field"), "Группа для проверки экранов клиента");
  ASSERT_NO_FATAL_FAILURE(retype(p, "edit_form_about_field", QStringLiteral("Новое описание группы")));
  p.click(p.find("edit_form_save"));
  ASSERT_TRUE(p.wait([&] { return !p.flag("edit_form_open"); }));
  EXPECT_TRUE(p.wait([&] { return row_value(p, "group_description_row") == "Новое описание группы"; }));
  EXPECT_TRUE(p.wait([&] { return p.text("toast_text") == "Сохранено"; }));
  const auto info = p.service->request("GET", std::string("/api/chats/") + kTestGroup + "/info", nullptr, p.token);
  EXPECT_EQ(info.body.value("description", ""), "Новое описание группы") << info.body.dump();
}

// The panel's group buttons follow the rights read from the chat's details: an admin listed as
// an object may edit a channel, a plain member of someone else's group may not.
TEST(PeopleEndToEnd, GroupRightsFollowTheDetails) {
  struct Case {
    const char* chat_id;
    const char* description;
    bool manages;
  };
  const Case cases[] = {
      {"6650b00000000000000000d1", "Канал для проверки прав администратора", true},
      {"6650b00000000000000000d2", "Здесь вы только участник", false},
  };
  RunningProgram p;
  p.start("demo@zazi.test", seed_people);
  ASSERT_FALSE(HasFatalFailure());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chat_id);
    ASSERT_NO_FATAL_FAILURE(open_chat_info(p, c.chat_id));
    // The details have arrived once the description shows.
    ASSERT_TRUE(p.wait([&] { return row_value(p, "group_description_row") == c.description; }));
    EXPECT_EQ(p.find("edit_group_info_button") != nullptr, c.manages);
    EXPECT_NE(p.find("members_button"), nullptr);
    EXPECT_EQ(p.find("contact_toggle_button"), nullptr);
    p.click(p.find("profile_close_button"));
    ASSERT_TRUE(p.wait([&] { return !p.flag("profile_panel_open"); }));
  }
}

namespace {

// The owner of a group sees its two edit buttons whole and inside the panel's card, at the
// usual and the smallest window sizes; the icon of each fact stands in the middle of its row.
TEST(PeopleEndToEnd, OwnedGroupPanelKeepsItsButtonsInsideTheCard) {
  RunningProgram p;
  p.start("demo@zazi.test");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NO_FATAL_FAILURE(open_chat_info(p, kTestGroup));
  ASSERT_TRUE(p.wait([&] {
    return p.find("edit_group_info_button") != nullptr && row_value(p, "group_invite_link_row") != "<none>" &&
           row_value(p, "group_description_row") != "<none>";
  }));
  for (QSize size : {QSize(1100, 720), QSize(760, 480)}) {
    SCOPED_TRACE(size.width());
    p.window()->resize(size);
    ASSERT_TRUE(p.wait([&] { return p.window()->contentItem()->size() == QSizeF(size); }))
        << p.window()->contentItem()->width() << "x" << p.window()->contentItem()->height();
    p.wait([] { return false; }, 200);
    QQuickItem* card = p.find("profile_card");
    ASSERT_NE(card, nullptr);
    const QRectF c = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    QRectF edit_rect;
    for (const char* name : {"edit_group_info_button", "change_group_photo_button"}) {
      QQuickItem* b = p.find(name);
      ASSERT_NE(b, nullptr) << name;
      const QRectF r = b->mapRectToScene(QRectF(0, 0, b->width(), b->height()));
      EXPECT_GE(r.left(), c.left()) << name;
      EXPECT_LE(r.right(), c.right()) << name << ": " << r.right() << " past " << c.right();
      QQuickItem* text = RunningProgram::inside(b, "label");
      ASSERT_NE(text, nullptr);
      EXPECT_FALSE(text->property("truncated").toBool()) << name;
      if (edit_rect.isNull()) {
        edit_rect = r;
      } else {
        EXPECT_FALSE(r.intersects(edit_rect)) << name << " overlaps the other button";
      }
    }
    // Each fact's icon is centred in the row's height.
    int icons = 0;
    for (const char* row_name : {"group_description_row", "group_invite_link_row"}) {
      QQuickItem* row = p.find(row_name);
      ASSERT_NE(row, nullptr) << row_name;
      QQuickItem* icon = RunningProgram::inside(row, "info_icon");
      ASSERT_NE(icon, nullptr) << row_name;
      EXPECT_NEAR(icon->mapToItem(row, QPointF(0, 0)).y(), (row->height() - icon->height()) / 2, 0.5) << row_name;
      ++icons;
    }
    EXPECT_EQ(icons, 2);
    if (size.width() == 760) {
      EXPECT_TRUE(p.save_screenshots(QStringLiteral("profile_double_owned_group_760x480")));
    }
  }
  // The edit button still answers where it now stands.
  scroll_into_card(p, p.find("edit_group_info_button"));
  p.click(p.find("edit_group_info_button"));
  EXPECT_TRUE(p.wait([&] { return p.find("edit_form_card") != nullptr; }));
}

}  // namespace
