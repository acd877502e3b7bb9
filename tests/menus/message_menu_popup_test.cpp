#include <gtest/gtest.h>

#include <QQmlComponent>

#include "foundation/theme_colors.h"
#include "menus/menu_fixture.h"

using zz::test::click;
using zz::test::click_at;
using zz::test::MenuWindow;
using zz::test::menu_items;
using zz::test::QmlHarness;
using zz::test::scene_rect;

namespace {

// Message rows under the message row's own field names.
QVariantMap text_from_other(const char* id) {
  return {{"id", id}, {"kind", "text"}, {"text", "Привет"}, {"has_text", true}};
}
QVariantMap own_text_with_link(const char* id) {
  return {{"id", id},         {"kind", "text"},     {"text", "см. https://example.org"},
          {"outgoing", true}, {"has_text", true},   {"link", "https://example.org"},
          {"can_edit", true}, {"can_delete", true}};
}
QVariantMap pending(QVariantMap row) {
  // The local echo: not confirmed, so neither editable nor deletable for everyone yet.
  row["id"] = QStringLiteral("local:") + row["id"].toString();
  row["sending"] = true;
  row["can_edit"] = false;
  row["can_delete"] = false;
  return row;
}
QVariantMap media_from_other(const char* id, const char* kind) {
  return {{"id", id}, {"kind", kind}, {"text", ""}, {"has_text", false}};
}
// An own photo with a caption holding a link: every entry applies.
QVariantMap own_photo_with_link(const char* id) {
  QVariantMap row = own_text_with_link(id);
  row["kind"] = QStringLiteral("image");
  return row;
}

// The menu's present children top to bottom: "reactions" for the strip, else the action id.
QStringList children(QQuickItem* frame) {
  QStringList out;
  for (const auto& i : menu_items(frame, {"entry_", "message_menu_reactions"}))
    out << (i.object_name == "message_menu_reactions" ? QStringLiteral("reactions")
                                                        : i.object_name.mid(6));
  return out;
}

int height_for(int children) { return 12 + 36 * children + 2 * (children - 1); }

const QStringList kAllTen = {"reactions", "reply", "link", "copy", "edit",
                             "forward", "pin", "save", "delete-me", "delete-all"};

}  // namespace

// Which children the menu shows for a message, in slot order, each in its cell, and the menu's
// height that follows.
TEST(MessageMenu, ChildrenAndHeightPerMessage) {
  struct Case {
    const char* what;
    QVariantMap row;
    QStringList children;
    int height;
  };
  const std::vector<Case> cases = {
      {"service line", {{"id", "s1"}, {"kind", "system"}, {"has_text", true}}, {"copy"}, 48},
      {"text from another user", text_from_other("m1"),
       {"reactions", "reply", "copy", "forward", "pin", "delete-me"}, 238},
      {"own sent text with a link", own_text_with_link("m2"),
       {"reactions", "reply", "link", "copy", "edit", "forward", "pin", "delete-me", "delete-all"}, 352},
      {"the same text still being sent", pending(own_text_with_link("m3")), {"link", "copy"}, 86},
      {"own photo with a linked caption", own_photo_with_link("m4"), kAllTen, 390},
      {"photo", media_from_other("p1", "image"),
       {"reactions", "reply", "forward", "pin", "save", "delete-me"}, 238},
      {"file", media_from_other("p2", "file"),
       {"reactions", "reply", "forward", "pin", "save", "delete-me"}, 238},
      {"video", media_from_other("p3", "video"),
       {"reactions", "reply", "forward", "pin", "save", "delete-me"}, 238},
      {"video note", media_from_other("p4", "video_note"),
       {"reactions", "reply", "forward", "pin", "save", "delete-me"}, 238},
      {"voice", media_from_other("p5", "voice"),
       {"reactions", "reply", "forward", "pin", "save", "delete-me"}, 238},
      {"sticker", media_from_other("p6", "sticker"),
       {"reactions", "reply", "forward", "pin", "delete-me"}, 200},
      {"gif", media_from_other("p7", "gif"), {"reactions", "reply", "forward", "pin", "delete-me"}, 200},
  };
  MenuWindow win;
  ASSERT_NE(win.w, nullptr);
  ASSERT_TRUE(win.show());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    win.messages.set_rows({text_from_other("above"), c.row}, "id");
    QQuickItem* frame = win.open_message_menu(1, 300, 50);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(height_for(static_cast<int>(c.children.size())), c.height);
    EXPECT_EQ(children(frame), c.children);
    EXPECT_EQ(scene_rect(frame), QRectF(300, 50, 220, c.height));
    // Each child in its own cell: 6 px inside, 208 px wide, 36 px high, 2 px apart.
    qreal y = 50 + 6;
    for (const auto& i : menu_items(frame, {"entry_", "message_menu_reactions"})) {
      EXPECT_EQ(i.scene_rect, QRectF(306, y, 208, 36)) << i.object_name.toStdString();
      y += 38;
    }
    win.take_raised();
    EXPECT_TRUE(win.w->property("message_menu").value<QObject*>() != nullptr);
  }
  EXPECT_TRUE(win.take_raised().isEmpty()) << "showing a menu raises nothing";
}

