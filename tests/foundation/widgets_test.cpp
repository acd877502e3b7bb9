// The shared widgets on a live offscreen window: element trees and conditional parts, colour
// rules per state in two themes, geometry, accessibility answers and default actions.

#include <QQmlProperty>
#include <QSignalSpy>

#include "fixture.h"
#include "foundation/image_store.h"
#include "model/themes.h"

namespace zz::test {
namespace {

using zz::model::ThemeColour;

// Reads the table directly instead of the global, so expected colours do not depend on the object
// the widgets take theirs from. The id must be in the table, because the lookup result is
// dereferenced at once.
QColor theme_colour(const char* theme, ThemeColour c) {
  return QColor::fromRgba(zz::model::find_theme(theme)->colour(c));
}

class Widgets : public FoundationUi {
 protected:
  // A failed ASSERT here returns from this helper only, and the calling test runs on. Events are
  // processed before returning so that work queued by the theme change is done when colours are
  // read.
  void use_theme(const char* theme) {
    ASSERT_TRUE(zz::ui::ThemeColors::instance()->applyTheme(QString::fromLatin1(theme)));
    QCoreApplication::processEvents();
  }
};

// ---- IconGlyph / IconButton ----

TEST_F(Widgets, IconButtonGlyphBoxIsCentredAndScaledFromTheIconSize) {
  load(R"(
Row {
    IconButton { objectName: "plain"; glyph: "\ue94b" }
    IconButton { objectName: "tab"; glyph: "\ue922"; size: 46; iconSize: 23 }
    IconButton { objectName: "small"; glyph: "\uf4b3"; roundedSet: true; size: 20; iconSize: 30 }
})");
  struct Case {
    const char* name;
    double size, icon;
  };
  // The last case has an icon larger than its button: the glyph box is 34.5 wide in a 20 wide
  // button, so centring has to give a negative x of -7.25.
  for (const Case& c : {Case{"plain", 40, 21}, Case{"tab", 46, 23}, Case{"small", 20, 30}}) {
    SCOPED_TRACE(c.name);
    QQuickItem* b = item(c.name);
    QQuickItem* g = part(b, "glyph");
    EXPECT_DOUBLE_EQ(b->width(), c.size);
    EXPECT_DOUBLE_EQ(b->height(), c.size);
    EXPECT_DOUBLE_EQ(b->property("radius").toDouble(), c.size / 2);
    EXPECT_NEAR(g->width(), 1.15 * c.icon, 1e-9);
    EXPECT_NEAR(g->x(), (c.size - 1.15 * c.icon) / 2, 1e-9);
    EXPECT_NEAR(g->y(), (c.size - g->height()) / 2, 1e-9);
    // The height follows the text's own implicit height, not the 1.15 factor used for the width,
    // which is why y is worked out from the measured height.
    EXPECT_DOUBLE_EQ(g->height(), g->property("implicitHeight").toDouble());
  }
  // The usual header button: 40 / 21 gives a 24.15 wide glyph at 7.925.
  EXPECT_NEAR(part(item("plain"), "glyph")->x(), 7.925, 1e-9);
}

TEST_F(Widgets, IconGlyphDrawsThroughTheIconTable) {
  load(R"(
Column {
    IconGlyph { objectName: "light"; glyph: "\ue922" }
    IconGlyph { objectName: "rounded"; glyph: "\uf4f4"; roundedSet: true }
    IconGlyph { objectName: "unknown"; glyph: "\ue000" }
    IconGlyph { objectName: "none" }
})");
  EXPECT_EQ(item("light")->property("font").value<QFont>().family().toStdString(), "Phosphor-Light");
  // value(0) yields 0 for an empty string, so a glyph that was not mapped fails the comparison
  // instead of reading past the end. The code point drawn differs from the one asked for: U+E922
  // comes out as U+E17E.
  EXPECT_EQ(item("light")->property("text").toString().toUcs4().value(0), 0xE17Eu);
  EXPECT_EQ(item("rounded")->property("font").value<QFont>().family().toStdString(), "Phosphor-Fill");
  // A code without an entry in the icon table draws nothing, the same as no glyph at all, rather
  // than passing the raw character on to the font.
  EXPECT_TRUE(item("unknown")->property("text").toString().isEmpty());
  EXPECT_TRUE(item("none")->property("text").toString().isEmpty());
  EXPECT_DOUBLE_EQ(item("none")->width(), 23);  // 1.15 x the default 20
  // A glyph is not read at all (a private-use character means nothing aloud; the button
  // around it answers for it); one that says something itself names itself.
  EXPECT_EQ(accessible(item("light")), nullptr);
}

TEST_F(Widgets, IconButtonColoursPerStateInTwoThemes) {
  load(R"(
Row {
    spacing: 10
    IconButton { objectName: "b"; glyph: "\ue94b" }
    IconButton { objectName: "custom"; glyph: "\ue94b"; iconColor: "#ff0000" }
})");
  struct Case {
    bool active, hovered;
    ThemeColour background;  // ignored when transparent
    bool transparent;
    ThemeColour glyph;
  };
  // Active outranks hovered: the last two rows expect identical colours. Hover on its own changes
  // the background and leaves the glyph colour as it was.
  const Case cases[] = {
      {false, false, ThemeColour::background, true, ThemeColour::text_secondary},
      {false, true, ThemeColour::hover, false, ThemeColour::text_secondary},
      {true, false, ThemeColour::control_background, false, ThemeColour::accent},
      {true, true, ThemeColour::control_background, false, ThemeColour::accent},
  };
  QQuickItem* b = item("b");
  for (const char* theme : {"light", "dark"}) {
    use_theme(theme);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(theme) + (c.active ? " active" : "") + (c.hovered ? " hovered" : ""));
      // One button serves all the cases, so both inputs are set each time and nothing carries over
      // from the case before.
      b->setProperty("active", c.active);
      hover(c.hovered ? b : nullptr);
      EXPECT_EQ(b->property("hovered").toBool(), c.hovered);
      const QColor bg = colour(b, "color");
      if (c.transparent) {
        // Only alpha is compared, since the red, green and blue of a fully transparent colour are
        // not seen.
        EXPECT_EQ(bg.alpha(), 0);
      } else {
        EXPECT_EQ(argb(bg), argb(theme_colour(theme, c.background)));
      }
      EXPECT_EQ(argb(colour(part(b, "glyph"), "color")), argb(theme_colour(theme, c.glyph)));
    }
  }
  // A custom icon colour is used while inactive only.
  QQuickItem* custom = item("custom");
  EXPECT_EQ(argb(colour(part(custom, "glyph"), "color")), "#ffff0000");
  custom->setProperty("active", true);
  // The theme is still dark here, because the loop above ended on it.
  EXPECT_EQ(argb(colour(part(custom, "glyph"), "color")), argb(theme_colour("dark", ThemeColour::accent)));
}

