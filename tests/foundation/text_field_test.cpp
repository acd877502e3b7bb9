// The text field: its conditional buttons, keyboard behaviour, accessibility answers and
// colours, on a live offscreen window.

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

#include "fixture.h"

namespace zz::test {
namespace {

// Two fields, so the focus can leave the one under test.
const QByteArray kTwoFields = R"(
Item {
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10
        TextField { objectName: "field"; placeholderText: "Почта" }
        TextField { objectName: "other" }
        Item { Layout.fillHeight: true }
    }
}
)";

class TextFieldTest : public FoundationUi {
 protected:
  void SetUp() override {
    load(kTwoFields);
    field = item("field");
    other = item("other");
    input = part(field, "input");
    ASSERT_NE(input, nullptr);
    edited = std::make_unique<QSignalSpy>(field, SIGNAL(edited(QString)));
    accepted = std::make_unique<QSignalSpy>(field, SIGNAL(accepted(QString)));
  }
  QStringList edits() const {
    QStringList out;
    for (const QList<QVariant>& call : *edited) out << call.at(0).toString();
    return out;
  }
  void focus(QQuickItem* f) {
    f->forceActiveFocus();
    settle();
  }
  bool clear_shown() { return effectively_visible(part(field, "clearButton")); }
  bool reveal_shown() { return effectively_visible(part(field, "revealButton")); }

  QQuickItem* field = nullptr;
  QQuickItem* other = nullptr;
  QQuickItem* input = nullptr;
  std::unique_ptr<QSignalSpy> edited;
  std::unique_ptr<QSignalSpy> accepted;
};

TEST_F(TextFieldTest, ButtonsAppearOnlyUnderTheirConditions) {
  struct Case {
    const char* what;
    const char* text;
    int input_type;
    bool enabled, read_only, focused;
    bool clear, reveal;
  };
  const Case cases[] = {
      {"empty, focused", "", 0, true, false, true, false, false},
      {"text, focused", "a", 0, true, false, true, true, false},
      {"text, not focused", "a", 0, true, false, false, false, false},
      {"read-only", "a", 0, true, true, true, false, false},
      {"disabled", "a", 0, false, false, true, false, false},
      {"password, focused", "a", 1, true, false, true, false, true},
      {"empty password", "", 1, true, false, true, false, false},
      {"password, not focused", "a", 1, true, false, false, false, false},
      {"read-only password", "a", 1, true, true, true, false, true},
  };
  const qreal full_width = input->width();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    focus(other);
    field->setProperty("inputType", c.input_type);
    field->setProperty("readOnly", c.read_only);
    field->setProperty("enabled", c.enabled);
    field->setProperty("text", QString::fromUtf8(c.text));
    if (c.focused) focus(field);
    settle();
    EXPECT_EQ(field->property("hasFocus").toBool(), c.focused && c.enabled);
    EXPECT_EQ(clear_shown(), c.clear);
    EXPECT_EQ(reveal_shown(), c.reveal);
    // A shown button takes a 16 px cell from the input; a hidden one takes nothing.
    const int buttons = int(c.clear) + int(c.reveal);
    EXPECT_DOUBLE_EQ(input->width(), full_width - 16 * buttons);
    if (c.clear) {
      EXPECT_DOUBLE_EQ(part(field, "clearButton")->width(), 16);
    }
  }
  EXPECT_TRUE(edited->isEmpty()) << "setting the text from outside is not an edit";
}