// The opening point is kept clear of the right and bottom edges by 230 and 330 px and never
// above the window; a taller menu opened low is pushed back inside the window.
TEST(MessageMenu, PlacementInTheWindow) {
  struct Case {
    const char* what;
    QVariantMap row;
    QPointF at;
    QPointF expected;
  };
  const std::vector<Case> cases = {
      {"free space", text_from_other("m1"), {400, 200}, {400, 200}},
      {"10 px from the right edge", text_from_other("m1"), {990, 200}, {770, 200}},
      {"20 px above the bottom edge", text_from_other("m1"), {400, 680}, {400, 370}},
      {"above the window", text_from_other("m1"), {400, -40}, {400, 0}},
      {"bottom right corner", text_from_other("m1"), {995, 699}, {770, 370}},
      // 390 px from y 370 would end 60 px below the window: it moves up to end at its edge.
      {"all ten entries opened low", own_photo_with_link("m4"), {400, 680}, {400, 310}},
  };
  MenuWindow win({1000, 700});
  ASSERT_NE(win.w, nullptr);
  ASSERT_TRUE(win.show());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    win.messages.set_rows({c.row}, "id");
    QQuickItem* frame = win.open_message_menu(0, c.at.x(), c.at.y());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(scene_rect(frame).topLeft(), c.expected);
    EXPECT_LE(scene_rect(frame).bottom(), 700);
  }
}

// While open the menu follows its message by id: an edit that adds a link brings "Открыть
// ссылку" in without a reopen; once the message is gone (deleted) the menu closes, neither
// showing whatever row took its place nor offering an action on a message that is no more.
TEST(MessageMenu, FollowsItsMessageWhileOpen) {
  MenuWindow win;
  ASSERT_NE(win.w, nullptr);
  ASSERT_TRUE(win.show());
  win.messages.set_rows({text_from_other("m1")}, "id");
  QQuickItem* frame = win.open_message_menu(0, 300, 100);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(children(frame), (QStringList{"reactions", "reply", "copy", "forward", "pin", "delete-me"}));
  QObject* menu = win.handle("message_menu");

  QVariantMap edited = text_from_other("m1");
  edited["text"] = QStringLiteral("https://example.org");
  edited["link"] = QStringLiteral("https://example.org");
  win.messages.insert_row(0, text_from_other("older"));
  win.messages.replace_row(1, edited);
  ASSERT_TRUE(QmlHarness::wait_until([&] { return frame->height() == height_for(7); }));
  EXPECT_EQ(children(frame),
            (QStringList{"reactions", "reply", "link", "copy", "forward", "pin", "delete-me"}));

  EXPECT_EQ(win.handle("message_menu"), menu) << "the same menu, not a new one";

  win.take_raised();
  win.messages.set_rows({own_text_with_link("m2")}, "id");
  ASSERT_TRUE(QmlHarness::wait_until([&] { return win.handle("message_menu") == nullptr; }));
  EXPECT_EQ(win.h.find("entry_pin"), nullptr);
  EXPECT_TRUE(win.take_raised().isEmpty());
}