TEST_F(Widgets, IconButtonAnswersAsAButtonAndItsActionClicks) {
  load(R"(IconButton { objectName: "b"; glyph: "\ue94b"; accessibleLabel: "Поиск по сообщениям" })");
  QQuickItem* b = item("b");
  // One spy counts both routes, so the totals run on: 1 after the accessibility action, 2 after
  // the pointer click.
  QSignalSpy clicked(b, SIGNAL(clicked()));
  QAccessibleInterface* a = accessible(b);
  EXPECT_EQ(a->role(), QAccessible::Button);
  EXPECT_EQ(a->text(QAccessible::Name).toStdString(), "Поиск по сообщениям");
  EXPECT_EQ(a->childCount(), 0);  // the glyph inside is not read out
  ASSERT_NE(a->actionInterface(), nullptr);
  EXPECT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  press_action(b);
  EXPECT_EQ(clicked.count(), 1);
  click(b);
  EXPECT_EQ(clicked.count(), 2);
  EXPECT_EQ(part(b, "touch")->property("cursorShape").toInt(), int(Qt::PointingHandCursor));
}

// ---- TextButton ----

TEST_F(Widgets, TextButtonColourRulesFirstMatchWinsInTwoThemes) {
  load(R"(TextButton { objectName: "b"; text: "Сохранить" })");
  QQuickItem* b = item("b");
  // The expected background needs its own enum because the darkened accent is computed and has no
  // entry in ThemeColour.
  enum Bg { kBorder, kDanger, kAccentDarker, kAccent, kHover, kControl };
  struct Case {
    const char* what;
    bool enabled, primary, destructive, hovered;
    Bg background;
    ThemeColour label;
  };
  // The rows spell out the precedence: disabled, then destructive, then primary, then hovered. A
  // button that is destructive, primary and hovered therefore stays in the danger colour, and a
  // disabled one shows no hover. The label colour ignores hover altogether.
  const Case cases[] = {
      {"disabled destructive", false, true, true, false, kBorder, ThemeColour::text_muted},
      {"disabled plain hovered", false, false, false, true, kBorder, ThemeColour::text_muted},
      {"destructive", true, false, true, false, kDanger, ThemeColour::on_accent},
      {"destructive primary hovered", true, true, true, true, kDanger, ThemeColour::on_accent},
      {"primary hovered", true, true, false, true, kAccentDarker, ThemeColour::on_accent},
      {"primary", true, true, false, false, kAccent, ThemeColour::on_accent},
      {"plain hovered", true, false, false, true, kHover, ThemeColour::accent},
      {"plain", true, false, false, false, kControl, ThemeColour::accent},
  };
  for (const char* theme : {"light", "dark"}) {
    use_theme(theme);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(theme) + " " + c.what);
      b->setProperty("enabled", c.enabled);
      b->setProperty("primary", c.primary);
      b->setProperty("destructive", c.destructive);
      // The pointer leaves first, so a hovered case enters the button afresh after its properties
      // have changed instead of inheriting the hover of the previous row.
      hover(nullptr);
      if (c.hovered) hover(b);
      QColor want;
      switch (c.background) {
        case kBorder: want = theme_colour(theme, ThemeColour::border); break;
        case kDanger: want = theme_colour(theme, ThemeColour::danger); break;
        // The same darker(110) call that the theme test checks against a plain division of the HSV
        // value by 1.1.
        case kAccentDarker: want = theme_colour(theme, ThemeColour::accent).darker(110); break;
        case kAccent: want = theme_colour(theme, ThemeColour::accent); break;
        case kHover: want = theme_colour(theme, ThemeColour::hover); break;
        case kControl: want = theme_colour(theme, ThemeColour::control_background); break;
      }
      EXPECT_EQ(argb(colour(b, "color")), argb(want));
      EXPECT_EQ(argb(colour(part(b, "label"), "color")), argb(theme_colour(theme, c.label)));
    }
  }
}