TEST_F(TextFieldTest, TypingEditsInPlaceAndEnterAccepts) {
  focus(field);
  type("ac");
  QTest::keyClick(ui().window(), Qt::Key_Left);
  type("b");
  EXPECT_EQ(field->property("text").toString().toStdString(), "abc");
  EXPECT_EQ(edits(), (QStringList{"a", "ac", "abc"}));
  QTest::keyClick(ui().window(), Qt::Key_Backspace);  // the caret is after "b"
  EXPECT_EQ(field->property("text").toString().toStdString(), "ac");
  QTest::keyClick(ui().window(), Qt::Key_Return);
  ASSERT_EQ(accepted->count(), 1);
  EXPECT_EQ(accepted->at(0).at(0).toString().toStdString(), "ac");
  EXPECT_EQ(edits().size(), 4);
  // The owner setting the text is no edit; typing after it continues from the new text.
  field->setProperty("text", QStringLiteral("xy"));
  EXPECT_EQ(edits().size(), 4);
  EXPECT_EQ(input->property("text").toString().toStdString(), "xy");
  QTest::keyClick(ui().window(), Qt::Key_End);
  type("z");
  EXPECT_EQ(edits().last().toStdString(), "xyz");
}

// By keys a field and its buttons are one stop: Right at the end of the text reaches the
// clear button (or a password's reveal button), Left goes back to the text; Space on the
// clear button empties the field as a click does and gives the text the focus; Enter on the
// reveal button shows the password. Tab goes past the buttons to the next field. A button
// with the focus wears the ring and is a button to a screen reader.
TEST_F(TextFieldTest, ButtonsByKeys) {
  QQuickWindow* w = ui().window();
  const auto key = [&](Qt::Key k) {
    QTest::keyClick(w, k);
    settle();
  };
  const auto ringed = [&](QQuickItem* button) {
    QQuickItem* ring = part(button, "focusRing");
    return ring && ring->isVisible();
  };
  focus(field);
  type("ab");
  key(Qt::Key_Left);
  key(Qt::Key_Right);
  ASSERT_EQ(w->activeFocusItem(), input) << "Right inside the text moves the caret";
  key(Qt::Key_Right);
  QQuickItem* clear = part(field, "clearButton");
  ASSERT_EQ(w->activeFocusItem(), clear);
  EXPECT_TRUE(clear_shown());
  EXPECT_TRUE(ringed(clear));
  EXPECT_EQ(accessible(clear)->role(), QAccessible::Button);
  EXPECT_EQ(accessible(clear)->text(QAccessible::Name), QStringLiteral("Очистить"));
  EXPECT_EQ(field->property("fieldState").toInt(), 2) << "the field still shows it holds the focus";
  key(Qt::Key_Left);
  EXPECT_EQ(w->activeFocusItem(), input);
  key(Qt::Key_Right);
  ASSERT_EQ(w->activeFocusItem(), clear);
  key(Qt::Key_Space);
  EXPECT_EQ(field->property("text").toString(), QString());
  EXPECT_EQ(edits().last(), QString());
  EXPECT_EQ(w->activeFocusItem(), input);

  type("c");
  key(Qt::Key_Tab);
  EXPECT_TRUE(other->hasActiveFocus()) << "the buttons are no Tab stops of their own";

  field->setProperty("inputType", 1);
  focus(field);
  key(Qt::Key_End);
  key(Qt::Key_Right);
  QQuickItem* reveal = part(field, "revealButton");
  ASSERT_EQ(w->activeFocusItem(), reveal);
  EXPECT_TRUE(ringed(reveal));
  EXPECT_EQ(accessible(reveal)->role(), QAccessible::Button);
  key(Qt::Key_Return);
  EXPECT_TRUE(field->property("passwordVisible").toBool());
  EXPECT_EQ(w->activeFocusItem(), reveal);
  key(Qt::Key_Left);
  EXPECT_EQ(w->activeFocusItem(), input);
  EXPECT_TRUE(field->property("passwordVisible").toBool()) << "still in the field";
}