// The quick reactions: six buttons spread over the strip, labelled for assistive tools, lit
// under the pointer; a click reacts once with the message id and the emoji, and closes.
TEST(MessageMenu, QuickReactions) {
  const QStringList emoji = {"👍", "❤️", "😂", "🔥", "👀", "🎉"};
  ASSERT_EQ(emoji[1], QString::fromUcs4(U"\u2764\uFE0F", 2)) << "the heart carries its emoji selector";
  const qreal xs[] = {0, 35.2, 70.4, 105.6, 140.8, 176};
  auto* theme = zz::ui::ThemeColors::instance();
  MenuWindow win;
  ASSERT_NE(win.w, nullptr);
  ASSERT_TRUE(win.show());
  win.messages.set_rows({text_from_other("m7")}, "id");
  for (int clicked = 0; clicked < 6; ++clicked) {
    SCOPED_TRACE(clicked);
    QQuickItem* frame = win.open_message_menu(0, 300, 100);
    ASSERT_NE(frame, nullptr);
    for (int i = 0; i < 6; ++i) {
      QQuickItem* b = win.h.find(QStringLiteral("reaction_%1").arg(i));
      ASSERT_NE(b, nullptr);
      EXPECT_NEAR(scene_rect(b).x() - 306, xs[i], 1e-9) << i;
      EXPECT_EQ(scene_rect(b).y(), 106);
      EXPECT_EQ(scene_rect(b).size(), QSizeF(32, 32));
      const auto info = menu_items(frame, {QStringLiteral("reaction_%1").arg(i)});
      ASSERT_EQ(info.size(), 1u);
      EXPECT_EQ(info[0].accessible_name, "Реакция " + emoji[i]);
      EXPECT_EQ(info[0].role, QAccessible::Button);
      QQuickItem* text = b->findChild<QQuickItem*>("reaction_emoji");
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text->property("text").toString(), emoji[i]);
    }
    QQuickItem* target = win.h.find(QStringLiteral("reaction_%1").arg(clicked));
    EXPECT_TRUE(zz::test::hover_until(win.h.window(), target, [&] {
      return target->property("color").value<QColor>() == theme->controlBackground();
    }));
    EXPECT_EQ(win.h.find("reaction_0")->property("color").value<QColor>().alpha(), clicked == 0 ? 255 : 0);
    win.take_raised();
    click(win.h.window(), target);
    EXPECT_EQ(win.take_raised(), QStringList{"on_react m7 " + emoji[clicked]});
    EXPECT_TRUE(win.closes("message_menu"));
  }
}

// Every entry raises its action with the message's id, by a click and by the accessible
// default action, and closes the menu.
TEST(MessageMenu, EntriesRaiseTheirActions) {
  MenuWindow win;
  ASSERT_NE(win.w, nullptr);
  ASSERT_TRUE(win.show());
  win.messages.set_rows({own_photo_with_link("m9")}, "id");
  for (const QString& action : kAllTen.mid(1)) {
    for (bool accessibly : {false, true}) {
      SCOPED_TRACE((action + (accessibly ? " (accessible)" : " (click)")).toStdString());
      ASSERT_NE(win.open_message_menu(0, 300, 100), nullptr);
      QQuickItem* entry = win.h.find("entry_" + action);
      ASSERT_NE(entry, nullptr);
      win.take_raised();
      ASSERT_TRUE(zz::test::choose(win.h.window(), entry, accessibly));
      EXPECT_EQ(win.take_raised(), QStringList{"on_message_menu_action m9 " + action});
      EXPECT_TRUE(win.closes("message_menu"));
    }
  }
}

// Entry colours in both themes: the delete entries in the danger colour, the others with a
// secondary icon and an ordinary label; every entry lights up under the pointer the same way.
TEST(MessageMenu, EntryColours) {
  auto* theme = zz::ui::ThemeColors::instance();
  for (const char* theme_id : {"light", "dark"}) {
    SCOPED_TRACE(theme_id);
    ASSERT_TRUE(theme->applyTheme(theme_id));
    MenuWindow win;
    ASSERT_NE(win.w, nullptr);
    ASSERT_TRUE(win.show());
    win.messages.set_rows({own_photo_with_link("m9")}, "id");
    ASSERT_NE(win.open_message_menu(0, 300, 100), nullptr);
    for (const QString& action : kAllTen.mid(1)) {
      SCOPED_TRACE(action.toStdString());
      const bool danger = action.startsWith("delete");
      QQuickItem* entry = win.h.find("entry_" + action);
      ASSERT_NE(entry, nullptr);
      QQuickItem* glyph = entry->findChild<QQuickItem*>("glyph");
      QQuickItem* label = entry->findChild<QQuickItem*>("label");
      ASSERT_TRUE(glyph && label);
      EXPECT_EQ(glyph->property("color").value<QColor>(), danger ? theme->danger() : theme->textSecondary());
      EXPECT_EQ(label->property("color").value<QColor>(), danger ? theme->danger() : theme->text());
      EXPECT_EQ(entry->property("color").value<QColor>().alpha(), 0);
      EXPECT_TRUE(zz::test::hover_until(
          win.h.window(), entry, [&] { return entry->property("color").value<QColor>() == theme->hover(); }));
      EXPECT_EQ(label->property("color").value<QColor>(), danger ? theme->danger() : theme->text());
    }
    // The frame follows the theme.
    QQuickItem* frame = win.h.find("message_menu_frame");
    EXPECT_EQ(frame->property("color").value<QColor>(), theme->surface());
  }
  theme->applyTheme("light");
}