TEST_F(Widgets, TextButtonIsAPillAroundItsLabelAndIgnoresClicksWhileDisabled) {
  load(R"(
Column {
    TextButton { objectName: "short"; text: "A" }
    TextButton { objectName: "long"; text: "Завершить все другие сеансы"; primary: false }
})");
  for (const char* name : {"short", "long"}) {
    QQuickItem* b = item(name);
    QQuickItem* label = part(b, "label");
    EXPECT_DOUBLE_EQ(b->height(), 38) << name;
    EXPECT_DOUBLE_EQ(b->property("radius").toDouble(), 19) << name;
    // The width is the label plus 32, that is 16 on either side once the label is centred, so each
    // button in the column keeps its own width.
    EXPECT_DOUBLE_EQ(b->width(), label->width() + 32) << name;
    // Half a pixel of slack allows for a label placed on a whole pixel when the spare width is
    // odd.
    EXPECT_NEAR(label->x(), (b->width() - label->width()) / 2, 0.5) << name;
    EXPECT_EQ(label->property("font").value<QFont>().weight(), QFont::Bold) << name;
  }
  QQuickItem* b = item("short");
  QSignalSpy clicked(b, SIGNAL(clicked()));
  EXPECT_EQ(accessible(b)->role(), QAccessible::Button);
  EXPECT_EQ(accessible(b)->text(QAccessible::Name).toStdString(), "A");
  EXPECT_EQ(accessible(part(b, "label"))->role(), QAccessible::StaticText);
  click(b);
  press_action(b);
  EXPECT_EQ(clicked.count(), 2);
  b->setProperty("enabled", false);
  // Both routes are tried again on the disabled button, and the count must stay at the 2 reached
  // while it was enabled.
  click(b);
  press_action(b);
  EXPECT_EQ(clicked.count(), 2);
}