// A field whose button had the focus when the focus left is entered again in its text, by Tab
// as by Shift+Tab: what is typed next goes into the text, and Enter accepts it (it neither
// empties the field nor shows the password). Another window taking the focus for a while is
// no leaving: the button still has it when the window is back.
TEST_F(TextFieldTest, EnteredByTabTheFocusIsInTheText) {
  QQuickWindow* w = ui().window();
  const auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(w, k, m);
    settle();
  };
  struct Case {
    const char* what;
    int input_type;
    const char* button;
    bool back;  // entered by Shift+Tab
  };
  const Case cases[] = {
      {"plain, Tab", 0, "clearButton", false},
      {"plain, Shift+Tab", 0, "clearButton", true},
      {"password, Tab", 1, "revealButton", false},
      {"password, Shift+Tab", 1, "revealButton", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    focus(other);
    field->setProperty("inputType", c.input_type);
    field->setProperty("text", QStringLiteral("ab"));
    accepted->clear();
    focus(field);
    key(Qt::Key_End);
    key(Qt::Key_Right);
    ASSERT_EQ(w->activeFocusItem(), part(field, c.button));
    key(Qt::Key_Tab);
    ASSERT_TRUE(other->hasActiveFocus());
    // Two fields: Tab from the second goes round to the first, Shift+Tab back to it.
    key(c.back ? Qt::Key_Backtab : Qt::Key_Tab, c.back ? Qt::ShiftModifier : Qt::NoModifier);
    EXPECT_EQ(w->activeFocusItem(), input)
        << (w->activeFocusItem() ? w->activeFocusItem()->objectName().toStdString() : std::string("nothing"));
    type("c");
    EXPECT_EQ(field->property("text").toString().toStdString(), "abc");
    key(Qt::Key_Return);
    EXPECT_EQ(accepted->count(), 1);
    EXPECT_EQ(field->property("text").toString().toStdString(), "abc");
    EXPECT_FALSE(field->property("passwordVisible").toBool());
  }

  field->setProperty("inputType", 0);
  focus(field);
  key(Qt::Key_End);
  key(Qt::Key_Right);
  QQuickItem* clear = part(field, "clearButton");
  ASSERT_EQ(w->activeFocusItem(), clear);
  QWindow elsewhere;
  elsewhere.resize(40, 40);
  elsewhere.show();
  elsewhere.requestActivate();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isActive(); }));
  settle();
  elsewhere.hide();
  w->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  settle();
  EXPECT_EQ(w->activeFocusItem(), clear);
}

// The caret blinks while the user types, then stays lit: after its timeout (shortened here)
// nothing more is drawn in a field left alone, and typing or moving the caret wakes it again.
// A field without the focus shows no caret.
TEST_F(TextFieldTest, CaretStopsBlinkingWhenLeftAlone) {
  focus(field);
  QQuickItem* caret = part(input, "caret");
  ASSERT_NE(caret, nullptr);
  caret->setProperty("blinkTimeout", 400);
  type("a");
  EXPECT_TRUE(caret->property("blinking").toBool());
  ASSERT_TRUE(QmlHarness::wait_until([&] { return !caret->property("blinking").toBool(); }, 5000));
  EXPECT_TRUE(caret->isVisible()) << "a caret at rest stays lit";
  QTest::keyClick(ui().window(), Qt::Key_Left);
  EXPECT_TRUE(caret->property("blinking").toBool());
  ASSERT_TRUE(QmlHarness::wait_until([&] { return !caret->property("blinking").toBool(); }, 5000));
  focus(other);
  EXPECT_FALSE(caret->isVisible());
  EXPECT_FALSE(caret->property("blinking").toBool());
}