// One menu at a time; a press outside closes it without an action, so does a click on its
// own background; a confirmation the program opens from "Удалить у всех" survives the click.
TEST(MessageMenu, ClosingAndOneAtATime) {
  MenuWindow win;
  ASSERT_NE(win.w, nullptr);
  ASSERT_TRUE(win.show());
  win.messages.set_rows({text_from_other("m1"), own_text_with_link("m2")}, "id");

  ASSERT_NE(win.open_message_menu(0, 300, 100), nullptr);
  QObject* first = win.handle("message_menu");
  ASSERT_NE(win.open_message_menu(1, 500, 200), nullptr);
  EXPECT_NE(win.handle("message_menu"), first);
  EXPECT_EQ(win.count_items("message_menu_frame"), 1);
  EXPECT_EQ(scene_rect(win.h.find("message_menu_frame")).topLeft(), QPointF(500, 200));

  win.take_raised();
  click_at(win.h.window(), {980, 690});  // the composer's corner: nothing there answers
  EXPECT_TRUE(win.closes("message_menu"));
  EXPECT_EQ(win.count_items("message_menu_frame"), 0);
  EXPECT_TRUE(win.take_raised().isEmpty());

  // The padding between the entries belongs to the menu: a click there closes it quietly.
  QQuickItem* frame = win.open_message_menu(1, 300, 100);
  ASSERT_NE(frame, nullptr);
  click_at(win.h.window(), scene_rect(frame).topLeft() + QPointF(110, 3));
  EXPECT_TRUE(win.closes("message_menu"));
  EXPECT_TRUE(win.take_raised().isEmpty());

  // The program answers "delete for all" by asking for confirmation at once.
  QQmlComponent confirm(&win.h.engine());
  confirm.setData("import QtQuick\nRectangle { objectName: \"given_confirmation\"; color: \"white\" }", QUrl());
  win.w->setProperty("actionConfirmDialog", QVariant::fromValue(&confirm));
  QObject::connect(win.w->messages(), &zz::ui::MessagesPart::on_message_menu_action, win.w,
                   [&](const QString&, const QString& action) {
                     if (action == "delete-all") win.w->shell()->set_confirm_dialog_open(true);
                   });
  ASSERT_NE(win.open_message_menu(1, 300, 100), nullptr);
  click(win.h.window(), win.h.find("entry_delete-all"));
  EXPECT_EQ(win.take_raised(), QStringList{"on_message_menu_action m2 delete-all"});
  EXPECT_TRUE(win.closes("message_menu"));
  QmlHarness::wait_until([] { return false; }, 150);
  EXPECT_TRUE(win.w->shell()->confirm_dialog_open());
  QQuickItem* dialog = win.h.find("given_confirmation");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  win.w->shell()->set_confirm_dialog_open(false);
}

// Screenshots for review in both themes: the full menu and the one of a message being sent.
TEST(MessageMenu, Screenshots) {
  auto* theme = zz::ui::ThemeColors::instance();
  for (const char* theme_id : {"light", "dark"}) {
    ASSERT_TRUE(theme->applyTheme(theme_id));
    for (const char* which : {"full", "pending"}) {
      MenuWindow win({1000, 700});
      ASSERT_NE(win.w, nullptr);
      win.w->messages()->set_chat_title("Команда проекта");
      ASSERT_TRUE(win.show());
      win.messages.set_rows({qstrcmp(which, "full") == 0 ? own_photo_with_link("m1")
                                                          : pending(own_text_with_link("m1"))},
                            "id");
      QQuickItem* frame = win.open_message_menu(0, 560, 120);
      ASSERT_NE(frame, nullptr);
      QmlHarness::wait_until([] { return false; }, 150);  // let it draw
      const QString name = QStringLiteral("message_menu_%1_%2").arg(which, theme_id);
      const QImage shot = win.h.screenshot(name);
      ASSERT_FALSE(shot.isNull());
      const QRect menu = scene_rect(frame).toRect();
      EXPECT_GT(zz::test::distinct_colours(shot.copy(menu), 16), 4) << name.toStdString();
      if (qstrcmp(which, "full") == 0) {
        // Each reaction emoji is drawn in colour: its button holds coloured pixels, which
        // neither a theme colour of the menu nor a black outline glyph gives. (The eyes are
        // white and dark even in colour, so they cannot tell.)
        for (int i : {0, 1, 2, 3, 5}) {
          const QRect button = scene_rect(win.h.find(QStringLiteral("reaction_%1").arg(i))).toRect();
          int coloured = 0;
          for (int y = button.top(); y <= button.bottom(); ++y)
            for (int x = button.left(); x <= button.right(); ++x) {
              const QColor c(shot.pixel(x, y));
              if (c.hsvSaturation() > 80 && c.value() > 60) ++coloured;
            }
          EXPECT_GT(coloured, 30) << "emoji " << i << " drawn without colour";
        }
      }
    }
  }
  theme->applyTheme("light");
}