// Keyboard: Tab stops at enabled buttons in tree order (a disabled one and one taken out of
// the order are passed over), Shift+Tab goes back, Space and Enter press, other keys and
// held-down repeats do not, and the ring in the theme's accent shows on the focused button
// only. A click with the pointer presses without taking the focus.
TEST_F(Widgets, TextButtonTakesTabFocusAndPressesOnSpaceAndEnter) {
  load(R"(
Column {
    spacing: 10
    TextButton { objectName: "first"; text: "Войти" }
    TextButton { objectName: "disabled"; text: "Отключена"; enabled: false }
    TextButton { objectName: "outside"; text: "Вне порядка"; activeFocusOnTab: false }
    TextButton { objectName: "last"; text: "Назад"; primary: false }
})");
  QQuickItem* first = item("first");
  QQuickItem* last = item("last");
  QQuickWindow* window = ui().window();
  // Gives an empty name when nothing has the focus, so a lost focus shows as a mismatch in the
  // comparison rather than a null dereference.
  auto focused = [&]() -> QString {
    QQuickItem* f = window->activeFocusItem();
    return f ? f->objectName() : QString();
  };
  // Settles after the key so that focus moves and signals are finished before anything is checked.
  auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(window, k, m);
    settle();
  };
  first->forceActiveFocus();
  settle();
  // Focus starts on "first", so the first Tab lands on "last" and the next one wraps round to
  // "first", passing over the two buttons between them.
  const char* const tab_order[] = {"last", "first", "last"};
  for (const char* next : tab_order) {
    key(Qt::Key_Tab);
    EXPECT_EQ(focused().toStdString(), next) << "Tab";
  }
  const char* const back_order[] = {"first", "last", "first"};
  for (const char* next : back_order) {
    // Qt reports Shift+Tab as its own key, Key_Backtab, with the shift modifier set. The walk
    // begins on "last", where the forward one ended, and finishes on "first", which the ring check
    // below relies on.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused().toStdString(), next) << "Shift+Tab";
  }

  // The ring: on the focused button only, in the accent of the current theme.
  for (const char* theme : {"light", "dark"}) {
    use_theme(theme);
    for (const char* name : {"first", "disabled", "outside", "last"}) {
      QQuickItem* ring = part(item(name), "focusRing");
      // The ring has to exist in unfocused and disabled buttons too; only its visibility depends
      // on the focus.
      ASSERT_NE(ring, nullptr) << name;
      EXPECT_EQ(ring->isVisible(), std::string(name) == "first") << theme << " " << name;
      // The colour sits in the grouped border property. QObject::property does not follow a dotted
      // path, so QQmlProperty reads it.
      EXPECT_EQ(argb(QQmlProperty::read(ring, QStringLiteral("border.color")).value<QColor>()),
                argb(theme_colour(theme, ThemeColour::accent)))
          << theme << " " << name;
    }
  }

  struct Press {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int clicks;
  };
  const Press presses[] = {
      {"Space", Qt::Key_Space, Qt::NoModifier, 1},
      {"Return", Qt::Key_Return, Qt::NoModifier, 1},
      {"Enter on the keypad", Qt::Key_Enter, Qt::KeypadModifier, 1},
      {"a letter", Qt::Key_A, Qt::NoModifier, 0},
      {"Escape", Qt::Key_Escape, Qt::NoModifier, 0},
  };
  for (const Press& p : presses) {
    // A new spy for each key starts from zero, so the expected numbers are clicks per key and not
    // running totals.
    QSignalSpy clicked(first, SIGNAL(clicked()));
    key(p.key, p.modifiers);
    EXPECT_EQ(clicked.count(), p.clicks) << p.what;
    // None of these keys may move the focus, otherwise the next one would go to a different
    // button.
    EXPECT_EQ(focused(), QStringLiteral("first")) << p.what;
  }

  // Holding a key down: the repeats press nothing more; Space clicks on its release.
  for (Qt::Key k : {Qt::Key_Space, Qt::Key_Return}) {
    QSignalSpy clicked(first, SIGNAL(clicked()));
    const QString text = k == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
    // keyClick sends a press and a release together, so a held key is built by hand: one press,
    // three presses flagged as auto-repeat, then the release. sendEvent delivers synchronously and
    // does not take ownership, which lets the events live on the stack.
    QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier, text, false);
    QCoreApplication::sendEvent(window, &down);
    // Return clicks on the press and Space waits for the release, so at this point the counts are
    // 1 and 0. After the release both must stand at 1.
    EXPECT_EQ(clicked.count(), k == Qt::Key_Space ? 0 : 1) << k;
    for (int i = 0; i < 3; ++i) {
      QKeyEvent repeat(QEvent::KeyPress, k, Qt::NoModifier, text, true);
      QCoreApplication::sendEvent(window, &repeat);
    }
    QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier, text, false);
    QCoreApplication::sendEvent(window, &up);
    settle();
    EXPECT_EQ(clicked.count(), 1) << k;
  }

  // A Space held while the focus moves on presses neither button.
  {
    QSignalSpy first_clicked(first, SIGNAL(clicked()));
    QSignalSpy last_clicked(last, SIGNAL(clicked()));
    // Press and release are sent apart so that the Tab falls between them. The release then
    // reaches "last", which never saw the press, while "first" has lost the focus it needs to
    // finish its click.
    QTest::keyPress(window, Qt::Key_Space);
    key(Qt::Key_Tab);
    QTest::keyRelease(window, Qt::Key_Space);
    settle();
    EXPECT_EQ(focused(), QStringLiteral("last"));
    EXPECT_EQ(first_clicked.count() + last_clicked.count(), 0);
  }

  // A button disabled under the focus loses it, and keys no longer press it.
  {
    // "last" holds the focus left by the block above, which is what makes disabling it a test of
    // losing focus.
    last->setProperty("enabled", false);
    settle();
    EXPECT_FALSE(last->hasActiveFocus());
    QSignalSpy clicked(last, SIGNAL(clicked()));
    key(Qt::Key_Space);
    key(Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 0);
    // Enabled again because the pointer check below clicks this same button.
    last->setProperty("enabled", true);
  }

  // The pointer presses without moving the focus.
  first->forceActiveFocus();
  settle();
  QSignalSpy clicked(last, SIGNAL(clicked()));
  click(last);
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_EQ(focused(), QStringLiteral("first"));
  EXPECT_FALSE(part(last, "focusRing")->isVisible());
}

// ---- Avatar ----

TEST_F(Widgets, AvatarPartsExistByTheirConditions) {
  load(R"(Avatar { objectName: "a"; initials: "ЮК" })");
  QQuickItem* a = item("a");
  struct Case {
    bool has_photo, online;
  };
  // The four combinations run on one avatar, so its parts have to appear and disappear as the
  // properties change, not just at creation.
  for (const Case& c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(std::string(c.has_photo ? "photo" : "initials") + (c.online ? " online" : ""));
    a->setProperty("hasPhoto", c.has_photo);
    a->setProperty("online", c.online);
    EXPECT_EQ(effectively_visible(part(a, "initials")), !c.has_photo);
    EXPECT_EQ(effectively_visible(part(a, "photo")), c.has_photo);
    EXPECT_EQ(effectively_visible(part(a, "onlineDot")), c.online);
    // Drawing order: initials, photo, dot on top.
    const QList<QQuickItem*> kids = a->childItems();
    // Siblings of equal z are painted in child order, so a higher index lies on top. indexOf gives
    // -1 for an item that is not a direct child, so a missing photo or dot fails these
    // comparisons: both must stay in the tree even while hidden.
    EXPECT_LT(kids.indexOf(part(a, "initials")), kids.indexOf(part(a, "photo")));
    EXPECT_LT(kids.indexOf(part(a, "photo")), kids.indexOf(part(a, "onlineDot")));
  }
}