TEST_F(TextFieldTest, CutPasteAndUndoAreEdits) {
  focus(field);
  type("hello");
  edited->clear();
  QTest::keyClick(ui().window(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(ui().window(), Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(edits(), QStringList{""});
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "hello");
  QGuiApplication::clipboard()->setText(QStringLiteral("мир"));
  QTest::keyClick(ui().window(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(edits().last().toStdString(), "мир");
  QTest::keyClick(ui().window(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(edits().last().toStdString(), "");
  EXPECT_EQ(field->property("text").toString().toStdString(), "");
}

// The keys step over whole characters as a person sees them, in a plain field and a masked one
// alike (a password's mask has one dot per UTF-16 unit, and the input's own keys stepped over
// one dot: Delete before an emoji left half of it in the text): (plain, masked) x (a character
// outside the basic plane, a family joined by zero-width joiners, a flag, a skin tone, a letter
// with a combining mark) x (Delete before it, BackSpace after it, Right and Left over it, the
// same with Shift) -> the text, the caret and the selection. A deletion is one edit, heard by
// the owner and undone whole.
TEST_F(TextFieldTest, KeysStepOverWholeCharacters) {
  const char* const characters[] = {"😀", "👨\u200d👩\u200d👧", "🇷🇺", "👍🏽", "e\u0301"};
  struct Key {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool from_after;  // the caret starts after the character (else before it)
    bool removes;     // the text becomes "ab"
    bool ends_after;  // the caret ends after the character
    bool selects;     // the character ends selected
  };
  const Key keys[] = {
      {"Delete before it", Qt::Key_Delete, Qt::NoModifier, false, true, false, false},
      {"BackSpace after it", Qt::Key_Backspace, Qt::NoModifier, true, true, false, false},
      {"Right over it", Qt::Key_Right, Qt::NoModifier, false, false, true, false},
      {"Left over it", Qt::Key_Left, Qt::NoModifier, true, false, false, false},
      {"Shift+Right over it", Qt::Key_Right, Qt::ShiftModifier, false, false, true, true},
      {"Shift+Left over it", Qt::Key_Left, Qt::ShiftModifier, true, false, false, true},
  };
  focus(field);
  for (int input_type : {0, 1}) {
    field->setProperty("inputType", input_type);
    for (const char* character : characters) {
      const QString c = QString::fromUtf8(character);
      const QString start = QStringLiteral("a") + c + QStringLiteral("b");
      const int before = 1, after = 1 + int(c.size());
      for (const Key& k : keys) {
        SCOPED_TRACE(std::string(input_type == 1 ? "masked: " : "plain: ") + character + ": " + k.what);
        field->setProperty("text", start);
        input->setProperty("cursorPosition", k.from_after ? after : before);
        QMetaObject::invokeMethod(input, "deselect");
        edited->clear();
        QTest::keyClick(ui().window(), k.key, k.modifiers);
        settle();
        const int caret = k.ends_after ? after : before;
        EXPECT_EQ(field->property("text").toString().toStdString(),
                  (k.removes ? QStringLiteral("ab") : start).toStdString());
        EXPECT_EQ(input->property("cursorPosition").toInt(), k.removes ? 1 : caret);
        EXPECT_EQ(input->property("selectionStart").toInt(), k.selects ? before : k.removes ? 1 : caret);
        EXPECT_EQ(input->property("selectionEnd").toInt(), k.selects ? after : k.removes ? 1 : caret);
        EXPECT_EQ(input->property("selectedText").toString().toStdString(), k.selects ? c.toStdString() : "");
        if (!k.removes) {
          EXPECT_TRUE(edits().isEmpty());
          continue;
        }
        EXPECT_EQ(edits(), QStringList{QStringLiteral("ab")});
        QTest::keyClick(ui().window(), Qt::Key_Z, Qt::ControlModifier);
        settle();
        EXPECT_EQ(field->property("text").toString().toStdString(), start.toStdString()) << "undone";
      }
    }
  }
  // In a right-to-left text Left goes on in the text and Right back, as the input's own keys
  // go, over the whole character; a caret put between the halves of one (a click on a mask's
  // dots) stands at its start.
  for (int input_type : {0, 1}) {
    SCOPED_TRACE(input_type == 1 ? "masked, right to left" : "plain, right to left");
    field->setProperty("inputType", input_type);
    field->setProperty("text", QString::fromUtf8("א😀ב"));
    input->setProperty("cursorPosition", 1);
    QTest::keyClick(ui().window(), Qt::Key_Left);
    EXPECT_EQ(input->property("cursorPosition").toInt(), 3);
    QTest::keyClick(ui().window(), Qt::Key_Right);
    EXPECT_EQ(input->property("cursorPosition").toInt(), 1);
    input->setProperty("cursorPosition", 2);
    EXPECT_EQ(input->property("cursorPosition").toInt(), 1);
  }
  field->setProperty("inputType", 0);
}

TEST_F(TextFieldTest, ClearButtonEmptiesOnceAndKeepsTheFocus) {
  focus(field);
  type("abc");
  edited->clear();
  ASSERT_TRUE(clear_shown());
  click(part(field, "clearButton"));
  EXPECT_EQ(field->property("text").toString().toStdString(), "");
  EXPECT_EQ(edits(), QStringList{""});
  EXPECT_TRUE(field->property("hasFocus").toBool());
  EXPECT_FALSE(clear_shown());
  // Typing goes on in the same field.
  type("d");
  EXPECT_EQ(field->property("text").toString().toStdString(), "d");
}

TEST_F(TextFieldTest, RevealedPasswordIsMaskedAgainAfterTheFocusLeaves) {
  field->setProperty("inputType", 1);
  focus(field);
  type("secret");
  EXPECT_EQ(input->property("echoMode").toInt(), 2);  // TextInput.Password
  ASSERT_TRUE(reveal_shown());
  QQuickItem* eye = part(field, "revealButton");
  const QString hidden_icon = eye->childItems().first()->property("text").toString();
  click(eye);
  EXPECT_TRUE(field->property("passwordVisible").toBool());
  EXPECT_EQ(input->property("echoMode").toInt(), 0);  // TextInput.Normal
  EXPECT_NE(eye->childItems().first()->property("text").toString(), hidden_icon);
  EXPECT_TRUE(field->property("hasFocus").toBool());
  focus(other);
  EXPECT_FALSE(field->property("passwordVisible").toBool());
  focus(field);
  EXPECT_EQ(input->property("echoMode").toInt(), 2);
  EXPECT_EQ(field->property("text").toString().toStdString(), "secret");
}

TEST_F(TextFieldTest, AccessibilityAnswersAndSetValueIsAnEdit) {
  field->setProperty("text", QStringLiteral("start"));
  QAccessibleInterface* a = accessible(input);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::EditableText);
  EXPECT_EQ(a->text(QAccessible::Name).toStdString(), "");
  EXPECT_EQ(a->text(QAccessible::Description).toStdString(), "Почта");
  EXPECT_EQ(a->text(QAccessible::Value).toStdString(), "start");
  EXPECT_FALSE(a->state().disabled);
  EXPECT_FALSE(a->state().readOnly);

  a->setText(QAccessible::Value, QStringLiteral("abc"));
  QCoreApplication::processEvents();
  EXPECT_EQ(field->property("text").toString().toStdString(), "abc");
  EXPECT_EQ(edits(), QStringList{"abc"});

  field->setProperty("readOnly", true);
  EXPECT_TRUE(a->state().readOnly);
  field->setProperty("inputType", 1);
  EXPECT_TRUE(a->state().passwordEdit);
  field->setProperty("inputType", 0);

  // The buttons answer as images only.
  field->setProperty("readOnly", false);
  field->setProperty("enabled", true);
  focus(field);
  ASSERT_TRUE(clear_shown());
  QQuickItem* icon = part(field, "clearButton")->childItems().first();
  EXPECT_EQ(accessible(icon)->role(), QAccessible::Graphic);
}

TEST_F(TextFieldTest, ColoursFollowTheStyleSchemeAndState) {
  struct Case {
    bool dark;
    int state;  // 0 normal, 1 disabled, 2 focused
    const char *background, *text, *placeholder, *selected;
    bool focus_line;
  };
  const Case cases[] = {
      {true, 0, "#0fffffff", "#ffffffff", "#c9ffffff", "#ff000000", false},
      {true, 2, "#b31e1e1e", "#ffffffff", "#c9ffffff", "#ff000000", true},
      {true, 1, "#0affffff", "#5effffff", "#5effffff", "#87ffffff", false},
      {false, 0, "#b3ffffff", "#e6000000", "#99000000", "#ffffffff", false},
      {false, 2, "#ffffffff", "#e6000000", "#99000000", "#ffffffff", true},
      {false, 1, "#4df9f9f9", "#5e000000", "#5e000000", "#ffffffff", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dark ? "dark" : "light") + " state " + std::to_string(c.state));
    zz::ui::StylePalette::instance()->setDark(c.dark);
    focus(other);
    field->setProperty("enabled", c.state != 1);
    if (c.state == 2) focus(field);
    EXPECT_EQ(field->property("fieldState").toInt(), c.state);
    EXPECT_EQ(argb(colour(part(field, "background"), "color")), c.background);
    EXPECT_EQ(argb(colour(input, "color")), c.text);
    EXPECT_EQ(argb(colour(part(field, "placeholder"), "color")), c.placeholder);
    EXPECT_EQ(argb(colour(input, "selectedTextColor")), c.selected);
    const QColor line = colour(part(field, "focusLine"), "color");
    if (c.focus_line) {
      EXPECT_EQ(argb(line), argb(zz::ui::StylePalette::instance()->accent()));
    } else {
      EXPECT_EQ(line.alpha(), 0);
    }
  }
}

// Unpinned, the scheme is the chosen colour theme's kind: every dark theme gives the dark
// set, the light one the light set, and a change of theme repaints the field at once.
// A pinned scheme ignores the theme until it follows it again.
TEST_F(TextFieldTest, SchemeFollowsTheColourThemeUnlessPinned) {
  auto* palette = zz::ui::StylePalette::instance();
  auto* theme = zz::ui::ThemeColors::instance();
  focus(other);
  const char* const dark_background = "#0fffffff";
  const char* const light_background = "#b3ffffff";
  for (const zz::model::ThemeDefinition& t : zz::model::theme_table()) {
    const QString id = QString::fromUtf8(t.id.data(), static_cast<qsizetype>(t.id.size()));
    SCOPED_TRACE(id.toStdString());
    ASSERT_TRUE(theme->applyTheme(id));
    settle();
    EXPECT_TRUE(palette->followsTheme());
    EXPECT_EQ(palette->dark(), t.dark);
    EXPECT_EQ(argb(colour(part(field, "background"), "color")), t.dark ? dark_background : light_background);
    EXPECT_EQ(argb(colour(input, "color")), t.dark ? "#ffffffff" : "#e6000000");
  }

  ASSERT_TRUE(theme->applyTheme(QStringLiteral("dark")));
  palette->setDark(false);
  settle();
  EXPECT_FALSE(palette->followsTheme());
  EXPECT_EQ(argb(colour(part(field, "background"), "color")), light_background);
  ASSERT_TRUE(theme->applyTheme(QStringLiteral("neon")));
  settle();
  EXPECT_FALSE(palette->dark());
  palette->followTheme();
  settle();
  EXPECT_TRUE(palette->dark());
  EXPECT_EQ(argb(colour(part(field, "background"), "color")), dark_background);
  ASSERT_TRUE(theme->applyTheme(QStringLiteral("light")));
  settle();
  EXPECT_EQ(argb(colour(part(field, "background"), "color")), light_background);
}

TEST_F(TextFieldTest, FocusLineAndSizeRules) {
  focus(field);
  QQuickItem* line = part(field, "focusLine");
  EXPECT_DOUBLE_EQ(line->x(), 4);
  EXPECT_DOUBLE_EQ(line->y(), field->height() - 2);
  EXPECT_DOUBLE_EQ(line->width(), field->width() - 8);
  EXPECT_DOUBLE_EQ(line->height(), 2);
  // In a column layout with spare height the field keeps 32 px and takes the full width.
  EXPECT_DOUBLE_EQ(field->height(), 32);
  EXPECT_DOUBLE_EQ(field->width(), ui().window()->width() - 20);
}

class TextFieldLayout : public FoundationUi {};

TEST_F(TextFieldLayout, NeverNarrowerThan160NorLowerThan32) {
  load(R"(
Item {
    RowLayout {
        width: 100; height: 10
        TextField { objectName: "squeezed" }
    }
})");
  QQuickItem* f = item("squeezed");
  EXPECT_DOUBLE_EQ(f->width(), 160);
  EXPECT_DOUBLE_EQ(f->height(), 32);
}

}  // namespace
}  // namespace zz::test