TEST_F(Widgets, AvatarScalesWithItsSize) {
  load(R"(
Row {
    Avatar { objectName: "a40"; initials: "Ю"; online: true }
    Avatar { objectName: "a32"; initials: "Ю"; online: true; size: 32 }
    Avatar { objectName: "a96"; initials: "Ю"; online: true; size: 96 }
})");
  // The dot is 0.28 of the size and flush with the bottom right corner of the bounding square: at
  // size 40 it is 11.2 wide and sits at 28.8.
  for (const auto& [name, size] : {std::pair{"a40", 40.0}, std::pair{"a32", 32.0}, std::pair{"a96", 96.0}}) {
    SCOPED_TRACE(name);
    QQuickItem* a = item(name);
    QQuickItem* dot = part(a, "onlineDot");
    QQuickItem* initials = part(a, "initials");
    EXPECT_DOUBLE_EQ(a->width(), size);
    EXPECT_DOUBLE_EQ(a->property("radius").toDouble(), size / 2);
    EXPECT_NEAR(dot->width(), size * 0.28, 1e-9);
    EXPECT_NEAR(dot->x(), size - size * 0.28, 1e-9);
    EXPECT_NEAR(dot->y(), size - size * 0.28, 1e-9);
    EXPECT_NEAR(dot->property("radius").toDouble(), size * 0.14, 1e-9);
    // Font pixel sizes are whole numbers, so the 0.4 share is rounded: 40 gives 16, 32 gives 13
    // (from 12.8) and 96 gives 38 (from 38.4).
    EXPECT_EQ(initials->property("font").value<QFont>().pixelSize(), qRound(size * 0.4));
    EXPECT_NEAR(initials->x(), (size - initials->width()) / 2, 1e-9);
    EXPECT_NEAR(initials->y(), (size - initials->height()) / 2, 1e-9);
  }
  EXPECT_NEAR(part(item("a32"), "onlineDot")->x(), 23.04, 1e-9);
  EXPECT_NEAR(part(item("a32"), "onlineDot")->width(), 8.96, 1e-9);
}

TEST_F(Widgets, AvatarColoursFollowTheThemeButTheDotStaysGreen) {
  load(R"(Avatar { objectName: "a"; initials: "Ю"; online: true })");
  QQuickItem* a = item("a");
  for (const char* theme : {"light", "dark"}) {
    SCOPED_TRACE(theme);
    use_theme(theme);
    // The previous theme's pass ended with the photo on, so the flag is reset before the accent
    // fill is checked.
    a->setProperty("hasPhoto", false);
    EXPECT_EQ(argb(colour(a, "color")), argb(theme_colour(theme, ThemeColour::accent)));
    EXPECT_EQ(argb(colour(part(a, "initials"), "color")), argb(theme_colour(theme, ThemeColour::on_accent)));
    // The border is a grouped property and arrives as an object of its own, from which colour and
    // width are read.
    QObject* border = part(a, "onlineDot")->property("border").value<QObject*>();
    EXPECT_EQ(argb(colour(border, "color")), argb(theme_colour(theme, ThemeColour::nav_background)));
    EXPECT_DOUBLE_EQ(border->property("width").toDouble(), 2);
    // A literal instead of a table colour, because the dot must be the same in both themes while
    // the ring around it follows the navigation background.
    EXPECT_EQ(argb(colour(part(a, "onlineDot"), "color")), "#ff3aa55d");
    a->setProperty("hasPhoto", true);
    // With a photo the accent fill turns transparent, so no accent shows where the photo does not
    // cover the square.
    EXPECT_EQ(colour(a, "color").alpha(), 0);
  }
  // The initials answer as text labelled with themselves; empty initials give an empty label.
  a->setProperty("hasPhoto", false);
  EXPECT_EQ(accessible(part(a, "initials"))->role(), QAccessible::StaticText);
  EXPECT_EQ(accessible(part(a, "initials"))->text(QAccessible::Name).toStdString(), "Ю");
}

// The photo is drawn from the picture store, masked to the circle: the corners of the square
// show what lies beneath, the middle shows the photo, and the edge is smoothed.
TEST_F(Widgets, AvatarPhotoIsMaskedToTheCircle) {
  QImage red(120, 80, QImage::Format_ARGB32);  // not square: the middle is cut out
  red.fill(QColor(220, 20, 20));
  // The picture goes into the store before the avatar is loaded, under the same key that the photo
  // property names.
  zz::ui::ImageStore::instance().put(QStringLiteral("test:avatar-red"), red);
  load(R"(
Rectangle {
    color: "#00ff00"
    Avatar { objectName: "a"; x: 10; y: 10; size: 60; hasPhoto: true; photo: "test:avatar-red" }
})",
       {100, 100});
  QQuickItem* photo = part(item("a"), "photo");
  // The photo need not be ready straight after loading. Without this wait the screenshot could be
  // taken before it is drawn.
  ASSERT_TRUE(QmlHarness::wait_until([&] { return photo->property("ready").toBool(); }));
  const QImage shot = ui().screenshot(QStringLiteral("foundation-avatar-photo"));
  // The avatar covers 10 to 70 on both axes, so its centre is (40, 40) and its radius 30. The
  // point (11, 11) is about 41 from the centre: inside the square but outside the circle.
  const QColor corner = shot.pixelColor(11, 11);
  const QColor middle = shot.pixelColor(40, 40);
  EXPECT_EQ(corner, QColor("#00ff00"));
  EXPECT_EQ(middle, QColor(220, 20, 20));
  // Somewhere on the rim a pixel is a blend of the two: an anti-aliased edge.
  bool blended = false;
  // Walks the diagonal from the square's corner to the centre. It crosses the rim near 40 - 30 /
  // 1.414, about 18.8, so the smoothed pixel is expected around 18 or 19.
  for (int x = 10; x < 40 && !blended; ++x) {
    const QColor c = shot.pixelColor(x, x);
    // The bounds are strict and leave out both pure colours: the backdrop has red 0 and green 255,
    // the photo red 220 and green 20. Only a mixture passes.
    blended = c.red() > 20 && c.red() < 200 && c.green() > 20 && c.green() < 235;
  }
  EXPECT_TRUE(blended);
  // Removing the picture must reach the item already on screen and drop its ready flag. It also
  // keeps the test picture out of the shared store for later tests.
  zz::ui::ImageStore::instance().remove(QStringLiteral("test:avatar-red"));
  ASSERT_TRUE(QmlHarness::wait_until([&] { return !photo->property("ready").toBool(); }));
}

// ---- MenuRow ----

TEST_F(Widgets, MenuRowGeometryAndLongLabels) {
  load(R"(
Column {
    width: 250
    MenuRow { objectName: "row"; width: 250; text: "Очистить историю"; glyph: "\uf130"; roundedSet: true }
    MenuRow { objectName: "empty"; glyph: "\ue925" }
    MenuRow { objectName: "long"; width: 120; text: "Очень длинная строка меню, которая не помещается" }
})");
  QQuickItem* row = item("row");
  QQuickItem* glyph = part(row, "glyph");
  QQuickItem* label = part(row, "label");
  EXPECT_DOUBLE_EQ(row->height(), 36);
  EXPECT_DOUBLE_EQ(row->property("radius").toDouble(), 8);
  EXPECT_DOUBLE_EQ(glyph->x(), 10);
  // The glyph box is 1.15 times the icon size of 17, which is 19.55. With 10 before it and 10
  // after it the label starts at 39.55.
  EXPECT_NEAR(glyph->width(), 19.55, 1e-9);
  EXPECT_DOUBLE_EQ(glyph->height(), 36);
  EXPECT_EQ(glyph->property("font").value<QFont>().pixelSize(), 17);
  EXPECT_NEAR(label->x(), 39.55, 1e-9);
  // The label takes all the remaining width up to the row's right edge, here 210.45, with no
  // padding after it.
  EXPECT_NEAR(label->width(), 250 - 39.55, 1e-9);
  EXPECT_DOUBLE_EQ(label->height(), 36);
  EXPECT_EQ(label->property("font").value<QFont>().pixelSize(), 14);

  QQuickItem* empty = item("empty");
  EXPECT_DOUBLE_EQ(empty->height(), 36);
  // No width is set on this row, so it sizes itself and must still have room for the glyph and
  // both gaps even though the label is empty.
  EXPECT_GE(empty->width(), 39.55);
  EXPECT_EQ(accessible(empty)->text(QAccessible::Name).toStdString(), "");

  QQuickItem* long_label = part(item("long"), "label");
  EXPECT_EQ(long_label->property("lineCount").toInt(), 1);
  // The label has 80.45 to itself and needs more, yet it stays on one line and is not elided: the
  // text simply runs past its width.
  EXPECT_GT(long_label->property("implicitWidth").toDouble(), long_label->width());
  EXPECT_FALSE(long_label->property("truncated").toBool());
}

TEST_F(Widgets, MenuRowColoursHoverAndDangerFollowTheThemeLive) {
  load(R"(
Column {
    MenuRow { objectName: "plain"; width: 200; text: "Закрепить чат"; glyph: "\uf4ea"; roundedSet: true }
    MenuRow { objectName: "danger"; width: 200; text: "Удалить чат"; glyph: "\ue925"; destructive: true }
})");
  struct Case {
    const char* name;
    ThemeColour glyph, label;
  };
  // Destructive colours both glyph and label with danger, while a plain row uses two different
  // colours. The hover background is the same for both kinds.
  const Case cases[] = {{"plain", ThemeColour::text_secondary, ThemeColour::text},
                        {"danger", ThemeColour::danger, ThemeColour::danger}};
  // The menu stays open across the theme switch: the rows recolour in place.
  for (const char* theme : {"light", "dark"}) {
    use_theme(theme);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(theme) + " " + c.name);
      QQuickItem* row = item(c.name);
      EXPECT_EQ(argb(colour(part(row, "glyph"), "color")), argb(theme_colour(theme, c.glyph)));
      EXPECT_EQ(argb(colour(part(row, "label"), "color")), argb(theme_colour(theme, c.label)));
      hover(row);
      EXPECT_EQ(argb(colour(row, "color")), argb(theme_colour(theme, ThemeColour::hover)));
      // Takes the pointer away again, so the transparent rest state is checked and the next row
      // starts without a hover.
      hover(nullptr);
      EXPECT_EQ(colour(row, "color").alpha(), 0);
    }
  }
}

TEST_F(Widgets, MenuRowAnswersAsAButtonAndClicksOncePerAction) {
  load(R"(MenuRow { objectName: "row"; width: 200; text: "Ответить"; glyph: "\ue937" })");
  QQuickItem* row = item("row");
  QSignalSpy clicked(row, SIGNAL(clicked()));
  EXPECT_EQ(accessible(row)->role(), QAccessible::Button);
  EXPECT_EQ(accessible(row)->text(QAccessible::Name).toStdString(), "Ответить");
  EXPECT_EQ(accessible(part(row, "label"))->role(), QAccessible::StaticText);
  EXPECT_EQ(accessible(part(row, "label"))->text(QAccessible::Name).toStdString(), "Ответить");
  EXPECT_EQ(accessible(part(row, "glyph")), nullptr);
  press_action(row);
  EXPECT_EQ(clicked.count(), 1);
  // With a corner radius of 8 the point (2, 2) lies about 8.5 from the corner's centre, just
  // outside the rounded shape. It must click all the same.
  click(row, {2, 2});
  EXPECT_EQ(clicked.count(), 2);
}

// ---- PlayButton ----

TEST_F(Widgets, PlayButtonShowsBusyMarkOrGlyphAndLabelsByPlaying) {
  load(R"(PlayButton { objectName: "p" })");
  QQuickItem* p = item("p");
  QQuickItem* glyph = part(p, "playGlyph");
  struct Case {
    bool busy, playing;
    // Zero in the busy rows is a filler: the glyph is hidden then and its character is not
    // compared.
    char32_t code;
    const char* label;
  };
  const Case cases[] = {
      {false, false, 0xF4F4, "Воспроизвести"},
      {false, true, 0xF4C3, "Остановить"},
      {true, false, 0, "Воспроизвести"},
      {true, true, 0, "Остановить"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.busy ? "busy " : "") + (c.playing ? "playing" : "stopped"));
    p->setProperty("busy", c.busy);
    p->setProperty("playing", c.playing);
    EXPECT_EQ(effectively_visible(part(p, "busyMark")), c.busy);
    EXPECT_EQ(effectively_visible(glyph), !c.busy);
    if (!c.busy) {
      // The length of 1 is needed because the code is a single character with no terminator after
      // it.
      EXPECT_EQ(glyph->property("glyph").toString(), QString::fromUcs4(&c.code, 1));
    }
    // The label depends on playing alone, so a busy button still says what pressing it would do.
    EXPECT_EQ(accessible(p)->text(QAccessible::Name).toStdString(), c.label);
    EXPECT_EQ(accessible(p)->role(), QAccessible::Button);
  }
  // The glyph part is the same item throughout: playing only swaps its character.
  EXPECT_EQ(part(p, "playGlyph"), glyph);
  EXPECT_EQ(part(p, "busyMark")->property("text").toString(), QStringLiteral("\u2026"));
}

TEST_F(Widgets, PlayButtonSizesAndTheWholeSquareIsClickable) {
  load(R"(
Row {
    PlayButton { objectName: "voice" }
    PlayButton { objectName: "video"; size: 54; colour: "#99000000"; glyphColor: "white" }
})");
  for (const auto& [name, size] : {std::pair{"voice", 42.0}, std::pair{"video", 54.0}}) {
    SCOPED_TRACE(name);
    QQuickItem* p = item(name);
    QQuickItem* glyph = part(p, "playGlyph");
    EXPECT_DOUBLE_EQ(p->width(), size);
    EXPECT_DOUBLE_EQ(p->property("radius").toDouble(), size / 2);
    // The icon is 0.45 of the button and its box 1.15 times that: 21.735 for 42 and 27.945 for 54.
    // The box uses the unrounded icon size, while the font below rounds it to 19 and 24.
    EXPECT_NEAR(glyph->width(), size * 0.45 * 1.15, 1e-9);
    EXPECT_NEAR(glyph->x(), (size - glyph->width()) / 2, 1e-9);
    EXPECT_EQ(glyph->property("font").value<QFont>().pixelSize(), qRound(size * 0.45));
    EXPECT_EQ(part(p, "busyMark")->property("font").value<QFont>().pixelSize(), qRound(size * 0.4));
    // The spy is made inside the loop, so the 3 clicks are counted per button: two opposite
    // corners and one accessibility action.
    QSignalSpy clicked(p, SIGNAL(clicked()));
    click(p, {1, 1});  // a corner outside the circle
    click(p, {size - 1, size - 1});
    press_action(p);
    EXPECT_EQ(clicked.count(), 3);
  }
  // Eight-digit colours put alpha first, so this is black at alpha 0x99, and the explicit fill
  // replaces the accent.
  EXPECT_EQ(argb(colour(item("video"), "color")), "#99000000");
  // The default fill is the accent; the play glyph is white in every theme, the busy mark
  // in the colour meant to be read on the accent.
  use_theme("dark");
  EXPECT_EQ(argb(colour(item("voice"), "color")), argb(theme_colour("dark", ThemeColour::accent)));
  EXPECT_EQ(argb(colour(part(item("voice"), "playGlyph"), "color")), "#ffffffff");
  EXPECT_EQ(argb(colour(part(item("voice"), "busyMark"), "color")),
            argb(theme_colour("dark", ThemeColour::on_accent)));
}

// ---- Accessibility helpers ----

TEST_F(Widgets, ToggleSwitchAnswersLabelAndCheckedAndAsksToFlip) {
  load(R"(
ToggleSwitch {
    objectName: "s"; label: "Звук уведомлений"
    onToggled: (wanted) => checked = wanted
})");
  QQuickItem* s = item("s");
  // The handler in the QML above writes the wanted value back to checked. The switch itself only
  // emits the request, so without that handler its state would not move.
  QSignalSpy toggled(s, SIGNAL(toggled(bool)));
  QAccessibleInterface* a = accessible(s);
  EXPECT_EQ(a->role(), QAccessible::CheckBox);
  EXPECT_EQ(a->text(QAccessible::Name).toStdString(), "Звук уведомлений");
  EXPECT_TRUE(a->state().checkable);
  EXPECT_FALSE(a->state().checked);
  press_action(s);
  // An ASSERT, because the next line indexes the first recorded signal. Its argument is the state
  // asked for, the opposite of the current one.
  ASSERT_EQ(toggled.count(), 1);
  EXPECT_TRUE(toggled.at(0).at(0).toBool());
  // The interface was fetched before the flip, so it has to answer from the live state and not
  // from a copy taken earlier.
  EXPECT_TRUE(a->state().checked);
  click(s);
  EXPECT_FALSE(s->property("checked").toBool());
  s->setProperty("enabled", false);
  click(s);
  press_action(s);
  // The total of 2 is the action and the click made while enabled; the two attempts after
  // disabling add nothing.
  EXPECT_EQ(toggled.count(), 2);
}

TEST_F(Widgets, ToggleSwitchDoesNotFlipItself) {
  load(R"(ToggleSwitch { objectName: "s"; label: "Уведомления" })");
  QQuickItem* s = item("s");
  click(s);
  // No handler is attached here, so the request goes unanswered and both the property and the
  // accessibility state stay off.
  EXPECT_FALSE(s->property("checked").toBool());
  EXPECT_FALSE(accessible(s)->state().checked);
}

TEST_F(Widgets, TextLabelShowsMarkupAsPlainText) {
  load(R"(
Column {
    TextLabel { id: t; objectName: "t"; text: "<b>Имя</b>&lt;" }
    Text { objectName: "rich"; text: "<b>Имя</b>&lt;"; textFormat: Text.RichText; font: t.font }
})");
  QQuickItem* t = item("t");
  EXPECT_EQ(t->property("textFormat").toInt(), int(0));  // Text.PlainText
  EXPECT_EQ(accessible(t)->role(), QAccessible::StaticText);
  EXPECT_EQ(accessible(t)->text(QAccessible::Name).toStdString(), "<b>Имя</b>&lt;");
  // Drawn as typed: the tags and the reference take room as characters.
  EXPECT_GT(t->property("implicitWidth").toDouble(), 2 * item("rich")->property("implicitWidth").toDouble());
}

TEST_F(Widgets, MainWindowLabelsFollowTheWindowState) {
  // Each label is bound to a string property of the root, so the C++ side can read the results by
  // name without building the main window.
  load(R"(
Item {
    property string ownEmpty: WindowLabels.ownProfile("")
    property string ownNamed: WindowLabels.ownProfile("Юля")
    property string title: WindowLabels.chatTitleBlock("Команда")
    property string emojiOpen: WindowLabels.emojiButton(true)
    property string emojiClosed: WindowLabels.emojiButton(false)
    property string sendEmpty: WindowLabels.sendButton(true, false)
    property string sendEditing: WindowLabels.sendButton(false, true)
    property string sendText: WindowLabels.sendButton(false, false)
    property string tabs: WindowLabels.tabLabels.join("|")
})");
  QObject* r = ui().root();
  // An empty name keeps the prefix with its trailing space. The emoji label names what a press
  // will do, not the current state, and the joined tabs check the order along with the words.
  const std::pair<const char*, const char*> cases[] = {
      {"ownEmpty", "Мой профиль: "},
      {"ownNamed", "Мой профиль: Юля"},
      {"title", "Профиль: Команда"},
      {"emojiOpen", "Скрыть эмодзи и стикеры"},
      {"emojiClosed", "Эмодзи и стикеры"},
      {"sendEmpty", "Записать голосовое"},
      {"sendEditing", "Сохранить"},
      {"sendText", "Отправить"},
      {"tabs", "Чаты|Контакты|Звонки|Настройки"},
  };
  for (const auto& [prop, want] : cases) EXPECT_EQ(r->property(prop).toString().toStdString(), want) << prop;
}

}  // namespace
}  // namespace zz::test

namespace zz::test {
namespace {

// A fixture's window goes with its harness: a Window root left running would animate and
// fire its connections into the next test's (or a finished test's) locals.
TEST(QmlHarness, TheRootGoesWithTheHarness) {
  // A Window is its own root, whereas an Item needs a window to be shown in. The harness must
  // clean up in both arrangements.
  const struct {
    const char* what;
    QByteArray qml;
  } cases[] = {
      {"window", "import QtQuick\nWindow { width: 100; height: 100 }"},
      {"item", "import QtQuick\nItem { width: 100; height: 100 }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // QPointer turns null when its object is destroyed. Both are declared outside the inner block
    // so that they outlive the harness and can be asked afterwards.
    QPointer<QObject> root;
    QPointer<QQuickWindow> window;
    {
      QmlHarness h;
      ASSERT_TRUE(h.load_text(c.qml)) << h.errors().toStdString();
      root = h.root();
      window = h.window();
      // Both must be set at this point, otherwise the null checks after the block would pass
      // without anything having been destroyed.
      ASSERT_TRUE(root && window);
    }
    EXPECT_TRUE(root.isNull());
    EXPECT_TRUE(window.isNull());
  }
}

}  // namespace
}  // namespace zz::test
